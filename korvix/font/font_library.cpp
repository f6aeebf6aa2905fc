/*
 * Builds the font window's two binary outputs, a code-table font library and a string font, and
 * writes them through the host. Both public runs of FontGenerator follow one order: they refuse
 * while a run is active, open a RunScope, validate, build into a zero-filled buffer, then let
 * Write ask for the output file. The RunControl from Control reports progress, pumps the host's
 * messages and shares abort_, so a message handled during a pump can end the build. Both builders
 * fill fixed-size glyph records with GlyphMaker and PackGlyph at offsets that depend only on
 * GlyphSizeOf(settings).
 */
#include "korvix/font/font_library.h"

#include "korvix/font/hex_code.h"
#include "korvix/picture/output_file.h"
#include "platform/chinese/chinese.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

#include <cerrno>

namespace korvix::font {

namespace {

// Cap of 2^32 bytes for a whole library, checked in CheckLibrary before anything is allocated.
constexpr int64_t kMaxLibraryBytes = int64_t(1) << 32;
// The string font header holds the character count in two bytes and each glyph side in one, hence
// the caps of 65535 and 255.
constexpr size_t kMaxStringFontCharacters = 65535;
constexpr int kMaxStringFontGlyphSide = 255;
// Far above any text of 65535 characters; a bigger file is refused before it is decoded.
constexpr int64_t kMaxStringTextBytes = int64_t(16) << 20;
// The magic is copied from byte 0, the count goes big-endian into bytes 8-9, the width into byte
// 10 and the height into byte 11.
constexpr size_t kStringFontHeaderBytes = 12;

bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// A null flag means the run cannot be aborted.
bool AbortRequested(const RunControl& control) { return control.abort != nullptr && *control.abort; }

// After a glyph that did not fill the buffer: false when the run is to end.
bool AfterGlyph(const RunControl& control, int64_t stored, int64_t total) {
    if (AbortRequested(control)) {
        return false;
    }
    // Progress stops at 98 percent, and Write later sets 100. Example: stored 5000 of total 10000
    // reports 49.
    control.progress(int(stored * 98 / total));
    if (control.pump) {
        control.pump();
    }
    return true;
}

// Fit is checked before smallness, so a glyph too large overall gets the too-large message even if
// a side is also too small.
std::string GlyphRefusal(const GlyphSettings& settings) {
    if (!GlyphFits(settings)) {
        return kMsgGlyphTooLarge;
    }
    const GlyphSize size = GlyphSizeOf(settings);
    return size.width < 8 || size.height < 1 ? kMsgGlyphTooSmall : "";
}

// Empty when the table draws no mapped characters or its mapping loads; otherwise the refusal.
// Without the mapping every glyph would be blank.
std::string MappingRefusal(CodeTable table) {
    if (table != CodeTable::GB2312 && table != CodeTable::TraditionalGB2312) {
        return "";
    }
    const platform::ChineseMapping mapping = table == CodeTable::GB2312
                                                 ? platform::ChineseMapping::ToSimplified
                                                 : platform::ChineseMapping::ToTraditional;
    if (platform::ChineseMappingLoads(mapping)) {
        return "";
    }
    return std::string("The character mapping of ") + CodeTableName(table) + " cannot be loaded: OpenCC's " +
           platform::ChineseMappingConfig(mapping) + " or its dictionaries are missing.";
}

}  // namespace

// GBK falls through to the GB2312 message.
const char* LibraryOkMessage(CodeTable table) {
    switch (table) {
        case CodeTable::TraditionalGB2312:
            return "繁体GB2312 Font Lib ok";
        case CodeTable::BIG5:
            return "BIG5 Font Lib ok";
        case CodeTable::UniCode:
            return "UniCode Font Lib ok";
        case CodeTable::GB2312:
        case CodeTable::GBK:
            break;
    }
    return "GB2312 Font Lib ok";
}

std::string CheckLibrary(CodeTable table, UnicodeRange range, const GlyphSettings& settings) {
    const GlyphSize size = GlyphSizeOf(settings);
    // Checks in order glyph, library size, then character mapping; the first refusal found is
    // returned.
    std::string refusal = GlyphRefusal(settings);
    // Compared by division: slots x Sg of a huge glyph passes 64 bits.
    if (refusal.empty() && SlotCount(table, range) > kMaxLibraryBytes / size.bytes) {
        refusal = kMsgLibraryTooLarge;
    }
    return refusal.empty() ? MappingRefusal(table) : refusal;
}

BuildResult BuildFontLibrary(CodeTable table, bool traditionalMode, UnicodeRange range,
                             const GlyphSettings& settings, GlyphSource& source, const RunControl& control,
                             std::vector<uint8_t>& library) {
    const int64_t glyphBytes = GlyphSizeOf(settings).bytes;
    const int64_t total = SlotCount(table, range) * glyphBytes;
    const int64_t codes = CodeCount(table, range);
    // The buffer covers every slot, so slots past CodeCount stay zero; only the first codes slots
    // are rendered.
    library.assign(size_t(total), 0);
    control.progress(0);
    GlyphMaker maker;
    for (int64_t slot = 0; slot < codes; ++slot) {
        const GlyphText text = CharacterForCode(table, traditionalMode, CodeInSlot(table, range, slot));
        const int64_t offset = slot * glyphBytes;
        PackGlyph(maker.Render(source, text, settings), settings.grayLimit,
                  std::span<uint8_t>(library.data() + offset, size_t(glyphBytes)));
        const int64_t stored = offset + glyphBytes;
        // A glyph that fills the buffer skips AfterGlyph. For GB2312 the last code ends at 8178
        // glyphs of 8352, so this break is not taken there and AfterGlyph runs after the last code
        // too.
        if (stored == total) {
            break;
        }
        if (!AfterGlyph(control, stored, total)) {
            return BuildResult::Aborted;
        }
    }
    // "Close" in the last messages processed, after the last check of the flag, ends the run too.
    return AbortRequested(control) ? BuildResult::Aborted : BuildResult::Built;
}

// Drops every CR and LF, so the header count and the glyphs both skip line breaks; other
// characters, duplicates included, keep their order.
std::u16string StringFontCharacters(std::u16string_view text) {
    std::u16string characters;
    characters.reserve(text.size());
    for (char16_t c : text) {
        if (!IsLineBreak(c)) {
            characters += c;
        }
    }
    return characters;
}

// Two or more bytes give the first two as a big-endian code, one byte gives that byte, and no
// output gives '?' (0x3F).
uint16_t StringFontCode(char16_t character) {
    const std::string ansi =
        platform::Utf16ToCodePage(std::u16string_view(&character, 1), platform::AnsiCodePage());
    if (ansi.size() >= 2) {
        return uint16_t(uint8_t(ansi[0]) << 8 | uint8_t(ansi[1]));
    }
    return ansi.empty() ? uint16_t('?') : uint8_t(ansi[0]);
}

// Header limits come before the glyph rules, so a count above 65535 is refused with the
// string-font message even for a valid glyph.
std::string CheckStringFont(size_t characterCount, const GlyphSettings& settings) {
    const GlyphSize size = GlyphSizeOf(settings);
    if (characterCount > kMaxStringFontCharacters || size.width > kMaxStringFontGlyphSide ||
        size.height > kMaxStringFontGlyphSide) {
        return kMsgStringFontTooLarge;
    }
    return GlyphRefusal(settings);
}

BuildResult BuildStringFont(std::u16string_view text, const GlyphSettings& settings, GlyphSource& source,
                            const RunControl& control, std::vector<uint8_t>& bin) {
    const GlyphSize size = GlyphSizeOf(settings);
    const std::u16string characters = StringFontCharacters(text);
    const size_t count = characters.size();
    // Example: 3 characters of 32-byte glyphs give 12 + 3 x (32 + 2) = 114 bytes: header, 6 code
    // bytes, then 96 glyph bytes.
    const int64_t total = int64_t(kStringFontHeaderBytes + count * (size_t(size.bytes) + 2));
    bin.assign(size_t(total), 0);
    std::copy(kStringFontMagic.begin(), kStringFontMagic.end(), bin.begin());
    // When CheckStringFont runs first, as in MakeStringFontBin, count, width and height fit these
    // single bytes.
    bin[8] = uint8_t(count >> 8);
    bin[9] = uint8_t(count);
    bin[10] = uint8_t(size.width);
    bin[11] = uint8_t(size.height);

    // The codes, line by line, with the window's messages processed after each line.
    size_t at = kStringFontHeaderBytes;
    // Walks the original text rather than characters, so the line breaks still pace the pumping;
    // codes are written in the order the glyphs follow.
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsLineBreak(text[i])) {
            const uint16_t code = StringFontCode(text[i]);
            bin[at++] = uint8_t(code >> 8);
            bin[at++] = uint8_t(code);
        } else if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') && control.pump) {
            control.pump();
        }
    }
    // One more pump after the codes, also for text without any line break.
    if (control.pump) {
        control.pump();
    }

    // Progress restarts for the glyph phase, but at counts from byte 0, so the header and codes
    // already count toward it.
    control.progress(0);
    GlyphMaker maker;
    GlyphText glyph;
    for (char16_t c : characters) {
        glyph.text.assign(1, c);
        PackGlyph(maker.Render(source, glyph, settings), settings.grayLimit,
                  std::span<uint8_t>(bin.data() + at, size_t(size.bytes)));
        at += size_t(size.bytes);
        // After the last character at always equals total, so AfterGlyph never runs for it; an
        // empty text skips the loop.
        if (int64_t(at) == total) {
            break;
        }
        if (!AfterGlyph(control, int64_t(at), total)) {
            return BuildResult::Aborted;
        }
    }
    // "Close" in the last messages processed, after the last check of the flag, ends the run too.
    return AbortRequested(control) ? BuildResult::Aborted : BuildResult::Built;
}

// Stops at the first NUL byte, or keeps everything when there is none, before decoding in the ANSI
// code page; a leading NUL gives empty text.
std::u16string StringFontTextFromFile(const std::vector<uint8_t>& bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    text = text.substr(0, text.find('\0'));
    return platform::CodePageToUtf16(text, platform::AnsiCodePage());
}

// Marks the generator busy for one run and tells the window when it starts and ends.
class FontGenerator::RunScope {
public:
    // Resets abort_ so a flag left from an earlier run cannot stop this one.
    explicit RunScope(FontGenerator& generator) : generator_(generator) {
        generator_.running_ = true;
        generator_.abort_ = false;
        generator_.host_.RunningChanged(true);
    }
    // Runs on each return path of a run, refused, aborted or written, so the window always hears
    // RunningChanged(false).
    ~RunScope() {
        generator_.running_ = false;
        generator_.host_.RunningChanged(false);
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    FontGenerator& generator_;
};

RunControl FontGenerator::Control() {
    RunControl control;
    // progress hands &host_ as the context pointer to a non-capturing callback, while pump
    // captures this; the control is used only while the generator exists.
    control.progress = ProgressSink(
        [](void* host, int position) { static_cast<FontHost*>(host)->SetProgress(position); }, &host_);
    control.pump = [this] { host_.ProcessMessages(); };
    // Builds see abort_ through this pointer, so a handler that sets it during a pump stops the
    // build at its next check.
    control.abort = &abort_;
    return control;
}

RunResult FontGenerator::Write(const std::vector<uint8_t>& bytes, const char* okMessage) {
    const std::optional<std::string> chosen = host_.AskOutputFile(kProposedFontName, picture::kOutputFilter);
    // The dialog's outcome goes in as a flag plus name, so WriteFontBin also handles a cancelled
    // choice.
    const picture::OutputResult written =
        picture::WriteFontBin(chosen.has_value(), chosen.value_or(""), bytes);
    if (!written.message.empty()) {
        host_.ShowMessage(written.message);
    }
    // Progress reaches 100 whether or not the write worked.
    host_.SetProgress(100);
    host_.ProcessMessages();
    // Only kOutputOk counts as written; the ok message is shown only then.
    if (written.code != picture::kOutputOk) {
        return RunResult::NotWritten;
    }
    host_.ShowMessage(okMessage);
    return RunResult::Written;
}

RunResult FontGenerator::GenerateFontLibrary(CodeTable table, bool traditionalMode, GlyphSettings settings,
                                             std::string_view startCodeText, std::string_view endCodeText,
                                             GlyphSource& source) {
    // A request while a run is pumping messages returns Busy before any state changes.
    if (running_) {
        return RunResult::Busy;
    }
    RunScope scope(*this);
    // Every later step uses the effective table, so in the traditional-locale mode the start and
    // end edits are ignored and BIG5 is built.
    const CodeTable effective = EffectiveTable(table, traditionalMode);
    UnicodeRange range;
    if (effective == CodeTable::UniCode) {
        // Each edit is read as hexadecimal; the range is logged before it is checked, so a
        // reversed range still appears in the memo.
        range.start = ReadHexCode(startCodeText).Code();
        range.end = ReadHexCode(endCodeText).Code();
        host_.AddMemoLine("Unicode start:" + platform::HexUpper(range.start, 4));
        host_.AddMemoLine("Unicode end:" + platform::HexUpper(range.end, 4));
        if (range.end < range.start) {
            host_.ShowMessage(kMsgRangeReversed);
            return RunResult::Refused;
        }
        // Only reached with end >= start, so the logged count is at least 1.
        host_.AddMemoLine("Unicode nmuber:" + std::to_string(CodeCount(effective, range)));
    }
    const std::string refusal = CheckLibrary(effective, range, settings);
    if (!refusal.empty()) {
        host_.ShowMessage(refusal);
        return RunResult::Refused;
    }
    std::vector<uint8_t> library;
    // An aborted build returns before any output file is asked for.
    if (BuildFontLibrary(effective, traditionalMode, range, settings, source, Control(), library) ==
        BuildResult::Aborted) {
        return RunResult::Aborted;
    }
    return Write(library, LibraryOkMessage(effective));
}

RunResult FontGenerator::MakeStringFontBin(GlyphSettings settings, GlyphSource& source) {
    if (running_) {
        return RunResult::Busy;
    }
    RunScope scope(*this);
    // LoadStringText gives 1 when no file is chosen and -1 after a read failure it has already
    // shown; both end the run as NoText.
    if (LoadStringText() != 0) {
        return RunResult::NoText;
    }
    // Counts without line breaks, the same count BuildStringFont writes to the header.
    const std::string refusal = CheckStringFont(StringFontCharacters(stringText_).size(), settings);
    if (!refusal.empty()) {
        host_.ShowMessage(refusal);
        return RunResult::Refused;
    }
    std::vector<uint8_t> bin;
    if (BuildStringFont(stringText_, settings, source, Control(), bin) == BuildResult::Aborted) {
        return RunResult::Aborted;
    }
    return Write(bin, kMsgStringFontOk);
}

// Replaces stringText_ only on success; on failure the earlier text stays.
int FontGenerator::LoadStringText() {
    const std::string name = host_.AskTextFile();
    if (name.empty()) {
        return 1;
    }
    std::vector<uint8_t> bytes;
    const platform::Status read = platform::ReadWholeFile(name, bytes, kMaxStringTextBytes);
    if (!read) {
        // An EFBIG error is reported with the string-font too-large message, any other error as
        // failure to open.
        host_.ShowMessage(read.error == EFBIG ? kMsgStringFontTooLarge : picture::kMsgFailToOpen);
        return -1;
    }
    stringText_ = StringFontTextFromFile(bytes);
    return 0;
}

}  // namespace korvix::font
