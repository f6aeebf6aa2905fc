/*
 * Checks each limit the placement enforces: the picture record capacity of both head sizes, the
 * sound and cursor table sizes, the sixteen-entry GIF and digit-set tables, and the 4 GiB address
 * space. Each case builds bins in a temporary folder and runs the whole placement through Place.
 */
#include "korvix/flashimage/bin_placement.h"

#include "korvix/flashimage/placement_fixture.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvix::flashimage {
namespace {

using testing::Block;
using testing::MakeBlock;
using testing::TempFolder;
using testing::WritePictureLikeBin;

struct PlacedRun {
    ImageHead head;
    PlacementState state;
    MessageList messages;
    // -99 is no result code, so a case whose placement never ran shows up.
    int result = -99;
};

// Resets the head to the wanted size first, as PlaceAllBins expects a head already sized.
PlacedRun Place(const BinSet& bins, size_t headSize = kHeadSizeNor) {
    PlacedRun run;
    run.head.Reset(headSize);
    run.result = PlaceAllBins(bins, run.head, run.state, run.messages);
    return run;
}

// Head fields are big-endian; this reads four bytes at an offset as one 32-bit value.
uint32_t Be32(const ImageHead& head, size_t at) {
    return uint32_t{head.At(at)} << 24 | uint32_t{head.At(at + 1)} << 16 | uint32_t{head.At(at + 2)} << 8 |
           head.At(at + 3);
}

// Each block is one byte, so picture i lies at offset i of its bin and consecutive records differ
// by one address.
std::vector<Block> TinyBlocks(int count) {
    std::vector<Block> blocks;
    for (int i = 0; i < count; ++i) {
        blocks.push_back(MakeBlock(1, 1, 1, static_cast<uint8_t>(i), "p"));
    }
    return blocks;
}

TEST(BinPlacementLimitsTest, PictureRecordsUpToWhatTheHeadHolds) {
    struct Case {
        size_t headSize;
        int pictures;
        int result;
        const char* message;
    };
    // Each capacity is tried exactly and one past it.
    const Case kCases[] = {
        {kHeadSizeNor, 341, kPlaceDone, nullptr},
        {kHeadSizeNor, 342, kPlaceOverLimit,
         "Too many pictures: the image head holds 341 (\"NandFlash Bin\" holds 8874)."},
        {kHeadSizeNand, 8874, kPlaceDone, nullptr},
        {kHeadSizeNand, 8875, kPlaceOverLimit, "Too many pictures: the image head holds 8874."},
    };
    for (const Case& c : kCases) {
        TempFolder dir;
        // Split over a Picture and a Gif bin, so the count runs on across kinds.
        WritePictureLikeBin(dir, "Picture-a.bin", TinyBlocks(300));
        WritePictureLikeBin(dir, "Gif-b.bin", TinyBlocks(c.pictures - 300), true);
        const PlacedRun run = Place({dir.Path(), {"Picture-a.bin", "Gif-b.bin"}}, c.headSize);
        EXPECT_EQ(run.result, c.result) << c.pictures;
        if (c.message == nullptr) {
            EXPECT_TRUE(run.messages.empty());
            EXPECT_EQ(run.state.pictureCount, c.pictures);
            // The last record points at the last byte of the Gif bin.
            const size_t last = PictureRecordOffset(c.pictures - 1);
            // Worked: 341 one-byte pictures in a row start at the head size, so the last address
            // is headSize + 340 and its size field is 1.
            EXPECT_EQ(Be32(run.head, last + 4), c.headSize + c.pictures - 1);
            EXPECT_EQ(Be32(run.head, last + 8), 1u);
        } else {
            EXPECT_EQ(run.messages, MessageList{c.message});
        }
    }
}

TEST(BinPlacementLimitsTest, SoundAndCursorTablesAreCheckedBeforeTheyAreWritten) {
    struct Case {
        const char* kind;
        int filled;
        int empty;
        int result;
    };
    // The empty bins push the total past the capacity, showing that only bins with bytes count
    // against the table.
    const Case kCases[] = {
        {"Wav", 14, 3, kPlaceDone}, {"Wav", 15, 0, kPlaceOverLimit},
        {"Cursor", 16, 2, kPlaceDone}, {"Cursor", 17, 0, kPlaceOverLimit},
    };
    for (const Case& c : kCases) {
        TempFolder dir;
        BinSet bins{dir.Path(), {}};
        for (int i = 0; i < c.filled + c.empty; ++i) {
            const std::string name = std::string(c.kind) + "-" + std::to_string(100 + i) + ".bin";
            dir.Write(name, i < c.empty ? "" : "abcd");  // bins of 0 bytes take no entry
            bins.names.push_back(name);
        }
        const PlacedRun run = Place(bins);
        EXPECT_EQ(run.result, c.result) << c.kind << c.filled;
        const bool wav = std::string(c.kind) == "Wav";
        // Offsets of the sound and cursor tables in the head.
        const size_t table = wav ? 0x1700 : 0x1780;
        if (c.result == kPlaceDone) {
            EXPECT_TRUE(run.messages.empty());
            EXPECT_EQ(run.state.imageAddressLines.size(), static_cast<size_t>(c.filled));
            // Sound entries are 9 bytes with the size at +5, cursor entries 8 bytes with the size
            // at +4; the last filled entry holds the 4-byte size of "abcd".
            const size_t lastEntry = table + (wav ? 9 : 8) * (c.filled - 1);
            EXPECT_EQ(Be32(run.head, lastEntry + (wav ? 5 : 4)), 4u);
        } else {
            EXPECT_EQ(run.messages, MessageList{wav ? "Too many Wav bins: the sound table holds 14."
                                                    : "Too many Cursor bins: the cursor table holds 16."});
            // The head starts filled with 0xFF, so an unchanged first byte shows the refusal came
            // before any write.
            EXPECT_EQ(run.head.At(table), 0xFF);  // nothing of the table was written
            EXPECT_TRUE(run.state.imageAddressLines.empty());
        }
    }
}

TEST(BinPlacementLimitsTest, SixteenthGifOrNumberBinAndThoseAfterIt) {
    for (const char* kind : {"Gif", "Number"}) {
        for (int count : {16, 17}) {
            TempFolder dir;
            BinSet bins{dir.Path(), {}};
            for (int i = 0; i < count; ++i) {
                const std::string name = std::string(kind) + "-" + std::to_string(10 + i) + ".bin";
                // Two 10-byte pictures per bin: 20 bytes and two records each.
                WritePictureLikeBin(dir, name, {MakeBlock(2, 2, 10, 1, "x"), MakeBlock(2, 2, 10, 2, "y")});
                bins.names.push_back(name);
            }
            dir.Write("Font_C1_16.bin", "f");
            bins.names.push_back("Font_C1_16.bin");
            const PlacedRun run = Place(bins);
            EXPECT_EQ(run.result, kPlaceDone);
            // The message appears already with exactly 16 bins, because the sixteenth fills the
            // table.
            EXPECT_EQ(run.messages, MessageList{"Gif number is over than 10"}) << kind << count;
            EXPECT_EQ(run.state.pictureCount, 32) << "records of the first 16 bins only";
            const auto& table = std::string(kind) == "Gif" ? run.state.gifRanges : run.state.digitSets;
            EXPECT_EQ(table.count, 16);
            // The font bin lies behind every Gif or Number bin, the passed-over one included.
            EXPECT_EQ(Be32(run.head, 0x1600 + 9 + 1), 0x3000u + 20u * count) << kind << count;
        }
    }
}

TEST(BinPlacementLimitsTest, AddressesBeyond32BitsAreRefused) {
    TempFolder dir;
    auto sparse = [&](const std::string& name, off_t size) {
        const int fd = ::open((dir.Path() + name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    };
    // 0x3000 + 0xFFFFD000 ends exactly at 2^32 and is accepted; the 2^32-byte bin ends past it and
    // is refused.
    sparse("Wav-fits.bin", (off_t{1} << 32) - 0x3000);
    sparse("Wav-big.bin", off_t{1} << 32);
    PlacedRun fits = Place({dir.Path(), {"Wav-fits.bin"}});
    EXPECT_EQ(fits.result, kPlaceDone);
    // Size field of the first sound entry.
    EXPECT_EQ(Be32(fits.head, 0x1700 + 5), 0xFFFFD000u);
    PlacedRun big = Place({dir.Path(), {"Wav-big.bin"}});
    EXPECT_EQ(big.result, kPlaceOverLimit);
    EXPECT_EQ(big.messages,
              MessageList{"The bins are too large for the flash image: its addresses end at 4 GB."});
    EXPECT_EQ(big.head.At(0x1700), 0xFF);
}

}  // namespace
}  // namespace korvix::flashimage
