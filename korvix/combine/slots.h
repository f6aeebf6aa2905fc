// The six file slots of the bin combiner as the window's boxes hold them (a path, a start address
// and a length, both as decimal text), and the two edits made on them: picking a slot's file and
// re-packing the slots behind a start the user typed.
#pragma once

#include "platform/files/files.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvix::combine {

inline constexpr int kSlotCount = 6;

struct SlotText {
    std::string path;  // empty: the slot holds no file
    std::string start = "0";
    std::string length = "0";
};

// Slot 1 is index 0. The boxes are the model: nothing else keeps a copy between two handlers.
using SlotTexts = std::array<SlotText, kSlotCount>;

// A box's text read as a decimal 32-bit signed integer (blanks and a sign as the run-time library
// allows them, no hexadecimal form); throws platform::EConvertError otherwise.
int32_t TextToInt(std::string_view text);

// Opens a slot's file for reading only, with no sharing; a missing file is created empty first, so
// a name typed for a new file records length 0.
platform::Status OpenSlotFile(platform::File& file, const std::string& path);

struct PickResult {
    bool enableNext = false;  // the button of the next slot becomes enabled
    std::string message;      // the message box to show; empty: none
};

// Puts `path` into slot `slot` (0-based) and records the file's size as the slot's length; a
// missing file is created empty. Slots 2 to 6 start behind the slot before them; picking slot 1
// empties slots 2 and 3. A file that cannot be opened gives "The file might not be accessibl.",
// any other failure (a number box that holds no number) "Fail to Open the file"; either way only
// the path changes.
PickResult PickSlotFile(SlotTexts& slots, int slot, const std::string& path);

// After a key is released in the start box of slot `slot` (0-based, 0 to 4): an empty slot gets
// start and length "0"; otherwise every filled slot behind it, up to the first empty one, is
// packed directly behind its predecessor. Throws platform::EConvertError for a box that holds no
// number, leaving `slots` unchanged.
void RepackSlots(SlotTexts& slots, int slot);

}  // namespace korvix::combine
