/*
 * Places a folder of Picture, Gif, Number, Font, Wav and Cursor bins, plus a boot script and an
 * extra bin, into an image head of the NOR or the NAND size through PlaceAllBins. It then rebuilds
 * the flash image as the head followed by the placed bins' bytes. Each test reads big-endian
 * fields out of the head and checks that picture records, range tables, font, sound and cursor
 * entries and the image address list point at the matching bytes of that rebuilt image. The setup
 * runs before every test, so each test sees a freshly placed head and state.
 */
#include "korvix/flashimage/bin_placement.h"

#include "korvix/flashimage/placement_fixture.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include <sys/stat.h>

namespace korvix::flashimage {
namespace {

using testing::Block;
using testing::MakeBlock;
using testing::TempFolder;
using testing::WritePictureLikeBin;

// Big-endian reads: bytes 00 01 02 03 at `at` give 0x00010203.
uint32_t Be32(std::span<const uint8_t> b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
uint16_t Be16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

bool AllFF(std::span<const uint8_t> b, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        if (b[i] != 0xFF) {
            return false;
        }
    }
    return true;
}

// A failed read marks the test failed but still returns what was read, which is possibly nothing.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::ReadWholeFile(path, bytes));
    return bytes;
}

// The flash image as it is laid out: the head, then the bins kind by kind in list order.
std::vector<uint8_t> FlashImage(const ImageHead& head, const BinSet& bins) {
    // Bins follow the head directly, so the first bin's address equals the head size.
    std::vector<uint8_t> image(head.Bytes().begin(), head.Bytes().end());
    // The kind order is fixed and list order applies only within a kind. Names matching no kind,
    // such as Bootloader.bin and Combined.bin, are never appended, and an empty bin adds no bytes.
    for (std::string_view kind : {"Picture", "Gif", "Number", "Font", "Wav", "Cursor"}) {
        for (const std::string& name : bins.names) {
            if (name.starts_with(kind) && platform::IsRegularFile(bins.PathOf(name))) {
                const auto bytes = FileBytes(bins.PathOf(name));
                image.insert(image.end(), bytes.begin(), bytes.end());
            }
        }
    }
    return image;
}

std::vector<uint8_t> At(const std::vector<uint8_t>& image, uint32_t address, uint32_t size) {
    // Widening to 64 bits keeps address + size from wrapping. An overrun yields an empty vector,
    // so the comparison fails rather than reading outside the image.
    if (uint64_t{address} + size > image.size()) {
        ADD_FAILURE() << "address " << address << " size " << size << " past the image";
        return {};
    }
    return {image.begin() + address, image.begin() + address + size};
}

// Checks picture record n in the head against the block it must point at in the flash image.
void ExpectRecord(const ImageHead& head, const std::vector<uint8_t>& image, int n, const Block& block) {
    // Records are 12 bytes apart: n = 1 sits at 0x60E, and n = 341 moves to 0x7000. Each record
    // holds width at +0, height at +2, address at +4 and size at +8.
    const size_t at = n < 341 ? 0x602 + 12 * n : 0x7000 + 12 * (n - 341);
    const auto b = head.Bytes();
    EXPECT_EQ(Be16(b, at), static_cast<uint16_t>(block.width)) << "record " << n;
    EXPECT_EQ(Be16(b, at + 2), static_cast<uint16_t>(block.height)) << "record " << n;
    EXPECT_EQ(Be32(b, at + 8), block.bytes.size()) << "record " << n;
    EXPECT_EQ(At(image, Be32(b, at + 4), Be32(b, at + 8)), block.bytes) << "record " << n;
}

std::string PictureLine(const Block& b, uint32_t address, const char* suffix = "") {
    char text[80];
    std::snprintf(text, sizeof text, "{%d,%d,0x%08X,0x%08X}", b.width, b.height, address,
                  static_cast<unsigned>(b.bytes.size()));
    // Produces "{width,height,0xADDRESS,0xSIZE},//comment" followed by the optional suffix.
    return text + (",//" + b.comment) + suffix;
}

std::string SizedLine(const std::string& first, uint32_t address, size_t size, const std::string& name) {
    char text[80];
    std::snprintf(text, sizeof text, "0x%08X,0x%08X},//", address, static_cast<unsigned>(size));
    // An empty `first` gives the cursor form, which has no leading field before the address.
    return "{" + first + text + name;
}

// A folder with every kind, in a list order that mixes them, placed into either head size.
class PlacementScenarioTest : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        // The width 70000 does not fit 16 bits, so the record is expected to hold it cut to its
        // low 16 bits, 4464.
        pictureA = {MakeBlock(480, 272, 96, 1, "C:\\pics\\a0.png"), MakeBlock(70000, 20, 40, 2, "C:\\pics\\a1.png")};
        pictureB = {MakeBlock(8, 8, 128, 3, "C:\\pics\\b.bmp")};
        gif = {MakeBlock(10, 10, 20, 4, "f0"), MakeBlock(10, 10, 20, 5, "f1"), MakeBlock(10, 10, 20, 6, "f2")};
        for (int d = 0; d < 12; ++d) {
            digits.push_back(MakeBlock(16, 24, 48, static_cast<uint8_t>(10 + d), "d" + std::to_string(d)));
        }
        WritePictureLikeBin(dir, "Picture-a.bin", pictureA);
        WritePictureLikeBin(dir, "Picture-b.bin", pictureB);
        WritePictureLikeBin(dir, "Gif-anim.bin", gif, true);
        dir.Write("Gif-empty.bin", "");  // no records and no address list, yet GIF range entry 1
        WritePictureLikeBin(dir, "Number-digits.bin", digits);
        dir.Write("Font_C1_16.bin", std::string(300, 'c'));
        dir.Write("Font_D2_24.bin", std::string(200, 'd'));
        dir.Write("Font.bin", std::string(30, 's'));
        dir.Write("Wav-zero.bin", "");
        dir.Write("Wav-s.bin", std::string(500, 'w'));
        dir.Write("Wav-t.bin", std::string(70, 'v'));
        dir.Write("Cursor-c.bin", std::string(256, 'k'));
        // These 367 bytes are expected at the very start of the head, as the boot script.
        dir.Write("Bootloader.bin", std::vector<uint8_t>(367, 0x5A));
        dir.Write("Combined.bin", std::string(100, 'z'));
        // The list interleaves kinds so the tests can tell kind order from list order.
        bins = {dir.Path(),
                {"Gif-anim.bin", "Font_C1_16.bin", "Picture-b.bin", "Wav-zero.bin", "Bootloader.bin",
                 "Number-digits.bin", "Combined.bin", "Cursor-c.bin", "Wav-s.bin", "Gif-empty.bin", "Picture-a.bin",
                 "Font_D2_24.bin", "Font.bin", "Wav-t.bin"}};
        // The head must be reset to the parameter's size before placement writes into it.
        head.Reset(GetParam());
        ASSERT_EQ(PlaceAllBins(bins, head, state, messages), kPlaceDone);
        EXPECT_TRUE(messages.empty());
        image = FlashImage(head, bins);
    }

    TempFolder dir;
    std::vector<Block> pictureA, pictureB, gif, digits;
    BinSet bins;
    ImageHead head;
    PlacementState state;
    MessageList messages;
    std::vector<uint8_t> image;
};

TEST_P(PlacementScenarioTest, PictureRecordsPointAtTheirBlocks) {
    // Picture numbers run over Picture (list order), then Gif, then Number bins.
    std::vector<Block> records = pictureB;
    for (const auto* kind : {&pictureA, &gif, &digits}) {
        records.insert(records.end(), kind->begin(), kind->end());
    }
    const auto b = head.Bytes();
    ASSERT_EQ(state.pictureCount, 18);
    EXPECT_EQ(Be16(b, 0x600), 18);
    for (int n = 0; n < 18; ++n) {
        ExpectRecord(head, image, n, records[n]);
    }
    // Unused record slots stay 0xFF up to 0x1600, where the font slots begin.
    EXPECT_TRUE(AllFF(b, 0x602 + 12 * 18, 0x1600));
    // The running address ends just past the last placed byte, which is the image's length.
    EXPECT_EQ(state.runningAddress, static_cast<int64_t>(image.size()));

    // Gif-anim's three frames take pictures 3 to 5, and Gif-empty still gets entry 1 with 0 and 0.
    EXPECT_EQ(state.gifRanges.count, 2);
    EXPECT_EQ(state.gifRanges.entries[0].first, 3);
    EXPECT_EQ(state.gifRanges.entries[0].last, 5);
    EXPECT_EQ(state.gifRanges.entries[1].first, 0);
    EXPECT_EQ(state.gifRanges.entries[1].last, 0);
    EXPECT_EQ(state.digitSets.count, 1);
    EXPECT_EQ(state.digitSets.entries[0].first, 6);
    EXPECT_EQ(state.digitSets.entries[0].last, 17);
}

TEST_P(PlacementScenarioTest, TableEntriesPointAtTheirBins) {
    const auto b = head.Bytes();
    // Font slots: Font_C1_16 slot 1 size 16, Font_D2_24 slot 6 size 24, the short name slot 0 size 0xFF.
    const std::map<int, std::pair<uint8_t, std::string>> fonts = {
        {0, {0xFF, "Font.bin"}}, {1, {16, "Font_C1_16.bin"}}, {6, {24, "Font_D2_24.bin"}}};
    // A font slot is 9 bytes: a size byte, then a 32-bit address and a 32-bit length.
    for (int slot = 0; slot < 8; ++slot) {
        const size_t at = 0x1600 + 9 * slot;
        const auto font = fonts.find(slot);
        if (font == fonts.end()) {
            EXPECT_TRUE(AllFF(b, at, at + 9)) << "slot " << slot;
            continue;
        }
        EXPECT_EQ(b[at], font->second.first);
        EXPECT_EQ(At(image, Be32(b, at + 1), Be32(b, at + 5)), FileBytes(dir.Path() + font->second.second));
    }
    // Sound entries for the Wav bins of more than 0 bytes, indexed from 0; one cursor entry.
    const char* sounds[] = {"Wav-s.bin", "Wav-t.bin"};
    // Wav-zero.bin holds no bytes, so it gets no entry, and the remaining sound entries are
    // indexed 0 and 1.
    for (int k = 0; k < 2; ++k) {
        const size_t at = 0x1700 + 9 * k;
        EXPECT_EQ(b[at], k);
        EXPECT_EQ(At(image, Be32(b, at + 1), Be32(b, at + 5)), FileBytes(dir.Path() + sounds[k]));
    }
    EXPECT_TRUE(AllFF(b, 0x1700 + 18, 0x1780));
    // The cursor entry is an 8-byte address and length pair. Everything after it up to the head's
    // end must stay 0xFF.
    EXPECT_EQ(At(image, Be32(b, 0x1780), Be32(b, 0x1784)), FileBytes(dir.Path() + "Cursor-c.bin"));
    EXPECT_TRUE(AllFF(b, 0x1788, head.Size()));

    // Boot script, and the regions no placement writes.
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 367), std::vector<uint8_t>(367, 0x5A));
    // Between the boot script and the picture count at 0x600 nothing is written.
    EXPECT_TRUE(AllFF(b, 367, 0x600));
}

TEST_P(PlacementScenarioTest, ImageAddressListLines) {
    std::vector<std::string> expected;
    // Addresses start at the head size, because bins follow the head in the image.
    uint32_t address = static_cast<uint32_t>(GetParam());
    auto addBlocks = [&](const std::vector<Block>& blocks, bool numbered) {
        for (const Block& block : blocks) {
            // Only Picture bins get the numbered suffix, taken from the count of lines so far: 0
            // for pictureB, then 1 and 2 for pictureA.
            const std::string suffix = numbered ? "---Picture No." + std::to_string(expected.size()) : "";
            expected.push_back(PictureLine(block, address, suffix.c_str()));
            address += static_cast<uint32_t>(block.bytes.size());
        }
    };
    addBlocks(pictureB, true);
    addBlocks(pictureA, true);
    addBlocks(gif, false);
    addBlocks(digits, false);
    // The sized entries run on from the last digit's address: fonts of 300, 200 and 30 bytes put
    // the next at +530. The sounds of 500 and 70 bytes bring the cursor to +1100.
    expected.push_back(SizedLine("16,", address, 300, "Font_C1_16.bin"));
    expected.push_back(SizedLine("24,", address + 300, 200, "Font_D2_24.bin"));
    expected.push_back(SizedLine("255,", address + 500, 30, "Font.bin"));
    expected.push_back(SizedLine("0,", address + 530, 500, "Wav-s.bin"));
    expected.push_back(SizedLine("1,", address + 1030, 70, "Wav-t.bin"));
    expected.push_back(SizedLine("", address + 1100, 256, "Cursor-c.bin"));
    EXPECT_EQ(state.imageAddressLines, expected);
    std::string text;
    for (const std::string& line : expected) {
        // Every line, including the last, ends in CR LF.
        text += line + "\r\n";
    }
    EXPECT_EQ(ImageAddressListText(state), text);
}

// Every test runs once with each head size.
INSTANTIATE_TEST_SUITE_P(BothHeads, PlacementScenarioTest, ::testing::Values(kHeadSizeNor, kHeadSizeNand));

}  // namespace
}  // namespace korvix::flashimage
