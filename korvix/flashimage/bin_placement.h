// Placement of the kind bins behind the image head: picture records, font, sound and cursor
// tables, the boot script, the GIF range and digit-set tables for the command compiler, and the
// lines of the image address list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korvix/flashimage/bin_list.h"
#include "korvix/flashimage/image_head.h"

namespace korvix::flashimage {

// Result codes of the placement steps.
inline constexpr int kPlaceDone = 0;
inline constexpr int kPlaceOpenFail = 1;  // an address list was missing, empty or unreadable
inline constexpr int kPlaceOverLimit = 2; // a table or the picture records would outgrow the head

// Results of CopyBootScript.
inline constexpr int kBootCopied = 0;       // copied, or refused as too large
inline constexpr int kBootUnreadable = 2;
inline constexpr int kBootNoneOrMany = 3;
inline constexpr int kBootNoBins = -1;

inline constexpr int kRangeTableEntries = 16;

// A range of picture numbers.
struct PictureRange {
    int32_t first = 0;
    int32_t last = 0;
};

// GIF range table (entry g for the g-th Gif bin) or digit-set table (entry d for the d-th Number
// bin), with the count of bins of the kind placed. Entries never filled stay (0, 0).
struct PictureRangeTable {
    std::array<PictureRange, kRangeTableEntries> entries{};
    int count = 0;
};

// What the placement steps build and the command compiler and the image writers read.
struct PlacementState {
    int64_t runningAddress = 0;  // flash address at which the next kind bin starts
    int32_t pictureCount = 0;    // picture records stored so far
    PictureRangeTable gifRanges;
    PictureRangeTable digitSets;
    std::vector<std::string> imageAddressLines;  // each without its CR LF; UTF-8
};

// Sets both tables and their counts to zero (done at the start of every run).
void ResetRangeTables(PlacementState& state);
// The image address list's text: every line followed by CR LF (UTF-8; the writer converts to ANSI).
std::string ImageAddressListText(const PlacementState& state);

// Copies the one "Bootloader" bin's bytes (at most 512) to head offset 0. Its messages ("There are
// too much bootloader files!", "The bootloader files is too large!", "Open fail!") never stop a run.
int CopyBootScript(const BinSet& bins, ImageHead& head, MessageList& messages);

// The picture-like steps, run in this order. The Picture step starts the placement: it empties the
// image address list, sets the picture count to 0 and the running address to the head size.
// Return kPlaceDone, kPlaceOpenFail after "Open <path> fail!", or kPlaceOverLimit after a message
// naming the limit. Throw platform::EConvertError for a malformed number in an address entry.
int PlacePictureBins(const BinSet& bins, ImageHead& head, PlacementState& state, MessageList& messages);
int PlaceGifBins(const BinSet& bins, ImageHead& head, PlacementState& state, MessageList& messages);
int PlaceNumberBins(const BinSet& bins, ImageHead& head, PlacementState& state, MessageList& messages);

// Font slot and size byte from a font bin's name ("Font_C1_16.bin": slot 1, size byte 16; a name
// shorter than 11 characters: slot 0, size byte 0xFF).
struct FontSlotChoice {
    int slot = 0;
    uint8_t sizeByte = 0xFF;
};
FontSlotChoice FontSlotOfName(std::string_view name);

// The size-placed steps, run in this order after the picture count is stored. kPlaceDone, or
// kPlaceOverLimit (more than 14 sound or 16 cursor bins, checked before the table is written).
int PlaceFontBins(const BinSet& bins, ImageHead& head, PlacementState& state, MessageList& messages);
int PlaceWavBins(const BinSet& bins, ImageHead& head, PlacementState& state, MessageList& messages);
int PlaceCursorBins(const BinSet& bins, ImageHead& head, PlacementState& state, MessageList& messages);

// Runs the whole placement into a head already reset to its size: tables reset, boot script,
// Picture, Gif and Number bins, the picture count at 0x600, Font, Wav and Cursor bins. Returns
// kPlaceDone or the first stopping code; the caller then compiles the commands and stamps the head.
int PlaceAllBins(const BinSet& bins, ImageHead& head, PlacementState& state, MessageList& messages);

}  // namespace korvix::flashimage
