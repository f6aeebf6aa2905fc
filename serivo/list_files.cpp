/*
 * Reads and writes command list files. Reading sizes and reads the file, picks its kind from the
 * leading mark and counts its lines against kMaxListLines before any entry is built. It then
 * splits lines by kind into entries, with a blank for each line that shows nothing and three
 * filler blanks at the end. Saving goes the other way: BuildListText strips controls and ends each
 * entry with CR LF, EncodeListFile makes UTF-16LE after FF FE, and WriteListFile checks the chosen
 * name before ReplaceFile.
 */
#include "serivo/list_files.h"

#include "platform/files/files.h"
#include "platform/text/text.h"

namespace serivo {

namespace {

// Stands for a line that shows nothing and for each of the three fillers that Finish appends.
const std::u16string kBlank = u" ";

// Appends one character of a line, a tab as eight blanks; nothing goes past the line limit (a tab
// near it fills only up to the limit).
template <class Line>
void AppendToLine(Line& line, typename Line::value_type c) {
    // Example: a line of 1020 characters followed by a tab gets four blanks and reaches 1024;
    // later characters are dropped, but the line end is still seen by the loader.
    if (c == 9) {
        for (int blank = 0; blank < 8 && line.size() < kMaxListLine; ++blank) {
            line.push_back(' ');
        }
        return;
    }
    if (line.size() < kMaxListLine) {
        line.push_back(c);
    }
}

// A line becomes its entry, or one blank when it shows nothing.
std::u16string Utf16Entry(const std::u16string& line) {
    return CountVisible(line) > 0 ? line : kBlank;
}

// Lines of the file: line ends (LF for 8-bit text, CR for UTF-16) and a last unended line.
size_t LineCount(std::span<const uint8_t> bytes, ListFileKind kind) {
    size_t lines = 0;
    // open is true when the last unit examined is not a CR, so a last unended line counts as one
    // more.
    bool open = false;  // a line has begun and not ended
    if (kind == ListFileKind::Ansi) {
        return platform::CountLfLines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    const bool bigEndian = kind == ListFileKind::Utf16Be;
    for (size_t at = 2; at + 1 < bytes.size(); at += 2) {
        // A CR unit is 0x0D in its low byte and 0 in its high byte, read in the file's byte order,
        // so a unit such as 0x410D is not a line end.
        const bool cr = bytes[bigEndian ? at + 1 : at] == 0x0D && bytes[bigEndian ? at : at + 1] == 0;
        lines += cr ? 1 : 0;
        open = !cr;
    }
    return lines + (open ? 1 : 0);
}

// Every loaded list ends with three blank entries, even one from a file holding only its mark.
void Finish(LoadedList& list) {
    list.entries.insert(list.entries.end(), 3, kBlank);
}

LoadedList LoadUtf16List(std::span<const uint8_t> bytes, bool bigEndian) {
    LoadedList list;
    std::u16string line;
    // The mark's unit is skipped; an odd last byte is ignored.
    for (size_t at = 2; at + 1 < bytes.size(); at += 2) {
        const char16_t unit = bigEndian ? static_cast<char16_t>(bytes[at] << 8 | bytes[at + 1])
                                        : static_cast<char16_t>(bytes[at] | bytes[at + 1] << 8);
        if (unit == 0x0D) {
            list.entries.push_back(Utf16Entry(line));
            line.clear();
        } else if (unit == 9 || unit >= 32) {
            AppendToLine(line, unit);
        }
    }
    // A last line without a CR is kept only when something in it is visible, and only then is
    // selectFirst set.
    if (CountVisible(line) > 0) {
        list.entries.push_back(line);
        list.selectFirst = true;
    }
    Finish(list);
    return list;
}

}  // namespace

ListFileKind DetectListFileKind(std::span<const uint8_t> bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        return ListFileKind::Utf16Be;
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        return ListFileKind::Utf16Le;
    }
    // The UTF-8 mark needs three bytes, so EF BB alone is read as ANSI text.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        return ListFileKind::Utf8;
    }
    return ListFileKind::Ansi;
}

const char* ListFileKindReport(ListFileKind kind) {
    switch (kind) {
        case ListFileKind::Utf16Be: return "Txt code is unicode big endian.";
        case ListFileKind::Utf16Le: return "Txt code is unicode.";
        case ListFileKind::Utf8: return "Txt code is utf8.";
        case ListFileKind::Ansi: break;
    }
    return "Txt code is ansi.";
}

LoadedList LoadAnsiList(std::span<const uint8_t> bytes, int codePage) {
    LoadedList list;
    std::string line;
    auto entry = [&] {
        // Only lines with a visible byte are converted; CountVisible treats bytes from 0x80 up as
        // not visible, so a line of only such bytes becomes a blank.
        return CountVisible(line) > 0 ? platform::CodePageToUtf16(line, codePage) : kBlank;
    };
    // The line limit counts bytes before code page conversion: a line of 2000 B bytes keeps 1024.
    for (uint8_t byte : bytes) {
        if (byte == 0x0A) {
            list.entries.push_back(entry());
            line.clear();
        } else {
            // Other control bytes stay in the entry (the encoder ignores them, a save strips them).
            AppendToLine(line, static_cast<char>(byte));
        }
    }
    if (CountVisible(line) > 0) {
        list.entries.push_back(entry());
        list.selectFirst = true;
    }
    Finish(list);
    return list;
}

LoadedList LoadUtf16LeList(std::span<const uint8_t> bytes) {
    return LoadUtf16List(bytes, false);
}

LoadedList LoadUtf16BeList(std::span<const uint8_t> bytes) {
    return LoadUtf16List(bytes, true);
}

const char* RefuseUtf8List() {
    return kUtf8Refused;
}

ListFileRead ReadListFile(const std::string& path, int codePage) {
    ListFileRead read;
    const int64_t size = platform::RegularFileSize(path);
    // A size of 0 or below returns Nothing; an empty file, a missing file and a folder all give
    // it.
    if (size <= 0) {
        return read;
    }
    std::vector<uint8_t> bytes;
    if (size > kMaxListFileBytes || !platform::ReadWholeFile(path, bytes, kMaxListFileBytes)) {
        read.outcome = ListFileRead::Outcome::Failed;
        read.message = kOpenFail;
        return read;
    }
    if (bytes.empty()) {
        return read;
    }
    read.kind = DetectListFileKind(bytes);
    // Lines are counted before entries are built, so a file of millions of empty lines fails
    // without an entry being made for each; exactly kMaxListLines is allowed. UTF-8 files are
    // refused below, so they are not counted.
    if (read.kind != ListFileKind::Utf8 && LineCount(bytes, read.kind) > kMaxListLines) {
        read.outcome = ListFileRead::Outcome::Failed;
        read.message = kOpenFail;
        return read;
    }
    switch (read.kind) {
        case ListFileKind::Utf8:
            read.outcome = ListFileRead::Outcome::Refused;
            read.message = RefuseUtf8List();
            return read;
        case ListFileKind::Utf16Le: read.list = LoadUtf16LeList(bytes); break;
        case ListFileKind::Utf16Be: read.list = LoadUtf16BeList(bytes); break;
        case ListFileKind::Ansi: read.list = LoadAnsiList(bytes, codePage); break;
    }
    read.outcome = ListFileRead::Outcome::Loaded;
    return read;
}

std::u16string StripControls(std::u16string_view entry) {
    std::u16string out;
    out.reserve(entry.size());
    for (char16_t c : entry) {
        // Keeps 0x7F and everything from a blank up; NUL, CR, LF and tab are removed.
        if (c >= 32) {
            out.push_back(c);
        }
    }
    return out;
}

size_t CountVisible(std::u16string_view line) {
    size_t count = 0;
    for (char16_t c : line) {
        count += c > 32 ? 1 : 0;
    }
    return count;
}

size_t CountVisible(std::string_view bytes) {
    size_t count = 0;
    for (char c : bytes) {
        // Through signed char, bytes from 0x80 up are negative and never count.
        count += static_cast<signed char>(c) > 32 ? 1 : 0;
    }
    return count;
}

std::u16string BuildListText(const std::vector<std::u16string>& entries) {
    std::u16string text;
    for (const std::u16string& entry : entries) {
        text += StripControls(entry);
        text += u"\r\n";
    }
    return text;
}

std::string EncodeListFile(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(2 + text.size() * 2);
    bytes += "\xFF\xFE";
    for (char16_t unit : text) {
        // Low byte first; surrogates are written unit by unit as they stand.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::string ListFileName(std::string_view chosen) {
    std::string name(chosen);
    // Only the name part is searched, case-sensitively: list.TXT becomes list.TXT.txt, and
    // x.txt/plain becomes x.txt/plain.txt.
    if (platform::FileNamePart(name).find(".txt") == std::string::npos) {
        name += ".txt";
    }
    return name;
}

int WriteListFile(std::string_view chosen, std::u16string_view text, std::string& message) {
    message.clear();
    if (chosen.empty()) {
        message = kErrorFileName;
        return kSaveEmptyName;
    }
    // A name still holding *.txt anywhere returns before any file is touched and leaves message
    // empty.
    if (chosen.find("*.txt") != std::string_view::npos) {
        return kSaveCancelled;
    }
    const std::string name = ListFileName(chosen);
    // A failing ReplaceFile, for example in a missing folder or over a folder, reports
    // kCreateFileError.
    if (!platform::ReplaceFile(name, EncodeListFile(text))) {
        message = kCreateFileError;
        return kSaveNotCreated;
    }
    return kSaved;
}

}  // namespace serivo
