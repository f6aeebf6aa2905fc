// The image head: the first 0x3000 bytes (0x20000 for NAND flash) of the flash image the module
// boots from. Boot script, command index, module info, build stamp, picture records, font, sound
// and cursor tables and the command area. Multi-byte fields are big-endian; bytes no field covers
// stay 0xFF. Written alone it is the UserInfo bin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvix::flashimage {

// Head sizes: NOR flash, and NAND flash ("NandFlash Bin").
inline constexpr size_t kHeadSizeNor = 0x3000;
inline constexpr size_t kHeadSizeNand = 0x20000;

// Regions (offsets from the head's first byte) and their lengths.
inline constexpr size_t kBootScriptOffset = 0x0000;
inline constexpr size_t kBootScriptLength = 0x200;
inline constexpr size_t kCommandIndexOffset = 0x0200;
inline constexpr size_t kCommandIndexLength = 0x200;
inline constexpr size_t kModuleInfoOffset = 0x0400;
inline constexpr size_t kModuleInfoLength = 0x23;
inline constexpr size_t kBuildStampOffset = 0x0423;
inline constexpr size_t kBuildStampLength = 7;
inline constexpr size_t kPictureCountOffset = 0x0600;
inline constexpr size_t kPictureRecordsOffset = 0x0602;
inline constexpr size_t kPictureRecordLength = 12;
// Records 0 to 340 lie at 0x602; from 341 on they continue at 0x7000 (only inside a NAND head).
inline constexpr int64_t kPictureRecordsInFirstRegion = 341;
inline constexpr size_t kMorePictureRecordsOffset = 0x7000;
inline constexpr int64_t kPictureRecordsNand = 8874;  // the last one ends at 0x1FFFC
inline constexpr size_t kFontTableOffset = 0x1600;
inline constexpr size_t kFontSlotLength = 9;
inline constexpr int kFontSlots = 8;
inline constexpr size_t kSoundTableOffset = 0x1700;
inline constexpr size_t kSoundEntryLength = 9;
inline constexpr int kSoundEntries = 14;
inline constexpr size_t kCursorTableOffset = 0x1780;
inline constexpr size_t kCursorEntryLength = 8;
inline constexpr int kCursorEntries = 16;
inline constexpr size_t kCommandAreaOffset = 0x1800;

// True for the two head sizes.
bool IsHeadSize(size_t headSize);
// Head offset of picture record n (n >= 0): 0x602 + 12n up to 340, then 0x7000 + 12(n - 341).
size_t PictureRecordOffset(int64_t n);
// How many picture records a head of this size holds: 341, or 8874 for the NAND head.
int64_t PictureCapacity(size_t headSize);

// The head buffer with its head size and write position. Every store is bounds-checked against
// the head size: one that would not fit writes nothing and returns false.
class ImageHead {
public:
    ImageHead();  // a NOR head, all 0xFF

    // Sets the head size (kHeadSizeNor or kHeadSizeNand; any other value gives the NOR size),
    // fills every byte with 0xFF and puts the write position at 0.
    void Reset(size_t headSize);
    size_t Size() const { return bytes_.size(); }
    uint8_t At(size_t offset) const { return bytes_.at(offset); }

    // Big-endian stores at a given offset.
    bool Store8(size_t offset, uint8_t value);
    bool Store16(size_t offset, uint16_t value);
    bool Store32(size_t offset, uint32_t value);
    bool StoreBytes(size_t offset, std::span<const uint8_t> bytes);

    // Appends at the write position, big-endian, advancing it by the bytes stored.
    void SetWritePosition(size_t offset) { writePosition_ = offset; }
    size_t WritePosition() const { return writePosition_; }
    bool Append8(uint8_t value);
    bool Append16(uint16_t value);
    bool Append32(uint32_t value);

    // The head-size bytes: the UserInfo bin, and the start of the flash image.
    std::span<const uint8_t> Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t writePosition_ = 0;
};

// The UserInfo bin's content: exactly the head (12,288 or 131,072 bytes).
std::vector<uint8_t> UserInfoBin(const ImageHead& head);

// One picture record. Width and height keep their low 16 bits in the head; address and size
// their low 32 bits.
struct PictureRecord {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t address = 0;  // flash address: the entry's offset plus its bin's start address
    uint32_t size = 0;
};
// Stores record n at PictureRecordOffset(n); false when it lies outside the head.
bool StorePictureRecord(ImageHead& head, int64_t n, const PictureRecord& record);
// The picture count at 0x600, 16 bits.
void StorePictureCount(ImageHead& head, uint16_t count);

// Local date and time as plain values, taken by the caller.
struct BuildClock {
    int year = 2000;
    int month = 1;   // 1 to 12
    int day = 1;     // 1 to 31
    int hour = 0;    // 0 to 23
    int minute = 0;  // 0 to 59
    int second = 0;  // 0 to 59
};
// The current local date and time.
BuildClock LocalBuildClock();
// Seven plain binary bytes at 0x423: month, day, year / 100, year % 100, hour, minute, second.
void StoreBuildStamp(ImageHead& head, const BuildClock& clock);

// Font slot (0 to 7) at 0x1600 + 9 x slot: size byte, address, size. False for a bad slot.
bool StoreFontSlot(ImageHead& head, int slot, uint8_t sizeByte, uint32_t address, uint32_t size);
// Sound entry k (0 to 13) at 0x1700 + 9k: index k, address, size. False past the table.
bool StoreSoundEntry(ImageHead& head, int index, uint32_t address, uint32_t size);
// Cursor entry k (0 to 15) at 0x1780 + 8k: address, size. False past the table.
bool StoreCursorEntry(ImageHead& head, int index, uint32_t address, uint32_t size);

}  // namespace korvix::flashimage
