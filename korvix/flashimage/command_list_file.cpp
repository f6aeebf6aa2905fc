#include "korvix/flashimage/command_list_file.h"

#include "platform/files/files.h"
#include "platform/text/text.h"

#include <cstdint>

namespace korvix::flashimage {
namespace {

constexpr size_t kTabBlanks = 8;
// A command list is a few kilobytes; anything this large is no command list and is refused
// rather than read into memory.
constexpr int64_t kMaxListFileBytes = 64 * 1024 * 1024;

// One line of the file (without its LF) as the loader keeps it: TABs expanded, cut to 1024.
std::string ExpandLine(std::string_view line) {
    return platform::ExpandTabs(line, kTabBlanks, kMaxLoadedLineLength);
}

void AddEntry(std::vector<std::string>& entries, std::string_view ansi) {
    entries.push_back(platform::AnsiToUtf8(ansi));
    entries.back().shrink_to_fit();  // the conversion leaves room for the longest text; entries keep none
}

}  // namespace

std::vector<std::string> ParseCommandListText(std::string_view ansiBytes) {
    std::vector<std::string> entries;
    size_t start = 0;
    while (start < ansiBytes.size()) {
        size_t lf = ansiBytes.find('\n', start);
        if (lf == std::string_view::npos) {
            // A last line without LF: always after a " " entry.
            entries.emplace_back(" ");
            AddEntry(entries, ExpandLine(ansiBytes.substr(start)));
            break;
        }
        std::string_view raw = ansiBytes.substr(start, lf - start);
        start = lf + 1;
        if (raw.empty()) {
            entries.emplace_back(" ");
            continue;
        }
        std::string line = ExpandLine(raw);
        // Exact comparison: a CR left at the end makes these ordinary lines.
        if (line == "[INFO]" || line == "[USERCMD]") {
            entries.emplace_back(" ");
        }
        AddEntry(entries, line);
    }
    return entries;
}

std::string StripControls(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (char c : line) {
        if (static_cast<unsigned char>(c) >= 0x20) {
            out.push_back(c);
        }
    }
    return out;
}

std::string CommandListFileText(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries) {
        // Controls go before the conversion: UTF-8 multi-byte characters have no byte below 0x20,
        // so each character from 0x80 up reaches the code page whole.
        text += platform::Utf8ToAnsi(StripControls(entry));
        text += "\r\n";
    }
    return text;
}

std::string_view LineValueSection(std::string_view line) {
    size_t slash = line.find('/');
    std::string_view beforeComment = line.substr(0, slash);
    size_t colon = beforeComment.find(':');
    return colon == std::string_view::npos ? beforeComment : beforeComment.substr(colon + 1);
}

bool IsListFileChosen(std::string_view dialogName) {
    if (dialogName.empty()) {
        return false;
    }
    return platform::FileNamePart(dialogName).find(kListFilePattern) == std::string::npos;
}

SaveNameCheck CheckSaveName(std::string_view dialogName, std::string& finalName) {
    std::string name = platform::FileNamePart(dialogName);
    if (name.empty()) {
        return SaveNameCheck::kErrorName;
    }
    if (name.find(kListFilePattern) != std::string::npos) {
        return SaveNameCheck::kNothing;
    }
    finalName = std::string(dialogName);
    if (name.find(".ini") == std::string::npos) {
        finalName += ".ini";
    }
    return SaveNameCheck::kSave;
}

int LoadCommandListFile(const std::string& path, std::vector<std::string>& entries) {
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(path, bytes, kMaxListFileBytes).ok()) {
        return kListFileFailed;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (platform::CountLfLines(text) > kMaxCommandListLines) {
        return kListFileFailed;
    }
    entries = ParseCommandListText(text);
    return kListFileOk;
}

int SaveCommandListFile(const std::string& path, const std::vector<std::string>& entries,
                        std::string* reason) {
    platform::Status status = platform::ReplaceFile(path, CommandListFileText(entries));
    if (!status.ok()) {
        if (reason != nullptr) {
            *reason = status.reason;
        }
        return kListFileFailed;
    }
    return kListFileOk;
}

}  // namespace korvix::flashimage
