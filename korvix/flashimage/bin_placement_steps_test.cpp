/*
 * Runs single placement steps and whole runs against worked numbers: font slots from names, the
 * boot script cases, address-list failures, empty and unreadable bins, the exact text and head
 * bytes of a record, and the GIF and digit-set rules. Expected addresses start at 0x3000, where
 * bins begin behind the default head.
 */
#include "korvix/flashimage/bin_placement.h"

#include "korvix/flashimage/address_list_reader.h"
#include "korvix/flashimage/placement_fixture.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace korvix::flashimage {
namespace {

using testing::MakeBlock;
using testing::TempFolder;
using testing::WritePictureLikeBin;

// Copies length bytes of the head from offset at, to compare regions.
std::vector<uint8_t> HeadSlice(const ImageHead& head, size_t at, size_t length) {
    return {head.Bytes().begin() + static_cast<std::ptrdiff_t>(at),
            head.Bytes().begin() + static_cast<std::ptrdiff_t>(at + length)};
}

TEST(BinPlacementStepsTest, FontSlotsFromNames) {
    struct Case {
        const char* name;
        int slot;
        int sizeByte;
    };
    // Size byte from name indices 8 and 9, slot from index 5 (C 0, D 4, else 0) plus index 6 when
    // 1..3; names under 11 characters get (0, 0xFF). "FontAD3B99.bin" shows the positions decide,
    // not the separators.
    const Case kCases[] = {
        {"Font_C1_16.bin", 1, 16}, {"Font_D2_24.bin", 6, 24}, {"Font_C1.bin", 1, 0},
        {"Font.bin", 0, 0xFF},     {"Font_C.bin", 0, 0xFF},   {"Font_C3_ab.bin", 3, 0},
        {"Font_C9_12.bin", 0, 12}, {"Font_D0_32.bin", 4, 32}, {"Font_DX_32.bin", 4, 32},
        {"Font_X3_08.bin", 0, 8},  {"Font_c1_16.bin", 0, 16}, {"FontAD3B99.bin", 7, 99},
    };
    for (const Case& c : kCases) {
        const FontSlotChoice choice = FontSlotOfName(c.name);
        EXPECT_EQ(choice.slot, c.slot) << c.name;
        EXPECT_EQ(choice.sizeByte, c.sizeByte) << c.name;
    }
}

TEST(BinPlacementStepsTest, LaterFontBinWinsASharedSlot) {
    TempFolder dir;
    dir.Write("Picture-a.bin", std::string(0x47000, 'p'));
    WritePictureLikeBin(dir, "Picture-a.bin", {MakeBlock(480, 272, 0x47000, 0, "a")});
    dir.Write("Font_C1_16.bin", std::string(0x80000, 'f'));
    dir.Write("Font_D9_32.bin", std::string(10, 'g'));
    dir.Write("Font_DX_32.bin", std::string(20, 'h'));
    ImageHead head;
    PlacementState state;
    MessageList messages;
    ASSERT_EQ(PlaceAllBins({dir.Path(), {"Picture-a.bin", "Font_C1_16.bin", "Font_D9_32.bin", "Font_DX_32.bin"}},
                           head, state, messages),
              kPlaceDone);
    EXPECT_EQ(state.imageAddressLines[1], "{16,0x0004A000,0x00080000},//Font_C1_16.bin");
    // Slot 4 entry of 9 bytes: size byte, then big-endian address and size. D9 and DX both take
    // slot 4; DX starts at 0x4A000 + 0x80000 + 10 = 0xCA00A and overwrites D9 with its 20 (0x14)
    // bytes.
    EXPECT_EQ(HeadSlice(head, 0x1600 + 9 * 4, 9),
              (std::vector<uint8_t>{32, 0x00, 0x0C, 0xA0, 0x0A, 0x00, 0x00, 0x00, 0x14}));
    EXPECT_EQ(state.imageAddressLines.size(), 4u);  // both fonts keep their line
}

TEST(BinPlacementStepsTest, BootScriptCases) {
    struct Case {
        std::vector<std::string> names;
        size_t bootSize;
        int result;
        const char* message;
        bool copied;
    };
    // The folder always holds both bootloader files and a directory; only the names list decides
    // which are seen.
    const Case kCases[] = {
        {{"Picture-a.bin"}, 0, kBootNoneOrMany, nullptr, false},
        {{"Bootloader.bin"}, 367, kBootCopied, nullptr, true},
        {{"Bootloader.bin"}, 512, kBootCopied, nullptr, true},
        {{"Bootloader.bin"}, 0, kBootCopied, nullptr, true},
        {{"Bootloader.bin"}, 513, kBootCopied, "The bootloader files is too large!", false},
        {{"Bootloader.bin", "Bootloader-2.bin"}, 10, kBootNoneOrMany, "There are too much bootloader files!", false},
        {{"Bootloader-dir.bin"}, 0, kBootUnreadable, "Open fail!", false},
        {{}, 0, kBootNoBins, nullptr, false},
    };
    for (const Case& c : kCases) {
        TempFolder dir;
        std::vector<uint8_t> boot(c.bootSize);
        for (size_t i = 0; i < boot.size(); ++i) {
            boot[i] = static_cast<uint8_t>(i % 251);
        }
        dir.Write("Bootloader.bin", boot);
        dir.Write("Bootloader-2.bin", boot);
        ASSERT_EQ(::mkdir((dir.Path() + "Bootloader-dir.bin").c_str(), 0755), 0);
        ImageHead head;
        MessageList messages;
        EXPECT_EQ(CopyBootScript({dir.Path(), c.names}, head, messages), c.result) << c.bootSize;
        EXPECT_EQ(messages, c.message ? MessageList{c.message} : MessageList{}) << c.bootSize;
        const size_t copied = c.copied ? c.bootSize : 0;
        EXPECT_EQ(HeadSlice(head, 0, copied), std::vector<uint8_t>(boot.begin(), boot.begin() + copied));
        // The rest of the 512-byte area keeps the head's 0xFF fill.
        EXPECT_EQ(HeadSlice(head, copied, 512 - copied), std::vector<uint8_t>(512 - copied, 0xFF));
    }
}

TEST(BinPlacementStepsTest, MissingOrEmptyAddressListStopsTheRun) {
    // An empty list and a missing list fail alike.
    for (const char* list : std::initializer_list<const char*>{"", nullptr}) {
        TempFolder dir;
        dir.Write("Picture-a.bin", "abc");
        if (list != nullptr) {
            dir.Write("Picture-a-Addr.txt", list);
        }
        ImageHead head;
        PlacementState state;
        MessageList messages;
        // The run stops before the Font bin, which does not even exist in the folder.
        EXPECT_EQ(PlaceAllBins({dir.Path(), {"Picture-a.bin", "Font_C1_16.bin"}}, head, state, messages),
                  kPlaceOpenFail);
        EXPECT_EQ(messages, MessageList{"Open " + dir.Path() + "Picture-a-Addr.txt fail!"});
    }
}

TEST(BinPlacementStepsTest, AddressListReadErrorAddsBothMessages) {
    TempFolder dir;
    dir.Write("Number-a.bin", "abc");
    dir.Write("Number-a-Addr.txt", "");
    // A list one byte over the reader's limit makes the reader add its own "Open fail!" ahead of
    // the step's message.
    ASSERT_EQ(::truncate((dir.Path() + "Number-a-Addr.txt").c_str(), kAddressListByteLimit + 1), 0);
    ImageHead head;
    PlacementState state;
    MessageList messages;
    EXPECT_EQ(PlaceAllBins({dir.Path(), {"Number-a.bin"}}, head, state, messages), kPlaceOpenFail);
    EXPECT_EQ(messages, (MessageList{"Open fail!", "Open " + dir.Path() + "Number-a-Addr.txt fail!"}));
}

TEST(BinPlacementStepsTest, EmptyAndUnreadableBinsMakeNoRecordsAndMoveNothing) {
    TempFolder dir;
    dir.Write("Picture-empty.bin", "");  // needs no address list
    ASSERT_EQ(::mkdir((dir.Path() + "Picture-dir.bin").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir.Path() + "Gif-fifo.bin").c_str(), 0644), 0);
    WritePictureLikeBin(dir, "Picture-b.bin", {MakeBlock(4, 4, 100, 1, "b")});
    dir.Write("Wav-a.bin", "12345");
    ImageHead head;
    PlacementState state;
    MessageList messages;
    ASSERT_EQ(PlaceAllBins({dir.Path(), {"Picture-empty.bin", "Picture-dir.bin", "Gif-fifo.bin", "Picture-b.bin",
                                         "Wav-a.bin"}},
                           head, state, messages),
              kPlaceDone);
    // Only Picture-b makes a record, at 0x3000 with size 100 = 0x64; the Wav bin follows at
    // 0x3064, as the empty, directory and FIFO bins add no bytes.
    EXPECT_EQ(state.imageAddressLines,
              (std::vector<std::string>{"{4,4,0x00003000,0x00000064},//b---Picture No.0",
                                        "{0,0x00003064,0x00000005},//Wav-a.bin"}));
    // The FIFO Gif bin still takes table entry 0 though it places nothing.
    EXPECT_EQ(state.gifRanges.count, 1);
    EXPECT_EQ(state.runningAddress, 0x3000 + 105);
}

TEST(BinPlacementStepsTest, WorkedExamplesOfTheAddressListLines) {
    TempFolder dir;
    dir.Write("Picture-a.bin", std::string(0x3FC00, 'a'));
    // Spaces inside the braces and the CR LF do not reach the output line; the text after the
    // braces is kept.
    dir.Write("Picture-a-Addr.txt", "{480, 272, 0x00000000, 0x0003FC00},//C:\\pic\\a.bmp\r\n");
    dir.Write("Picture-b.bin", std::string(0x10, 'b'));
    dir.Write("Picture-b-Addr.txt", "{480,272,0x0,0x3FC00}");
    ImageHead head;
    PlacementState state;
    MessageList messages;
    ASSERT_EQ(PlacePictureBins({dir.Path(), {"Picture-a.bin"}}, head, state, messages), kPlaceDone);
    EXPECT_EQ(state.imageAddressLines,
              std::vector<std::string>{"{480,272,0x00003000,0x0003FC00},//C:\\pic\\a.bmp---Picture No.0"});
    // Record 0 at 0x602: width 0x01E0 (480) and height 0x0110 (272) as 16-bit values, then address
    // 0x3000 and size 0x3FC00, all big-endian.
    EXPECT_EQ(HeadSlice(head, 0x602, 12),
              (std::vector<uint8_t>{0x01, 0xE0, 0x01, 0x10, 0x00, 0x00, 0x30, 0x00, 0x00, 0x03, 0xFC, 0x00}));
    // The Picture step starts the placement afresh.
    ASSERT_EQ(PlacePictureBins({dir.Path(), {"Picture-b.bin"}}, head, state, messages), kPlaceDone);
    EXPECT_EQ(state.imageAddressLines, std::vector<std::string>{"{480,272,0x00003000,0x0003FC00}---Picture No.0"});
    EXPECT_EQ(state.pictureCount, 1);
    // The record size comes from the list (0x3FC00), while the running address moves by the bin's
    // real 16 bytes.
    EXPECT_EQ(state.runningAddress, 0x3010);
}

TEST(BinPlacementStepsTest, LineEndsBlankLinesAndHeadingsDoNotChangeRecords) {
    TempFolder dir;
    dir.Write("Picture-a.bin", std::string(30, 'a'));
    dir.Write("Picture-a-Addr.txt", "//0\r\n{1,2,0x0,0xA},//x\r\n\r\n{3,4,0xA,0x14},//y\r\n");
    dir.Write("Picture-b.bin", std::string(30, 'a'));
    // The same two entries with LF ends and no heading or blank line; the heads must match byte
    // for byte.
    dir.Write("Picture-b-Addr.txt", "{1,2,0x0,0xA},//x\n{3,4,0xA,0x14},//y");
    std::vector<std::vector<uint8_t>> heads;
    for (const char* name : {"Picture-a.bin", "Picture-b.bin"}) {
        ImageHead head;
        PlacementState state;
        MessageList messages;
        ASSERT_EQ(PlaceAllBins({dir.Path(), {name}}, head, state, messages), kPlaceDone);
        heads.emplace_back(head.Bytes().begin(), head.Bytes().end());
    }
    EXPECT_EQ(heads[0], heads[1]);
}

TEST(BinPlacementStepsTest, GifAndDigitSetTableRules) {
    TempFolder dir;
    WritePictureLikeBin(dir, "Picture-a.bin", std::vector(10, MakeBlock(1, 1, 1, 0, "p")));
    // Heading and three frames: range (n, n + 2) from the frames' picture numbers.
    WritePictureLikeBin(dir, "Gif-a.bin", std::vector(3, MakeBlock(1, 1, 1, 0, "g")), true);
    // A digit set whose first two entries get the numbers 15 and 16: (15, 26).
    WritePictureLikeBin(dir, "Number-a.bin", std::vector(12, MakeBlock(1, 1, 1, 0, "n")));
    // A GIF list whose line 1 and last line are no entries keeps the zeros.
    dir.Write("Gif-b.bin", "x");
    dir.Write("Gif-b-Addr.txt", "{1,1,0x0,0x1},//a\r\n//1\r\n{1,1,0x0,0x1},//b\r\n//end\r\n");
    ImageHead head;
    PlacementState state;
    MessageList messages;
    ASSERT_EQ(PlaceAllBins({dir.Path(), {"Number-a.bin", "Gif-b.bin", "Gif-a.bin", "Picture-a.bin"}}, head, state,
                           messages),
              kPlaceDone);
    EXPECT_EQ(state.gifRanges.count, 2);
    EXPECT_EQ(state.gifRanges.entries[0].first, 0);
    EXPECT_EQ(state.gifRanges.entries[0].last, 0);
    EXPECT_EQ(state.gifRanges.entries[1].first, 12);
    EXPECT_EQ(state.gifRanges.entries[1].last, 14);
    EXPECT_EQ(state.digitSets.count, 1);
    EXPECT_EQ(state.digitSets.entries[0].first, 15);
    EXPECT_EQ(state.digitSets.entries[0].last, 26);
    // A step run again without a reset finds its table full: no entry past the sixteenth.
    state.gifRanges.count = 16;
    state.gifRanges.entries[15] = {1, 2};
    // Gif-a is still placed and moves the address, but its range is not written.
    ASSERT_EQ(PlaceGifBins({dir.Path(), {"Gif-a.bin"}}, head, state, messages), kPlaceDone);
    EXPECT_EQ(state.gifRanges.count, 16);
    EXPECT_EQ(state.gifRanges.entries[15].first, 1);
    EXPECT_EQ(state.gifRanges.entries[15].last, 2);
    // The run resets the tables.
    state.gifRanges.entries[5] = {7, 7};
    ASSERT_EQ(PlaceAllBins({dir.Path(), {"Picture-a.bin"}}, head, state, messages), kPlaceDone);
    EXPECT_EQ(state.gifRanges.count, 0);
    EXPECT_EQ(state.gifRanges.entries[5].first, 0);
}

TEST(BinPlacementStepsTest, CombinedBinUnderAPictureKindWordIsPlacedWithoutRecords) {
    TempFolder dir;
    // 8492 is 0x212C, so the Cursor bin lands at 0x3000 + 0x212C = 0x512C.
    dir.Write("Picture-combined.bin", std::string(8492, 'c'));
    dir.Write("Picture-combined-Addr.txt",
              "{0x00000000, 0x00001000}, //C:\\bins\\Cafe,1.bin\r\n{0x00002000, 0x0000012C}, //D:\\b.bin\r\n");
    dir.Write("Cursor-a.bin", std::string(256, 'k'));
    ImageHead head;
    PlacementState state;
    MessageList messages;
    ASSERT_EQ(PlaceAllBins({dir.Path(), {"Picture-combined.bin", "Cursor-a.bin"}}, head, state, messages),
              kPlaceDone);
    // The two-field entries are skipped, so the combined bin makes no picture record and no line.
    EXPECT_EQ(state.pictureCount, 0);
    EXPECT_EQ(state.imageAddressLines, std::vector<std::string>{"{0x0000512C,0x00000100},//Cursor-a.bin"});
}

TEST(BinPlacementStepsTest, MalformedEntryRaisesTheConversionError) {
    TempFolder dir;
    dir.Write("Picture-a.bin", "abc");
    // A size without 0x is malformed for the entry parser, and its error passes out of
    // PlaceAllBins.
    dir.Write("Picture-a-Addr.txt", "{480, 272, 0x0, 12AB},//a\r\n");
    ImageHead head;
    PlacementState state;
    MessageList messages;
    EXPECT_THROW(PlaceAllBins({dir.Path(), {"Picture-a.bin"}}, head, state, messages), platform::EConvertError);
}

}  // namespace
}  // namespace korvix::flashimage
