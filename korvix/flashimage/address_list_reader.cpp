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

void AddToLine(std::string& line, char c) {
    if (line.size() < kAddressLineLimit) {
        line.push_back(c);
    }
}

}  // namespace

std::string AddressListPathOf(const std::string& folder, std::string_view binName) {
    const size_t cut = binName.find(".bin");
    return folder + std::string(binName.substr(0, cut)) + "-Addr.txt";
}

std::vector<std::string> SplitAddressListLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0x0A) {
            if (!line.empty()) {
                lines.push_back(std::move(line));
            }
            line.clear();
        } else if (c == 0x09) {
            for (int i = 0; i < 4; ++i) {
                AddToLine(line, ' ');
            }
        } else if (c >= 0x20 && c <= 0x7F) {
            AddToLine(line, ch);
        }
    }
    if (!line.empty()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

int ReadAddressList(const std::string& path, std::vector<std::string>& lines, MessageList& messages) {
    lines.clear();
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
    lines = SplitAddressListLines(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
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
    const size_t brace = line.find('}');
    if (brace != std::string_view::npos) {
        entry.comment = std::string(line.substr(brace + 1));
    }
    return entry;
}

}  // namespace korvix::flashimage
