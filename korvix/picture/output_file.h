// The output bin of a conversion run and its address list, shared by every converter that writes
// blocks into one bin (pictures, GIF frames, audio).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvix::picture {

// Result codes of the output-file steps.
enum OutputCode : int {
    kOutputOk = 0,
    kOutputNoFile = 1,         // no output path, or an empty name in the dialog
    kOutputNotAccessible = 2,  // the file cannot be opened or written
    kOutputPasses4Gb = 3,      // the block would begin or end past what an address entry holds
    kOutputCancelled = -1,     // save dialog cancelled
};

inline constexpr const char* kMsgFileDoesNotExist = "The file does not exist.";
inline constexpr const char* kMsgNotAccessible = "The file might not be accessibl.";
inline constexpr const char* kMsgBinPasses4Gb = "The bin would pass 4 GB.";
inline constexpr const char* kMsgErrorFileName = "Error file's name";
inline constexpr const char* kMsgStartConvert = "Start to convert, please wait...";
inline constexpr const char* kMsgOpenCreatError = "open Creat file error!\n";
// The save dialog's filter of every converter's output bin.
inline constexpr const char* kOutputFilter = "*.bin";
// A chosen file that cannot be read (a picture, a GIF, a text, a slot file).
inline constexpr const char* kMsgFailToOpen = "Fail to Open the file";

// A code and the message the window shows for it (empty: show nothing).
struct OutputResult {
    int code = kOutputOk;
    std::string message;
};

// The name rules: ".bin" is appended when the file-name part does not contain it (case-sensitive,
// so "x.BIN" becomes "x.BIN.bin" and "a.bin.old" stays); folder names never count.
std::string WithBinExtension(const std::string& path);
// The address list beside a bin: folder + (file name cut before its first ".bin") + "-Addr.txt".
std::string AddressListPath(const std::string& binPath);

// The font window's writer, the one output that appends to an existing file: the dialog's name
// rules of ChooseOutputFile (without its start message), then the bytes written behind the file's
// content. 0 written; -1 cancelled; 1 "Error file's name"; 2 "open Creat file error!" and a line
// feed when the file cannot be opened or created, or "The file might not be accessibl." when a
// write fails or stalls (the file is then cut back to its old length, so no half library stays).
OutputResult WriteFontBin(bool dialogAccepted, const std::string& fileName, std::span<const uint8_t> bytes);

// The text with CR and LF turned into blanks, so a comment or name keeps its list line whole.
std::string OneLine(std::string_view text);

// One address entry: "{W, H, 0xOFFSET, 0xSIZE},//comment" with 8 upper-case hexadecimal digits
// (never more: the writers refuse blocks past 4 GiB first); CR and LF in the comment become
// blanks, so one entry is always one line.
std::string AddressEntry(int width, int height, uint64_t offset, uint64_t size, std::string_view comment);
// The file content of an address list from a memo's text (lines split at LF, a CR before it
// dropped): every line ends with CR LF, also the last; converted to the ANSI code page.
std::string AddressListBytes(std::string_view memoText);

// Whether a block of `size` bytes at `offset` can be given by an address entry: it begins at
// 0xFFFFFFFF at the latest and its last byte lies there at the latest.
bool FitsAddressSpace(uint64_t offset, uint64_t size);

// The output bin of the current run. The bin and its address list start anew when the run writes
// its first block (an old list removed, then the bin emptied), so bin and list always agree.
class OutputFile {
public:
    // After the save dialog: `dialogAccepted` tells a confirmed dialog from a cancelled one.
    // -1 (no message) when cancelled; 1 "Error file's name" for an empty name; 0 with
    // "Start to convert, please wait..." once the output path is set and a new run begins.
    OutputResult ChooseOutputFile(bool dialogAccepted, const std::string& fileName);

    // Sets the path directly and begins a new run (for callers without a dialog).
    void SetPath(const std::string& path);
    const std::string& Path() const { return path_; }
    // The next block written is the run's first: it starts the bin and its list anew.
    void BeginRun() { firstBlockWritten_ = false; }
    bool FirstBlockWritten() const { return firstBlockWritten_; }

    // Appends the block (the run's first block empties the bin first). 1 "The file does not
    // exist." without output path; 2 "The file might not be accessibl." when the bin cannot be
    // opened, an older list cannot be removed (both files are then left as they were), or a write
    // fails or stalls; 3 "The bin would pass 4 GB." for a block that would begin or end past
    // 0xFFFFFFFF in the bin, refused before anything is written.
    OutputResult AppendToOutputFile(std::span<const uint8_t> block);
    // Writes the memo's text as the address list of the output path, exactly these bytes.
    // Same codes and messages as AppendToOutputFile.
    OutputResult WriteAddressList(std::string_view memoText) const;
    // Writes exactly these bytes under the address list's name (the audio parameter block).
    OutputResult WriteAddressListBytes(std::string_view bytes) const;

private:
    std::string path_;
    bool firstBlockWritten_ = false;
};

}  // namespace korvix::picture
