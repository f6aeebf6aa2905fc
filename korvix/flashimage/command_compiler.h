// The command compiler: the user command lines of the command list (every entry after the first
// one holding "[USERCMD]") become the command records of the image head, laid out opcode by
// opcode from head offset 0x1800, with the command index at 0x200.
#pragma once

#include "korvix/flashimage/bin_list.h"
#include "korvix/flashimage/bin_placement.h"
#include "korvix/flashimage/image_head.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvix::flashimage {

// Results of CompileCommands.
inline constexpr int kCompileOk = 0;
inline constexpr int kCompileRefused = 1;  // a record or the area would not fit what the module reads

// Lists of 10 entries or fewer, and lists without "[USERCMD]", compile nothing.
inline constexpr size_t kMinCompiledListEntries = 11;
// A line contributes at most this many bytes of its text in the ANSI code page.
inline constexpr size_t kMaxCleanedLineBytes = 1023;
// The most a record can hold: its length byte, and the index's total, count 8 bits.
inline constexpr size_t kMaxRecordLength = 255;
// The command index stores each opcode's area offset in 16 bits.
inline constexpr size_t kMaxAreaOffset = 0xFFFF;
// In the NAND head, picture records from number 341 on start at 0x7000; from this many pictures
// on, the command area must end there.
inline constexpr int kPicturesSharingTheArea = 342;

// Compiles the lines into `head` (already reset, its picture count at 0x600 already stored) with
// the GIF range table for the 0x88 GIF form and the digit-set table for the 0x90 PT form.
// Returns kCompileOk, or kCompileRefused with a message naming the line in `messages` when a
// record is longer than 255 bytes, an opcode's records would start above offset 0xFFFF, the area
// would run past the head's end, or, with 342 pictures or more in the NAND head, reach the picture
// records at 0x7000. Throws platform::EConvertError for an argument text that is no number. Either
// way the head may be partly written; nothing is written outside it.
int CompileCommands(const std::vector<std::string>& lines, ImageHead& head,
                    const PictureRangeTable& gifRanges, const PictureRangeTable& digitSets,
                    MessageList& messages);

// The cleaned line: of the line's first 1023 bytes in the ANSI code page, the characters from
// 0x21 to 0x7F, in order. Characters from 0x80 up are dropped whole (they never leave a byte
// behind that could pass for an argument character).
std::string CleanCommandLine(std::string_view line);

}  // namespace korvix::flashimage
