// The font library bin (one packed glyph per code of a code table, in slot order, no header) and
// the string font bin (a header, the codes and glyphs of the characters of a text), and the runs
// of the font window that build and write them.
#pragma once

#include "korvix/font/code_tables.h"
#include "korvix/font/glyph.h"
#include "korvix/picture/pixel_formats.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvix::font {

using picture::ProgressSink;

inline constexpr const char* kProposedFontName = "Font_";
inline constexpr const char* kMsgRangeReversed = "Error for start code > end code. And stop.";
inline constexpr const char* kMsgGlyphTooSmall = "The glyph must be at least 8 pixels wide and 1 pixel high.";
inline constexpr const char* kMsgGlyphTooLarge = "The glyph must be at most 1024 pixels wide and high.";
inline constexpr const char* kMsgLibraryTooLarge = "The font library would be larger than 4 GB.";
inline constexpr const char* kMsgStringFontTooLarge =
    "The string font holds at most 65535 characters of at most 255 x 255 pixels.";
inline constexpr const char* kMsgStringFontOk = "String Font bin ok";
inline constexpr std::string_view kStringFontMagic = "N59xFont";

// The message after a library of this table has been written.
const char* LibraryOkMessage(CodeTable table);

// Processes pending window messages; called after every glyph.
using Pump = std::function<void()>;

// What the glyph loops need besides the glyphs: progress (bytes stored x 98 div total after each
// glyph), the pump, and the flag that ends a run at its next glyph.
struct RunControl {
    ProgressSink progress;
    Pump pump;
    const bool* abort = nullptr;
};

enum class BuildResult { Built, Aborted };

// The glyph checks made before a run renders anything: empty when the run may go on, otherwise
// the message to show. A glyph of no bytes or wider or higher than kMaxGlyphSide is refused, so
// is a library of more than 4 GiB, and a GB2312 or 繁体GB2312 library whose character mapping
// cannot be loaded.
std::string CheckLibrary(CodeTable table, UnicodeRange range, const GlyphSettings& settings);

// Fills `library` (N x Sg bytes, zero tail) with the glyph of every code in slot order. After
// each glyph except the one that fills the buffer: abort check, progress, pump; an abort seen
// only once the glyphs are done still ends the run. The range must not be reversed and
// CheckLibrary must have passed.
BuildResult BuildFontLibrary(CodeTable table, bool traditionalMode, UnicodeRange range,
                             const GlyphSettings& settings, GlyphSource& source, const RunControl& control,
                             std::vector<uint8_t>& library);

// The characters of a string font: every UTF-16 unit of the text's lines, line breaks (CR LF, CR
// or LF) not counted.
std::u16string StringFontCharacters(std::u16string_view text);
// The code of one character: its own form in the ANSI code page, two bytes as (lead, trail), one
// byte as (0x00, byte); high byte first.
uint16_t StringFontCode(char16_t character);
// Empty, or the message refusing a string font the module cannot read back (more than 65535
// characters, a glyph wider or higher than 255) or a glyph of no bytes.
std::string CheckStringFont(size_t characterCount, const GlyphSettings& settings);
// "N59xFont", the count big-endian, Wg, Hg, the codes, then the glyphs: 12 + count x (Sg + 2)
// bytes. CheckStringFont must have passed. Pumps after the codes of each line and, like the
// library, after each glyph but the last, and ends aborted like it.
BuildResult BuildStringFont(std::u16string_view text, const GlyphSettings& settings, GlyphSource& source,
                            const RunControl& control, std::vector<uint8_t>& bin);

// The text file of a string font: its bytes up to the first NUL, in the ANSI code page.
std::u16string StringFontTextFromFile(const std::vector<uint8_t>& bytes);

// What the font window provides to its runs.
class FontHost {
public:
    virtual ~FontHost() = default;
    virtual void SetProgress(int position) = 0;
    virtual void ProcessMessages() = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    // A line appended to the listing memo.
    virtual void AddMemoLine(const std::string& line) = 0;
    // The save dialog with the proposed name and filter: the chosen name, or nullopt when it was
    // cancelled. The window lets the dialog close (about 50 ms) before it returns.
    virtual std::optional<std::string> AskOutputFile(const std::string& proposedName,
                                                     const std::string& filter) = 0;
    // Runs the text file's open dialog and returns the name it then holds, confirmed or not
    // (after a cancel the previous choice; empty when there never was one).
    virtual std::string AskTextFile() = 0;
    // A run started (true) or ended (false): the window refuses its run and test buttons between.
    virtual void RunningChanged(bool running) = 0;
};

// Result of a run.
enum class RunResult {
    Written,     // the bin was written and the success message shown
    NotWritten,  // the save dialog was cancelled or the bin could not be written (message shown)
    Refused,     // a check failed before any glyph was rendered (message shown)
    Aborted,     // "Close" ended the run at a glyph: nothing written, no message
    NoText,      // string font: the dialog gave no name, or the file could not be read
    Busy,        // another run is under way: nothing done
};

// The two runs of the font window. Each takes its settings once at its start (a copy, and the
// glyph source must keep its font and text offset for the run); while one runs (it processes
// window messages after every glyph) a second start is refused.
class FontGenerator {
public:
    explicit FontGenerator(FontHost& host) : host_(host) {}

    // "Make Bin" for one code table; in the traditional-locale mode always BIG5 with the colour
    // renderer. Under "UniCode" the range is read from the two code edits' texts (ANSI code page bytes,
    // four hexadecimal digits each).
    RunResult GenerateFontLibrary(CodeTable table, bool traditionalMode, GlyphSettings settings,
                                  std::string_view startCodeText, std::string_view endCodeText,
                                  GlyphSource& source);
    // "String Bin": a text file chosen by the user, drawn with the gray renderer.
    RunResult MakeStringFontBin(GlyphSettings settings, GlyphSource& source);
    // The open dialog and the file's text: 0 text loaded, 1 empty name (no message), -1 unreadable
    // file (after "Fail to Open the file").
    int LoadStringText();

    // "Close": the running run ends at its next glyph without writing.
    void Abort() { abort_ = true; }
    bool Running() const { return running_; }
    // The text of the last string font file read.
    const std::u16string& StringText() const { return stringText_; }

private:
    class RunScope;
    RunControl Control();
    RunResult Write(const std::vector<uint8_t>& bytes, const char* okMessage);

    FontHost& host_;
    bool abort_ = false;
    bool running_ = false;
    std::u16string stringText_ = u"Memo2";
};

}  // namespace korvix::font
