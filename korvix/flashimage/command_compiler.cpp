#include "korvix/flashimage/command_compiler.h"

#include "korvix/flashimage/command_list_file.h"
#include "korvix/flashimage/number_text.h"
#include "korvix/flashimage/opcode_table.h"
#include "platform/text/text.h"

#include <array>
#include <cstring>
#include <optional>
#include <span>

namespace korvix::flashimage {
namespace {

constexpr std::string_view kUserCommandsMarker = "[USERCMD]";
// Room for every argument a cleaned line can hold at 3 bytes each, and the GIF form's growth.
// Records longer than kMaxRecordLength are refused; the writer never goes past this buffer.
constexpr size_t kRecordCapacity = 2 * kMaxCleanedLineBytes + 16;
// How much of a line a refusal message shows.
constexpr size_t kShownLineLength = 40;

using RecordBuffer = std::array<uint8_t, kRecordCapacity>;

size_t Utf8SequenceLength(unsigned char lead, size_t left) {
    size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return n < left ? n : left;
}

void AppendCleanedLine(std::string_view line, std::string& out) {
    // A character from 0x80 up never takes more bytes in the ANSI code page than in UTF-8, so a
    // line this short is never cut.
    if (line.size() <= kMaxCleanedLineBytes) {
        for (char c : line) {
            auto b = static_cast<unsigned char>(c);
            if (b >= 0x21 && b <= 0x7F) {
                out.push_back(c);
            }
        }
        return;
    }
    size_t ansiBytes = 0;
    size_t i = 0;
    while (i < line.size()) {
        auto b = static_cast<unsigned char>(line[i]);
        size_t n = 1;
        size_t width = 1;
        if (b >= 0x80) {
            n = Utf8SequenceLength(b, line.size() - i);
            width = platform::Utf8ToAnsi(line.substr(i, n)).size();
        }
        if (ansiBytes + width > kMaxCleanedLineBytes) {
            break;
        }
        if (b >= 0x21 && b <= 0x7F) {
            out.push_back(static_cast<char>(b));
        }
        ansiBytes += width;
        i += n;
    }
}

bool IsArgumentCharacter(char c, bool digitsOnly) {
    if (c >= '0' && c <= '9') {
        return true;
    }
    if (digitsOnly) {
        return false;
    }
    return (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == 'X' || c == 'x';
}

// Writes the low `width` bytes of the value, most significant first; returns the next position.
size_t PutValue(RecordBuffer& out, size_t pos, int32_t value, int width) {
    auto bits = static_cast<uint32_t>(value);
    for (int i = width - 1; i >= 0; --i, ++pos) {
        if (pos < out.size()) {
            out[pos] = static_cast<uint8_t>(bits >> (8 * i));
        }
    }
    return pos;
}

// The argument scan: "," ends an argument, argument characters are collected, everything else is
// skipped. A "/" converts the current text even when it is empty; at the line's end only a text
// that is not empty is converted. Returns the position after the last argument.
size_t ScanArguments(std::string_view section, bool endedBySlash, const WidthMap& widths, bool digitsOnly,
                     RecordBuffer& out, size_t pos) {
    char text[kMaxCleanedLineBytes + 1];
    size_t length = 0;
    size_t j = 0;
    auto emit = [&] {
        pos = PutValue(out, pos, ParseNumberText(std::string_view(text, length)), widths.Width(j));
        ++j;
        length = 0;
    };
    for (char c : section) {
        if (c == ',') {
            emit();
        } else if (IsArgumentCharacter(c, digitsOnly) && length < sizeof text) {
            text[length++] = c;
        }
    }
    if (endedBySlash || length > 0) {
        emit();
    }
    return pos;
}

// 0xB8: every argument character of the section is one text; "," separates nothing.
size_t EncodeJoined(std::string_view section, bool endedBySlash, RecordBuffer& out) {
    char text[kMaxCleanedLineBytes + 1];
    size_t length = 0;
    for (char c : section) {
        if (IsArgumentCharacter(c, false) && length < sizeof text) {
            text[length++] = c;
        }
    }
    if (!endedBySlash && length == 0) {
        return 0;
    }
    out[0] = static_cast<uint8_t>(ParseNumberText(std::string_view(text, length)));
    return 1;
}

int UsableCount(const PictureRangeTable& table) {
    return table.count < kRangeTableEntries ? table.count : kRangeTableEntries;
}

// The record's last byte n, when below the GIF count, becomes GIF range n's first and last picture
// numbers, 16 bits each.
size_t ReplaceGifNumber(RecordBuffer& out, size_t length, const PictureRangeTable& gifRanges) {
    if (length == 0 || length + 3 > out.size()) {
        return length;
    }
    const int n = out[length - 1];
    if (n >= UsableCount(gifRanges)) {
        return length;
    }
    const PictureRange& range = gifRanges.entries[n];
    size_t pos = PutValue(out, length - 1, range.first, 2);
    return PutValue(out, pos, range.last, 2);
}

// The record's first byte n, when below the digit-set count, becomes the low 8 bits of digit set
// n's first and last picture numbers.
size_t ReplaceDigitSetNumber(RecordBuffer& out, size_t length, const PictureRangeTable& digitSets) {
    if (length == 0 || length + 1 > out.size()) {
        return length;
    }
    const int n = out[0];
    if (n >= UsableCount(digitSets)) {
        return length;
    }
    std::memmove(out.data() + 2, out.data() + 1, length - 1);
    out[0] = static_cast<uint8_t>(digitSets.entries[n].first);
    out[1] = static_cast<uint8_t>(digitSets.entries[n].last);
    return length + 1;
}

ArgumentForm FormOfLine(const OpcodeGroup& group, std::string_view cleaned) {
    // The special forms are chosen by their word anywhere after the first character, comment included.
    switch (group.specialForm) {
        case ArgumentForm::kGif:
            return cleaned.find("GIF", 1) != std::string_view::npos ? ArgumentForm::kGif
                                                                    : ArgumentForm::kPlain;
        case ArgumentForm::kPt:
            return cleaned.find("PT", 1) != std::string_view::npos ? ArgumentForm::kPt : ArgumentForm::kPlain;
        default:
            return group.specialForm;
    }
}

// Builds the record of one cleaned line into `out`; returns its length (0: no record).
size_t EncodeRecord(const OpcodeGroup& group, std::string_view cleaned, const PictureRangeTable& gifRanges,
                    const PictureRangeTable& digitSets, RecordBuffer& out) {
    const bool endedBySlash = cleaned.find('/') != std::string_view::npos;
    const std::string_view section = LineValueSection(cleaned);
    const ArgumentForm form = FormOfLine(group, cleaned);
    if (form == ArgumentForm::kJoined) {
        return EncodeJoined(section, endedBySlash, out);
    }
    const WidthMap& widths = form == ArgumentForm::kPlain ? group.plain : group.special;
    size_t length = ScanArguments(section, endedBySlash, widths, form == ArgumentForm::kGif, out,
                                  group.lengthByte ? 1 : 0);
    if (group.lengthByte) {
        out[0] = static_cast<uint8_t>(length);
    }
    if (form == ArgumentForm::kGif) {
        length = ReplaceGifNumber(out, length, gifRanges);
    } else if (form == ArgumentForm::kPt) {
        length = ReplaceDigitSetNumber(out, length, digitSets);
    }
    return length;
}

// The user command lines that begin with the tag of an opcode that has an encoder, cleaned into
// one shared text and bucketed by opcode in list order.
struct TaggedLines {
    std::string cleaned;  // every kept line's cleaned text, back to back
    struct Line {
        uint32_t offset;
        uint32_t length;
        uint32_t entry;  // index in the command list
    };
    std::vector<Line> lines;                         // grouped by opcode, list order within each
    std::array<uint32_t, kOpcodeCount + 1> start{};  // opcode k's lines are [start[k], start[k + 1])

    std::string_view Text(const Line& line) const {
        return std::string_view(cleaned).substr(line.offset, line.length);
    }
};

TaggedLines CollectTaggedLines(const std::vector<std::string>& list, size_t firstUserLine) {
    TaggedLines tagged;
    size_t textBytes = 0;
    for (size_t i = firstUserLine; i < list.size(); ++i) {
        textBytes += list[i].size() < kMaxCleanedLineBytes ? list[i].size() : kMaxCleanedLineBytes;
    }
    tagged.cleaned.reserve(textBytes);
    std::vector<TaggedLines::Line> inListOrder;
    std::vector<uint8_t> opcodes;
    std::array<uint32_t, kOpcodeCount> counts{};
    for (size_t i = firstUserLine; i < list.size(); ++i) {
        const size_t offset = tagged.cleaned.size();
        AppendCleanedLine(list[i], tagged.cleaned);
        const std::string_view text = std::string_view(tagged.cleaned).substr(offset);
        const int opcode = OpcodeOfTag(text);
        if (FindOpcodeGroup(opcode) == nullptr) {
            tagged.cleaned.resize(offset);  // no tag, or an opcode without an encoder: ignored
            continue;
        }
        inListOrder.push_back(
            {static_cast<uint32_t>(offset), static_cast<uint32_t>(text.size()), static_cast<uint32_t>(i)});
        opcodes.push_back(static_cast<uint8_t>(opcode - kFirstOpcode));
        ++counts[opcodes.back()];
    }
    // A stable counting sort by opcode keeps the list order within each opcode.
    for (int k = 0; k < kOpcodeCount; ++k) {
        tagged.start[k + 1] = tagged.start[k] + counts[k];
    }
    std::array<uint32_t, kOpcodeCount> next{};
    std::copy(tagged.start.begin(), tagged.start.end() - 1, next.begin());
    tagged.lines.resize(inListOrder.size());
    for (size_t i = 0; i < inListOrder.size(); ++i) {
        tagged.lines[next[opcodes[i]]++] = inListOrder[i];
    }
    return tagged;
}

}  // namespace

namespace {

struct AreaLimits {
    size_t headSize;
    bool pictureRecordsAt0x7000;  // NAND head with 342 pictures or more
};

AreaLimits LimitsOf(const ImageHead& head) {
    const int pictures = head.At(kPictureCountOffset) << 8 | head.At(kPictureCountOffset + 1);
    return {head.Size(), head.Size() == kHeadSizeNand && pictures >= kPicturesSharingTheArea};
}

std::string HexOffset(size_t offset) { return "0x" + platform::HexUpper(offset, offset > 0xFFFF ? 5 : 4); }

// Why a record of `length` bytes at `recordStart` cannot be stored, or nothing when it can.
std::optional<std::string> RefusalOf(size_t length, size_t recordStart, bool firstOfOpcode,
                                     const AreaLimits& limits) {
    if (length > kMaxRecordLength) {
        return "its record of " + std::to_string(length) + " bytes is longer than 255";
    }
    if (firstOfOpcode && recordStart > kMaxAreaOffset) {
        return "its records would start at " + HexOffset(recordStart) + ", above the index's 0xFFFF";
    }
    const size_t end = recordStart + length;
    if (end > limits.headSize) {
        return "the command area would run past the end of the image head at " + HexOffset(limits.headSize);
    }
    if (limits.pictureRecordsAt0x7000 && end > kMorePictureRecordsOffset) {
        return "the command area would reach the picture records at 0x7000";
    }
    return std::nullopt;
}

std::string RefusalMessage(size_t entry, std::string_view cleaned, const std::string& reason) {
    std::string shown(cleaned.substr(0, kShownLineLength));
    if (cleaned.size() > kShownLineLength) {
        shown += "...";
    }
    return "Command line " + std::to_string(entry + 1) + " \"" + shown + "\": " + reason + ".";
}

// Index entry of an opcode with records: area offset, count low byte, then the count's high byte
// (0x80) or the total length. Every field keeps its low bits.
void StoreIndexEntry(ImageHead& head, int opcode, size_t areaOffset, size_t count, size_t total) {
    const size_t at = kCommandIndexOffset + 4 * static_cast<size_t>(opcode - kFirstOpcode);
    const uint8_t last =
        opcode == kFirstOpcode ? static_cast<uint8_t>(count >> 8) : static_cast<uint8_t>(total);
    const std::array<uint8_t, 4> entry = {static_cast<uint8_t>(areaOffset >> 8),
                                          static_cast<uint8_t>(areaOffset), static_cast<uint8_t>(count),
                                          last};
    const std::array<uint8_t, 4> none = {0xFF, 0xFF, 0xFF, 0xFF};
    // The index lies inside every head size, so the store cannot fall outside it.
    static_assert(kCommandIndexOffset + kCommandIndexLength <= kHeadSizeNor);
    static_cast<void>(
        head.StoreBytes(at, count > 0 ? std::span<const uint8_t>(entry) : std::span<const uint8_t>(none)));
}

}  // namespace

std::string CleanCommandLine(std::string_view line) {
    std::string cleaned;
    AppendCleanedLine(line, cleaned);
    return cleaned;
}

int CompileCommands(const std::vector<std::string>& lines, ImageHead& head,
                    const PictureRangeTable& gifRanges, const PictureRangeTable& digitSets,
                    MessageList& messages) {
    if (lines.size() < kMinCompiledListEntries) {
        return kCompileOk;
    }
    size_t marker = 0;
    while (marker < lines.size() && lines[marker].find(kUserCommandsMarker) == std::string::npos) {
        ++marker;
    }
    if (marker == lines.size()) {
        return kCompileOk;
    }
    const TaggedLines tagged = CollectTaggedLines(lines, marker + 1);
    const AreaLimits limits = LimitsOf(head);
    RecordBuffer record;
    size_t area = kCommandAreaOffset;
    for (int k = 0; k < kOpcodeCount; ++k) {
        const int opcode = kFirstOpcode + k;
        size_t count = 0;
        size_t total = 0;
        for (uint32_t i = tagged.start[k]; i < tagged.start[k + 1]; ++i) {
            const TaggedLines::Line& line = tagged.lines[i];
            const OpcodeGroup& group = *FindOpcodeGroup(opcode);
            const size_t length = EncodeRecord(group, tagged.Text(line), gifRanges, digitSets, record);
            if (length < group.minimumLength) {
                continue;
            }
            std::optional<std::string> refusal = RefusalOf(length, area + total, count == 0, limits);
            if (!refusal && !head.StoreBytes(area + total, std::span<const uint8_t>(record.data(), length))) {
                refusal = "the command area would run past the end of the image head";
            }
            if (refusal) {
                messages.push_back(RefusalMessage(line.entry, tagged.Text(line), *refusal));
                return kCompileRefused;
            }
            total += length;
            ++count;
        }
        StoreIndexEntry(head, opcode, area, count, total);
        area += total;
    }
    return kCompileOk;
}

}  // namespace korvix::flashimage
