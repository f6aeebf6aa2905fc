/*
 * Lays the kind bins of a folder one after another behind the image head, writing picture records
 * and font, sound and cursor entries into the head and one text line per placed item into the
 * state. PlaceAllBins resets the GIF and digit-set tables and copies the boot script. It then runs
 * the Picture, Gif and Number steps, which read each bin's address list and store one record per
 * four-field entry, stores the picture count, and runs the Font, Wav and Cursor steps, which place
 * each bin whole. All steps share PlacementState: runningAddress grows by every bin's size whether
 * or not it made records, and pictureCount numbers records across all three picture kinds. The
 * Picture step must come first because it resets that state; any step's non-done code ends the
 * run.
 */
#include "korvix/flashimage/bin_placement.h"

#include "korvix/flashimage/address_list_reader.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

#include <cerrno>

namespace korvix::flashimage {

namespace {

// Every address and size in the head is 32 bits wide: no bin may end past 4 GiB.
constexpr int64_t kAddressSpace = int64_t{1} << 32;

// Pushed by PlacePictureKind for both Gif and Number bins when their table reaches sixteen
// entries.
constexpr char kOverSixteenMessage[] = "Gif number is over than 10";
constexpr char kAddressSpaceMessage[] =
    "The bins are too large for the flash image: its addresses end at 4 GB.";

// How a picture kind's entries feed a range table: not at all, the first and last frame of a GIF,
// or a fixed twelve-picture digit set.
enum class TableRule { None, GifRange, DigitSet };

// Settings of one picture kind, built by the three public picture steps and passed to
// PlacePictureKind.
struct PictureKind {
    std::string_view word;
    TableRule rule;
    bool numberedLines;  // the "---Picture No." suffix of the image address list line
};

// Masks to the low 32 bits and prints eight uppercase hex digits, so 0x3000 becomes "00003000".
std::string Hex8(int64_t value) { return platform::HexUpper(static_cast<uint64_t>(value) & 0xFFFFFFFFu, 8); }

// Size of a bin as the placement counts it: 0 when it cannot be read.
int64_t PlacedSize(const BinSet& bins, const std::string& name) {
    const int64_t size = BinFileSize(bins.PathOf(name));
    // A missing, directory or FIFO bin (size -1) therefore makes no records and moves no later
    // address.
    return size < 0 ? 0 : size;
}

// Accepts a bin whose end is at or below 2^32; an end of exactly 2^32 still fits, e.g. 0x3000 +
// 0xFFFFD000.
bool FitsAddressSpace(const PlacementState& state, int64_t size, MessageList& messages) {
    if (state.runningAddress + size > kAddressSpace) {
        messages.push_back(kAddressSpaceMessage);
        return false;
    }
    return true;
}

// Mentions the NAND capacity only when the head is not the NAND size, so the user learns the
// larger head holds more.
std::string TooManyPicturesMessage(size_t headSize) {
    if (headSize == kHeadSizeNand) {
        return "Too many pictures: the image head holds " + std::to_string(kPictureRecordsNand) + ".";
    }
    return "Too many pictures: the image head holds " + std::to_string(kPictureRecordsInFirstRegion) +
           " (\"NandFlash Bin\" holds " + std::to_string(kPictureRecordsNand) + ").";
}

void ApplyTableRule(TableRule rule, PictureRangeTable* table, size_t j, size_t lastLine, int32_t n) {
    if (table == nullptr || rule == TableRule::None) {
        return;
    }
    // The entry of the bin being placed; PlacePictureKind only reaches here while count is below
    // kRangeTableEntries, because passingOver stops the call.
    PictureRange& range = table->entries[static_cast<size_t>(table->count)];
    if (rule == TableRule::GifRange) {
        // Line 0 of a GIF frame bin's list is its "//" heading, so line 1 is the first frame.
        if (j == 1) {
            range.first = n;
        }
        if (j == lastLine) {
            range.last = n;
        }
    } else if (j == 1) {
        // A digit set is twelve pictures from its line 0 on.
        range.first = n - 1;
        range.last = n + 10;
    }
}

// Stores the records of one bin's address list; kPlaceDone, kPlaceOpenFail or kPlaceOverLimit.
int PlaceRecordsOfBin(const PictureKind& kind, PictureRangeTable* table, const BinSet& bins,
                      const std::string& name, ImageHead& head, PlacementState& state,
                      MessageList& messages) {
    // The list lies in the bin's folder under a name derived from the bin's name
    // ("Picture-a-Addr.txt" for "Picture-a.bin" in the tests).
    const std::string listPath = AddressListPathOf(bins.folder, name);
    AddressListLines lines;
    // A missing, empty or unreadable list all give non-zero here; the reader may already have
    // added its own message before this one.
    if (ReadAddressList(listPath, lines, messages) != 0) {
        messages.push_back("Open " + listPath + " fail!");
        return kPlaceOpenFail;
    }
    for (size_t j = 0; j < lines.size(); ++j) {
        const AddressEntry entry = ParseAddressEntry(lines[j]);
        // Headings, blank lines and the two-field entries of a combined bin make no record, but
        // they still advance j.
        if (entry.count != 4) {
            continue;
        }
        const int32_t n = state.pictureCount;
        // Checked before storing so no record goes past what the head holds; the run stops with
        // pictureCount at the capacity.
        if (n >= PictureCapacity(head.Size())) {
            messages.push_back(TooManyPicturesMessage(head.Size()));
            return kPlaceOverLimit;
        }
        // The entry's offset counts from the bin's start, so it is shifted by where the bin lies:
        // offset 0 in the first bin behind a 0x3000-byte head gives 0x3000.
        const int64_t address = int64_t{entry.offset} + state.runningAddress;
        StorePictureRecord(head, n,
                           {entry.width, entry.height, static_cast<uint32_t>(address),
                            static_cast<uint32_t>(entry.size)});
        std::string line = std::string("{") + std::to_string(entry.width) + "," + std::to_string(entry.height) +
                           ",0x" + Hex8(address) + ",0x" + Hex8(entry.size) + "}" + entry.comment;
        if (kind.numberedLines) {
            line += "---Picture No." + std::to_string(n);
        }
        state.imageAddressLines.push_back(std::move(line));
        ApplyTableRule(kind.rule, table, j, lines.size() - 1, n);
        // Raised only after the record is stored, so the count always equals the records written.
        state.pictureCount = n + 1;
    }
    return kPlaceDone;
}

int PlacePictureKind(const PictureKind& kind, PictureRangeTable* table, const BinSet& bins,
                     ImageHead& head, PlacementState& state, MessageList& messages) {
    // A table already full (its step run again without a reset) takes no further entry.
    bool passingOver = table != nullptr && table->count >= kRangeTableEntries;
    for (const std::string& name : bins.names) {
        if (!IsOfKind(name, kind.word)) {
            continue;
        }
        // Checked before any record of this bin is stored, so a bin that would end past 4 GiB adds
        // nothing.
        const int64_t size = PlacedSize(bins, name);
        if (!FitsAddressSpace(state, size, messages)) {
            return kPlaceOverLimit;
        }
        // Bins past the sixteenth of a kind get no records, yet they are in the flash image, so
        // their sizes still move every later address.
        if (!passingOver && size > 0) {
            // An empty or unreadable bin needs no address list and its list is never opened.
            const int result = PlaceRecordsOfBin(kind, table, bins, name, head, state, messages);
            if (result != kPlaceDone) {
                return result;
            }
        }
        state.runningAddress += size;
        // The count rises for every bin of the kind, empty ones included, so entry g belongs to
        // the g-th listed bin; the sixteenth still gets its entry and raises the message, later
        // bins only move the address.
        if (table != nullptr && !passingOver && ++table->count >= kRangeTableEntries) {
            messages.push_back(kOverSixteenMessage);
            passingOver = true;
        }
    }
    return kPlaceDone;
}

// The sizes of the bins of one kind, measured once.
std::vector<std::pair<std::string, int64_t>> SizedBins(const BinSet& bins, std::string_view kind) {
    std::vector<std::pair<std::string, int64_t>> sized;
    for (const std::string& name : bins.names) {
        if (IsOfKind(name, kind)) {
            sized.emplace_back(name, PlacedSize(bins, name));
        }
    }
    return sized;
}

// Counts only bins with bytes, since 0-byte bins take no entry; it runs before the table is
// written, so a refusal leaves the table untouched.
bool WithinTable(const std::vector<std::pair<std::string, int64_t>>& sized, int capacity,
                 const std::string& message, MessageList& messages) {
    int filled = 0;
    for (const auto& bin : sized) {
        filled += bin.second > 0 ? 1 : 0;
    }
    if (filled > capacity) {
        messages.push_back(message);
        return false;
    }
    return true;
}

}  // namespace

// Must come before the Gif and Number steps of a run; otherwise they keep counts from an earlier
// run and, once at sixteen, write no entries.
void ResetRangeTables(PlacementState& state) {
    state.gifRanges = {};
    state.digitSets = {};
}

// CR LF follows every line, the last one included; no lines give an empty string.
std::string ImageAddressListText(const PlacementState& state) {
    std::string text;
    for (const std::string& line : state.imageAddressLines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

int CopyBootScript(const BinSet& bins, ImageHead& head, MessageList& messages) {
    // An empty list returns before anything else, without a message.
    if (bins.names.empty()) {
        return kBootNoBins;
    }
    std::vector<const std::string*> found;
    for (const std::string& name : bins.names) {
        if (IsOfKind(name, kBootloaderKind)) {
            found.push_back(&name);
        }
    }
    // No bootloader returns quietly, two or more add a message; in both cases the head is not
    // touched.
    if (found.size() != 1) {
        if (found.size() > 1) {
            messages.push_back("There are too much bootloader files!");
        }
        return kBootNoneOrMany;
    }
    const std::string path = bins.PathOf(*found.front());
    const int64_t size = BinFileSize(path);
    std::vector<uint8_t> bytes;
    platform::Status read;
    // Only a size from 0 to 512 is read, and the read itself is capped at that length.
    if (size >= 0 && size <= static_cast<int64_t>(kBootScriptLength)) {
        read = platform::ReadWholeFile(path, bytes, kBootScriptLength);
    }
    // Refused as too large but returned as kBootCopied with nothing written, so PlaceAllBins goes
    // on; an EFBIG from the read is treated the same way.
    if (size > static_cast<int64_t>(kBootScriptLength) || read.error == EFBIG) {
        messages.push_back("The bootloader files is too large!");
        return kBootCopied;
    }
    // A size of -1 (missing, directory, FIFO) and a failed read both end here.
    if (size < 0 || !read) {
        messages.push_back("Open fail!");
        return kBootUnreadable;
    }
    // A script shorter than 512 bytes leaves the rest of that area as it was.
    head.StoreBytes(kBootScriptOffset, bytes);
    return kBootCopied;
}

int PlacePictureBins(const BinSet& bins, ImageHead& head, PlacementState& state, MessageList& messages) {
    state.imageAddressLines.clear();
    state.pictureCount = 0;
    // Bins start right behind the head, so the first picture's address equals the head size.
    state.runningAddress = static_cast<int64_t>(head.Size());
    // The Gif and Number steps do not set this position again; they continue the picture records.
    head.SetWritePosition(kPictureRecordsOffset);
    // No range table for plain pictures, and their text lines carry the picture number.
    return PlacePictureKind({kPictureKind, TableRule::None, true}, nullptr, bins, head, state, messages);
}

int PlaceGifBins(const BinSet& bins, ImageHead& head, PlacementState& state, MessageList& messages) {
    return PlacePictureKind({kGifKind, TableRule::GifRange, false}, &state.gifRanges, bins, head, state,
                            messages);
}

int PlaceNumberBins(const BinSet& bins, ImageHead& head, PlacementState& state, MessageList& messages) {
    return PlacePictureKind({kNumberKind, TableRule::DigitSet, false}, &state.digitSets, bins, head,
                            state, messages);
}

FontSlotChoice FontSlotOfName(std::string_view name) {
    // The module's tools count characters of the name in the ANSI code page.
    const std::string ansi = platform::Utf8ToAnsi(name);
    if (ansi.size() < 11) {
        return {0, 0xFF};
    }
    // A non-digit counts as 0, so "Font_C3_ab.bin" gets size byte 0.
    auto digit = [&](size_t i) { return ansi[i] >= '0' && ansi[i] <= '9' ? ansi[i] - '0' : 0; };
    FontSlotChoice choice;
    // Example "Font_D2_24.bin": index 5 'D' gives bank 4, index 6 '2' adds 2 for slot 6, and
    // indices 8 and 9 give size byte 24.
    choice.sizeByte = static_cast<uint8_t>(10 * digit(8) + digit(9));
    const int bank = ansi[5] == 'C' ? 0 : ansi[5] == 'D' ? 4 : -1;
    const char which = ansi[6];
    // An unknown bank letter gives slot 0 whatever follows; a digit outside 1..3 keeps just the
    // bank base, so "Font_D9_32.bin" takes slot 4.
    choice.slot = bank < 0 ? 0 : bank + ((which >= '1' && which <= '3') ? which - '0' : 0);
    return choice;
}

int PlaceFontBins(const BinSet& bins, ImageHead& head, PlacementState& state, MessageList& messages) {
    head.SetWritePosition(kFontTableOffset);
    for (const auto& [name, size] : SizedBins(bins, kFontKind)) {
        if (!FitsAddressSpace(state, size, messages)) {
            return kPlaceOverLimit;
        }
        // Empty or unreadable font bins make no slot entry and no line, and add nothing to the
        // address.
        if (size > 0) {
            const FontSlotChoice choice = FontSlotOfName(name);
            // A later font bin with the same slot wins it.
            StoreFontSlot(head, choice.slot, choice.sizeByte, static_cast<uint32_t>(state.runningAddress),
                          static_cast<uint32_t>(size));
            state.imageAddressLines.push_back(std::string("{") + std::to_string(choice.sizeByte) + ",0x" +
                                              Hex8(state.runningAddress) + ",0x" + Hex8(size) + "},//" +
                                              name);
        }
        state.runningAddress += size;
    }
    return kPlaceDone;
}

int PlaceWavBins(const BinSet& bins, ImageHead& head, PlacementState& state, MessageList& messages) {
    const auto sized = SizedBins(bins, kWavKind);
    if (!WithinTable(sized, kSoundEntries, "Too many Wav bins: the sound table holds 14.", messages)) {
        return kPlaceOverLimit;
    }
    head.SetWritePosition(kSoundTableOffset);
    // Counts only filled bins, so entries stay contiguous when 0-byte bins lie between them.
    int index = 0;
    for (const auto& [name, size] : sized) {
        if (!FitsAddressSpace(state, size, messages)) {
            return kPlaceOverLimit;
        }
        if (size > 0) {
            StoreSoundEntry(head, index, static_cast<uint32_t>(state.runningAddress),
                            static_cast<uint32_t>(size));
            state.imageAddressLines.push_back(std::string("{") + std::to_string(index) + ",0x" +
                                              Hex8(state.runningAddress) + ",0x" + Hex8(size) + "},//" +
                                              name);
            ++index;
        }
        state.runningAddress += size;
    }
    return kPlaceDone;
}

int PlaceCursorBins(const BinSet& bins, ImageHead& head, PlacementState& state, MessageList& messages) {
    const auto sized = SizedBins(bins, kCursorKind);
    if (!WithinTable(sized, kCursorEntries, "Too many Cursor bins: the cursor table holds 16.", messages)) {
        return kPlaceOverLimit;
    }
    head.SetWritePosition(kCursorTableOffset);
    // Same as for sound: 0-byte bins leave no gap in the cursor table.
    int index = 0;
    for (const auto& [name, size] : sized) {
        if (!FitsAddressSpace(state, size, messages)) {
            return kPlaceOverLimit;
        }
        if (size > 0) {
            StoreCursorEntry(head, index++, static_cast<uint32_t>(state.runningAddress),
                             static_cast<uint32_t>(size));
            state.imageAddressLines.push_back("{0x" + Hex8(state.runningAddress) + ",0x" + Hex8(size) +
                                              "},//" + name);
        }
        state.runningAddress += size;
    }
    return kPlaceDone;
}

int PlaceAllBins(const BinSet& bins, ImageHead& head, PlacementState& state, MessageList& messages) {
    ResetRangeTables(state);
    CopyBootScript(bins, head, messages);  // its messages never stop the run
    // Picture runs first: it resets the line list, picture count and running address that Gif and
    // Number build on.
    for (auto step : {PlacePictureBins, PlaceGifBins, PlaceNumberBins}) {
        if (const int result = step(bins, head, state, messages); result != kPlaceDone) {
            return result;
        }
    }
    // Stored only after all three picture kinds, so it counts the Gif and Number records too.
    StorePictureCount(head, static_cast<uint16_t>(state.pictureCount));
    // These steps continue from the running address the Number step left.
    for (auto step : {PlaceFontBins, PlaceWavBins, PlaceCursorBins}) {
        if (const int result = step(bins, head, state, messages); result != kPlaceDone) {
            return result;
        }
    }
    return kPlaceDone;
}

}  // namespace korvix::flashimage
