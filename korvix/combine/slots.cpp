#include "korvix/combine/slots.h"

#include "korvix/picture/output_file.h"
#include "platform/text/text.h"

#include <cerrno>

namespace korvix::combine {

namespace {

// The end of slot `slot` as its boxes give it, the start of a slot packed behind it. Computed in
// 64 bits, so two large numbers never wrap; a sum past the 32-bit range is refused as a number
// when it is read back.
int64_t SlotEnd(const SlotTexts& slots, int slot) {
    return int64_t{TextToInt(slots[slot].start)} + TextToInt(slots[slot].length);
}

}  // namespace

int32_t TextToInt(std::string_view text) {
    // The run-time library also reads "$1F", "0x1F" and "x1F"; a decimal box does not.
    if (text.find_first_of("$xX") != std::string_view::npos) {
        throw platform::EConvertError(platform::InvalidIntegerMessage(text));
    }
    return platform::StrToInt(text);
}

platform::Status OpenSlotFile(platform::File& file, const std::string& path) {
    platform::Status status = file.Open(path, platform::OpenMode::ReadOnly);
    if (status.error != ENOENT) {
        return status;
    }
    platform::File created;
    status = created.Open(path, platform::OpenMode::ReadWriteCreate);
    if (!status) {
        return status;
    }
    created.Close();
    return file.Open(path, platform::OpenMode::ReadOnly);
}

PickResult PickSlotFile(SlotTexts& slots, int slot, const std::string& path) {
    SlotText& picked = slots[slot];
    picked.path = path;
    platform::File file;
    if (!OpenSlotFile(file, path)) {
        return {false, picture::kMsgNotAccessible};
    }
    const int64_t size = file.Size();
    std::string start = picked.start;
    try {
        if (slot > 0) {
            start = std::to_string(SlotEnd(slots, slot - 1));
        }
    } catch (const platform::EConvertError&) {
        return {false, picture::kMsgFailToOpen};
    }
    if (size < 0) {
        return {false, picture::kMsgFailToOpen};
    }
    // The whole size: a file of 4 GiB and more must not pass for a small one. A length past the
    // 32-bit range is refused as a number once it is read.
    picked.start = start;
    picked.length = std::to_string(size);
    if (slot == 0) {
        for (int emptied : {1, 2}) {
            slots[emptied] = SlotText{};
        }
    }
    return {slot + 1 < kSlotCount, ""};
}

void RepackSlots(SlotTexts& slots, int slot) {
    if (slots[slot].path.empty()) {
        slots[slot] = SlotText{};  // start and length "0"
        return;
    }
    SlotTexts packed = slots;
    for (int next = slot + 1; next < kSlotCount && !packed[next].path.empty(); ++next) {
        packed[next].start = std::to_string(SlotEnd(packed, next - 1));
    }
    slots = packed;
}

}  // namespace korvix::combine
