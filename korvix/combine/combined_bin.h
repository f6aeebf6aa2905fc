// The combined bin: the files of the filled slots at their start addresses in one file, the room
// between them filled with 0xFF, and its address list of slot entries.
#pragma once

#include "korvix/combine/slots.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvix::combine {

inline constexpr const char* kMsgCombineOver = "Combine over";
inline constexpr const char* kMsgCantOpen = "Can't open ";
inline constexpr const char* kMsgPass2GB = "The combined bin would pass 2 GB.";

// The module addresses the combined bin with 31-bit offsets.
inline constexpr int64_t kCombinedSizeLimit = 0x7FFFFFFF;

struct SlotNumbers {
    std::string path;
    int32_t start = 0;
    int32_t length = 0;
};

// What one combine works on: the six slots read from their boxes once, when it starts.
using WorkingCopy = std::array<SlotNumbers, kSlotCount>;

// Reads every box, also of slots that are not combined; throws platform::EConvertError for a box
// that holds no decimal number.
WorkingCopy ReadWorkingCopy(const SlotTexts& slots);

// Where one combined slot lands: `gap` bytes of 0xFF, then `length` bytes of the file at `offset`.
struct PlacedSlot {
    std::string path;
    int64_t gap = 0;
    int64_t offset = 0;
    int64_t length = 0;
};

// Slot 1 and every slot behind it up to the first empty path. A slot's gap is its typed start less
// the typed end of the slot before it, when positive: a start typed below that end puts the bytes
// directly behind the previous slot, and `offset` is where they really are.
std::vector<PlacedSlot> PlaceSlots(const WorkingCopy& copy);
// The size of the combined bin: the end of the last placed slot.
int64_t CombinedSize(const std::vector<PlacedSlot>& placed);

// "{0xOFFSET, 0xLENGTH}, //path" with 8 upper-case hexadecimal digits; CR and LF in the path
// become blanks, so one entry is always one line.
std::string SlotEntry(int64_t offset, int64_t length, std::string_view path);

// How slot bytes reach the bin: copied inside the kernel where the files allow it, the rest through
// the combiner's buffer; or all through the buffer. The bytes are the same either way.
enum class SlotCopy { Kernel, Buffer };

struct CombineResult {
    bool memoEmptied = false;           // the combine began: the memo shows `entries` from now on
    std::vector<std::string> entries;   // slot entries of the slots the combine reached
    std::vector<std::string> messages;  // message boxes to show, in order
};

// Writes the combined bin under the confirmed output name (".bin" appended when its file-name part
// lacks it), then its address list. Refused before anything is written: an empty name ("Error
// file's name"), a bin that would pass 0x7FFFFFFF bytes, a bin or list that is one of the combined
// slots' files ("Can't open " + its name). The bin holds exactly what the combine writes, also over
// an older file, and an older list is removed with it. A slot file that shrank is padded with 0x00
// up to its length, one that grew is cut to it. A slot that cannot be opened or read gives
// "Can't open " + its path, a failed or stalled write "The file might not be accessibl."; both stop
// the combine without a list. `pause` runs before each file is opened.
CombineResult CombineBins(const WorkingCopy& copy, const std::string& outputName,
                          const std::function<void()>& pause = {}, SlotCopy slotCopy = SlotCopy::Kernel);

}  // namespace korvix::combine
