// The command list file ("*.ini"): the module settings and the user command lines, one list entry
// per line, 8-bit text in the ANSI code page. Entries inside the program are UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvix::flashimage {

inline constexpr const char* kOpenFailMessage = "Open fail!";
inline constexpr const char* kCreateFileErrorMessage = "open Creat file error!\n";
inline constexpr const char* kErrorFileNameMessage = "Error file's name";
// The name both dialogs propose; a name still holding it means the user chose nothing.
inline constexpr const char* kListFilePattern = "*.ini";
// A loaded line keeps at most this many characters, counted after TAB expansion.
inline constexpr size_t kMaxLoadedLineLength = 1024;
// Most lines a command list file may have (far more than a module's head can hold commands for):
// each becomes an entry of its own, so the cap keeps a file of empty lines from taking gigabytes.
inline constexpr size_t kMaxCommandListLines = 65536;

// Splits the file's bytes (ANSI) into entries: lines end at LF alone (a CR before it stays), an
// empty line gives " ", a TAB becomes 8 blanks, a line keeps its first 1024 characters, a line that
// is exactly "[INFO]" or "[USERCMD]" gets a " " entry before it, and a last line without LF gets a
// " " entry before it. Nothing else is cleaned. Each entry is converted to UTF-8.
std::vector<std::string> ParseCommandListText(std::string_view ansiBytes);

// The file's bytes for the entries: each entry without its characters below 0x20, converted to the
// ANSI code page (characters from 0x80 up kept whole, those it cannot hold become "?"), followed
// by CR LF. An empty list gives no bytes.
std::string CommandListFileText(const std::vector<std::string>& entries);
// The entry without its bytes below 0x20 (TAB, CR, LF and the other control characters).
std::string StripControls(std::string_view line);

// True when the open dialog's name chose a file: not empty and its file-name part not still the
// proposed "*.ini".
bool IsListFileChosen(std::string_view dialogName);

// What a save does with the name the save dialog confirmed.
enum class SaveNameCheck {
    kSave,       // save under the final name
    kErrorName,  // "Error file's name"
    kNothing,    // the name still holds "*.ini": stop without a message
};
// The save-name rules, applied to the file-name part only: an empty name is an error, a name
// holding "*.ini" saves nothing, and ".ini" is appended when the name does not contain it
// (case-sensitive: "x.INI" becomes "x.INI.ini", "a.ini.txt" stays).
SaveNameCheck CheckSaveName(std::string_view dialogName, std::string& finalName);

// The value section of a command list line: the text after its first ":" up to its first "/" (the
// rest is a comment). The ":" counts only before the first "/", so a ":" inside a comment never
// moves the start; without one the section starts at the line's first character.
std::string_view LineValueSection(std::string_view line);

// Result codes of the file operations.
inline constexpr int kListFileOk = 0;
inline constexpr int kListFileFailed = 1;

// Reads and parses the file. kListFileFailed ("Open fail!") when it cannot be opened or read, or
// has more than kMaxCommandListLines lines; `entries` is then left as it was.
int LoadCommandListFile(const std::string& path, std::vector<std::string>& entries);
// Writes the file through a temporary file renamed over the old one, so a failed or stalled write
// leaves the old file as it was. kListFileFailed ("open Creat file error!\n") on any failure, with
// the system's reason in `reason` when given.
int SaveCommandListFile(const std::string& path, const std::vector<std::string>& entries,
                        std::string* reason = nullptr);

}  // namespace korvix::flashimage
