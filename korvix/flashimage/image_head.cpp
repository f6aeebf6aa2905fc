/*
 * Builds the head buffer of the flash image. ImageHead owns the byte vector and a write position,
 * and the free functions place each table's fields through it. Each table writer moves the write
 * position to its entry's offset and chains Append calls. Those go through Store8/16/32 to
 * StoreBytes, the one place that checks bounds and copies. Reset must run before filling to pick
 * the NOR or NAND size, because picture records past index 340 fit only in the larger buffer.
 */
#include "korvix/flashimage/image_head.h"

#include <algorithm>
#include <ctime>

namespace korvix::flashimage {

bool IsHeadSize(size_t headSize) { return headSize == kHeadSizeNor || headSize == kHeadSizeNand; }

// Indexes below 341 step 12 bytes from 0x602, and later ones restart at 0x7000, so n = 341 gives
// 0x7000 and n = 342 gives 0x700C. n must not be negative; StorePictureRecord rejects negatives
// before calling.
size_t PictureRecordOffset(int64_t n) {
    if (n < kPictureRecordsInFirstRegion) {
        return kPictureRecordsOffset + kPictureRecordLength * static_cast<size_t>(n);
    }
    return kMorePictureRecordsOffset +
           kPictureRecordLength * static_cast<size_t>(n - kPictureRecordsInFirstRegion);
}

int64_t PictureCapacity(size_t headSize) {
    // Any size other than the NAND one gives the first region's 341 records.
    return headSize == kHeadSizeNand ? kPictureRecordsNand : kPictureRecordsInFirstRegion;
}

ImageHead::ImageHead() { Reset(kHeadSizeNor); }

void ImageHead::Reset(size_t headSize) {
    // An unknown size falls back to the NOR size instead of failing, so bytes_ always has one of
    // the two head sizes.
    bytes_.assign(IsHeadSize(headSize) ? headSize : kHeadSizeNor, 0xFF);
    // The write position returns to 0 so later appends do not continue from an offset left over
    // from the previous contents.
    writePosition_ = 0;
}

bool ImageHead::StoreBytes(size_t offset, std::span<const uint8_t> bytes) {
    // Comparing the length with the room left after offset avoids computing offset + length, which
    // could wrap for an offset near SIZE_MAX. A store that does not fit copies nothing.
    if (offset > bytes_.size() || bytes.size() > bytes_.size() - offset) {
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

bool ImageHead::Store8(size_t offset, uint8_t value) {
    const uint8_t b[] = {value};
    return StoreBytes(offset, b);
}

bool ImageHead::Store16(size_t offset, uint16_t value) {
    // Most significant byte first: 0x1234 is written as 12 34.
    const uint8_t b[] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return StoreBytes(offset, b);
}

bool ImageHead::Store32(size_t offset, uint32_t value) {
    const uint8_t b[] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                         static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return StoreBytes(offset, b);
}

bool ImageHead::Append8(uint8_t value) {
    if (!Store8(writePosition_, value)) {
        return false;
    }
    // The position advances only after a successful store, so a failed append leaves it unchanged.
    writePosition_ += 1;
    return true;
}

bool ImageHead::Append16(uint16_t value) {
    if (!Store16(writePosition_, value)) {
        return false;
    }
    writePosition_ += 2;
    return true;
}

bool ImageHead::Append32(uint32_t value) {
    if (!Store32(writePosition_, value)) {
        return false;
    }
    writePosition_ += 4;
    return true;
}

std::vector<uint8_t> UserInfoBin(const ImageHead& head) {
    const auto bytes = head.Bytes();
    return {bytes.begin(), bytes.end()};
}

bool StorePictureRecord(ImageHead& head, int64_t n, const PictureRecord& record) {
    if (n < 0) {
        return false;
    }
    const size_t at = PictureRecordOffset(n);
    // Checking the whole 12-byte record first means a record that would only partly fit writes
    // none of its fields, not just the first few.
    if (at + kPictureRecordLength > head.Size()) {
        return false;
    }
    // Width and height keep their low 16 bits: the module's fields are 16 bits wide.
    head.SetWritePosition(at);
    return head.Append16(static_cast<uint16_t>(record.width)) &&
           head.Append16(static_cast<uint16_t>(record.height)) && head.Append32(record.address) &&
           head.Append32(record.size);
}

void StorePictureCount(ImageHead& head, uint16_t count) { head.Store16(kPictureCountOffset, count); }

BuildClock LocalBuildClock() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted to calendar values.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

void StoreBuildStamp(ImageHead& head, const BuildClock& clock) {
    // Plain binary values, not BCD.
    const uint8_t stamp[kBuildStampLength] = {
        static_cast<uint8_t>(clock.month),      static_cast<uint8_t>(clock.day),
        static_cast<uint8_t>(clock.year / 100), static_cast<uint8_t>(clock.year % 100),
        static_cast<uint8_t>(clock.hour),       static_cast<uint8_t>(clock.minute),
        static_cast<uint8_t>(clock.second)};
    // The stamp ends at 0x42A, inside even the NOR head, so the ignored result of StoreBytes is
    // always true for either head size.
    head.StoreBytes(kBuildStampOffset, stamp);
}

bool StoreFontSlot(ImageHead& head, int slot, uint8_t sizeByte, uint32_t address, uint32_t size) {
    if (slot < 0 || slot >= kFontSlots) {
        return false;
    }
    // Slot 7 ends at 0x1600 + 9 × 7 + 9 = 0x1648, so once the slot passes the check every append
    // fits in either head.
    head.SetWritePosition(kFontTableOffset + kFontSlotLength * static_cast<size_t>(slot));
    return head.Append8(sizeByte) && head.Append32(address) && head.Append32(size);
}

bool StoreSoundEntry(ImageHead& head, int index, uint32_t address, uint32_t size) {
    if (index < 0 || index >= kSoundEntries) {
        return false;
    }
    head.SetWritePosition(kSoundTableOffset + kSoundEntryLength * static_cast<size_t>(index));
    // The entry's first byte is its own index, so entry 13 starts with the byte 13 at 0x1775.
    return head.Append8(static_cast<uint8_t>(index)) && head.Append32(address) && head.Append32(size);
}

bool StoreCursorEntry(ImageHead& head, int index, uint32_t address, uint32_t size) {
    if (index < 0 || index >= kCursorEntries) {
        return false;
    }
    head.SetWritePosition(kCursorTableOffset + kCursorEntryLength * static_cast<size_t>(index));
    return head.Append32(address) && head.Append32(size);
}

}  // namespace korvix::flashimage
