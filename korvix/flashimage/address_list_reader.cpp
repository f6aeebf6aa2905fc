/*
 * Reads address-list files into compact line storage and parses single lines into entries.
 * ReadAddressList reads the whole file within a byte cap and a line cap, then hands the bytes to
 * AddressListLines. That type filters and packs the bytes in place and records where each kept
 * line ends; operator[] later rebuilds one line with its TABs as spaces. ParseAddressEntry takes
 * one such line and gathers four number texts before converting any of them.
 */
#include "korvix/flashimage/address_list_reader.h"

#include "korvix/flashimage/number_text.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

#include <array>

namespace korvix::flashimage {

namespace {

bool IsNumberCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == 'X' ||
           c == 'x';
}

constexpr size_t kTabSpaces = 4;

}  // namespace

std::string AddressListPathOf(const std::string& folder, std::string_view binName) {
    // With no ".bin" the cut is npos and the whole name stays; "Picture-a.bin" gives
    // "Picture-a-Addr.txt".
    const size_t cut = binName.find(".bin");
    return folder + std::string(binName.substr(0, cut)) + "-Addr.txt";
}

AddressListLines::AddressListLines(std::vector<uint8_t> fileBytes) : kept_(std::move(fileBytes)) {
    const auto* text = reinterpret_cast<const char*>(kept_.data());
    ends_.reserve(platform::CountLfLines(std::string_view(text, kept_.size())));
    // Compacted in place: a byte that stays is never written ahead of where it was read.
    uint8_t* bytes = kept_.data();
    // end is the write position in the packed bytes, and lineStart is where the current line began
    // there.
    size_t end = 0;
    size_t lineStart = 0;
    size_t width = 0;  // the line's characters once its TABs are spaces
    for (size_t i = 0; i < kept_.size(); ++i) {
        const uint8_t c = bytes[i];
        if (c == 0x0A) {
            // Nothing kept since the last end means an empty line, or one of only CR or dropped
            // bytes, and it gets no entry.
            if (end > lineStart) {
                ends_.push_back(uint32_t(end));
                lineStart = end;
            }
            width = 0;
        } else if ((c == 0x09 || (c >= 0x20 && c <= 0x7F)) && width < kAddressLineLimit) {
            // A TAB that only partly fits is cut when the line is read.
            bytes[end++] = c;
            // A TAB counts four, so keeping stops once the width reaches 1024: 1022 letters and a
            // TAB reach 1026, and the later bytes are dropped.
            width += c == 0x09 ? kTabSpaces : 1;
        }
    }
    if (end > lineStart) {
        ends_.push_back(uint32_t(end));
    }
    kept_.resize(end);
}

std::string AddressListLines::operator[](size_t i) const {
    // Lines lie back to back, so a line begins where the one before it ended.
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    const std::string_view line(reinterpret_cast<const char*>(kept_.data()) + begin, ends_[i] - begin);
    return platform::ExpandTabs(line, kTabSpaces, kAddressLineLimit);
}

AddressListLines SplitAddressListLines(std::string_view bytes) {
    return AddressListLines(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

int ReadAddressList(const std::string& path, AddressListLines& lines, MessageList& messages) {
    // Cleared first, so every result but 0 leaves `lines` empty.
    lines = {};
    platform::File file;
    if (!file.Open(path, platform::OpenMode::ReadOnly, false)) {
        return 1;
    }
    std::vector<uint8_t> bytes;
    if (!file.ReadToEnd(bytes, kAddressListByteLimit) ||
        platform::CountLfLines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) >
            kAddressListLineLimit) {
        messages.push_back("Open fail!");
        return -1;
    }
    if (bytes.empty()) {
        return 1;
    }
    lines = AddressListLines(std::move(bytes));
    return 0;
}

AddressEntry ParseAddressEntry(std::string_view line) {
    AddressEntry entry;
    if (line.empty() || line[0] != '{') {
        return entry;
    }
    // The texts are collected first and converted only once four are found, so that a line with
    // fewer numbers (a slot entry, a heading) never raises the conversion error.
    std::array<std::string, 4> texts;
    size_t found = 0;
    std::string current;
    for (size_t i = 1; i < line.size() && found < texts.size(); ++i) {
        const char c = line[i];
        if (c == ',' || c == '}') {
            // Two separators in a row store an empty text, which the conversion later rejects.
            texts[found++] = std::move(current);
            current.clear();
            if (c == '}' && found < texts.size()) {
                return entry;
            }
        } else if (IsNumberCharacter(c)) {
            current.push_back(c);
        }
    }
    if (found < texts.size()) {
        return entry;
    }
    entry.width = ParseNumberText(texts[0]);
    entry.height = ParseNumberText(texts[1]);
    entry.offset = ParseNumberText(texts[2]);
    entry.size = ParseNumberText(texts[3]);
    entry.count = 4;
    // The comment begins after the first "}" in the line, wherever the four numbers ended; without
    // any "}" it stays empty.
    const size_t brace = line.find('}');
    if (brace != std::string_view::npos) {
        entry.comment = std::string(line.substr(brace + 1));
    }
    return entry;
}

}  // namespace korvix::flashimage
