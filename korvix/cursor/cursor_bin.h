// The cursor bin: the pattern's 1024 cells at two bits each in 256 bytes, its hexadecimal text
// for the editor's memo, the way back from such text, and the file itself.
#pragma once

#include "korvix/cursor/cursor_pattern.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvix::cursor {

inline constexpr size_t kCursorBinSize = 256;
using CursorBin = std::array<uint8_t, kCursorBinSize>;

// The save dialog's proposal: the kind word by which the flash image builder finds the bin.
inline constexpr std::string_view kCursorProposedName = "Cursor-";

// Byte 8r + b holds row r, columns 4b to 4b + 3, the leftmost in bits 7-6.
CursorBin PackCursorBin(const Pattern& pattern);
Pattern UnpackCursorBin(const CursorBin& bin);

// 16 lines of 80 characters: line L shows bytes 16L to 16L + 15, each as "0x", two upper-case
// digits and ",".
std::vector<std::string> CursorBinText(const CursorBin& bin);

// Reads bytes from 8-bit text whose lines end at CR or LF: every "x" or "X" takes the next two
// characters of its line, whatever they are, as a hexadecimal pair (a character that is no digit
// counts 0, one the line lacks too), and the scan goes on behind the pair. At most 256 bytes are
// read; the bytes the text does not supply stay 0.
CursorBin ReadCursorText(std::string_view text);

// A result code and the message the window shows.
struct CursorWriteResult {
    int code = 0;  // 0 written, 2 cannot open, 3 the write failed or stalled
    std::string message;
};

// Writes the 256 bytes as the whole file, so an older, longer file is cut to them. A file that
// cannot be opened gives "Can't open " and the path; a write that fails gives "The file might not
// be accessibl."; success "OK".
CursorWriteResult WriteCursorBin(const std::string& path, const CursorBin& bin);

}  // namespace korvix::cursor
