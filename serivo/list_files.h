// Terminal list files: one command line per line. Written as UTF-16LE with the mark FF FE and
// CR LF line ends; read as UTF-16LE, UTF-16BE (by their marks) or 8-bit ANSI text. UTF-8 files
// are refused.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace serivo {

enum class ListFileKind { Ansi, Utf16Le, Utf16Be, Utf8 };

// Longest line kept on reading; the rest of the line is dropped.
inline constexpr size_t kMaxListLine = 1024;
// Largest list file read.
inline constexpr int64_t kMaxListFileBytes = 64 * 1024 * 1024;
// Most lines a list file may have (far more than anyone sends by hand): each becomes an entry of
// its own, so the cap keeps a file of empty lines from taking gigabytes.
inline constexpr size_t kMaxListLines = 65536;

inline constexpr const char* kUtf8Refused = "Don't support UTF8 code txt file";
inline constexpr const char* kOpenFail = "Open fail!";
inline constexpr const char* kErrorFileName = "Error file's name";
inline constexpr const char* kCreateFileError = "open Creat file error!\n";

ListFileKind DetectListFileKind(std::span<const uint8_t> bytes);
// The report line shown for a file of this kind ("Txt code is ansi." ...).
const char* ListFileKindReport(ListFileKind kind);

// Entries read from a list file: one per terminated line, a last unterminated line when it holds a
// visible character (then `selectFirst`), and the three filler blanks.
struct LoadedList {
    std::vector<std::u16string> entries;
    bool selectFirst = false;
};

// 8-bit text in `codePage`; lines end at LF and keep their other control characters.
LoadedList LoadAnsiList(std::span<const uint8_t> bytes, int codePage);
// UTF-16 after its mark; lines end at CR, other control characters are dropped.
LoadedList LoadUtf16LeList(std::span<const uint8_t> bytes);
LoadedList LoadUtf16BeList(std::span<const uint8_t> bytes);
// The message shown for a UTF-8 file; the list is left as it is.
const char* RefuseUtf8List();

// A list file read for "Input Command List".
struct ListFileRead {
    enum class Outcome {
        Nothing,  // missing, not a regular file or empty: nothing changes
        Loaded,   // `list` replaces the active list
        Refused,  // a UTF-8 file: `message` is shown, the list stays
        Failed,   // a read error, an oversized file or too many lines: `message` is shown
    };
    Outcome outcome = Outcome::Nothing;
    ListFileKind kind = ListFileKind::Ansi;
    LoadedList list;
    std::string message;
};
ListFileRead ReadListFile(const std::string& path, int codePage);

// The entry without its characters below 32.
std::u16string StripControls(std::u16string_view entry);
// Characters above 32 (for 8-bit text: bytes whose signed value is above 32).
size_t CountVisible(std::u16string_view line);
size_t CountVisible(std::string_view bytes);

// The text of a list as saved: every entry stripped of control characters, each followed by CR LF.
std::u16string BuildListText(const std::vector<std::u16string>& entries);
// The file's bytes: FF FE and the text as UTF-16LE.
std::string EncodeListFile(std::u16string_view text);

// Result codes of a save.
enum SaveResult : int { kSaved = 0, kSaveCancelled = 1, kSaveEmptyName = 2, kSaveNotCreated = 3 };

// The file name a save writes to: ".txt" is added when the name's file part holds no ".txt".
std::string ListFileName(std::string_view chosen);
// Writes the list text to the chosen file (through a temporary file renamed over the old one).
// Returns kSaved, kSaveCancelled for a name still holding the "*.txt" preset, kSaveEmptyName or
// kSaveNotCreated; `message` gets the text to show for the last two.
int WriteListFile(std::string_view chosen, std::u16string_view text, std::string& message);

}  // namespace serivo
