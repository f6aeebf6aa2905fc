/*
 * Tests the picture converter's batch run against a fake window host and fake or real decoders,
 * checking the bytes it writes to the bin, the address lines in the memo and address list, the
 * messages, the timer starts and the list selection. Each fixture builds a FakeHost, a decoder and
 * one PictureConverter that share the host's settings and entries. AllConvert or SingleConvert
 * starts a batch, each Tick converts one picture, and RunBatch keeps ticking while the host's
 * timer is armed. Callbacks on the host's message pump let tests act while a block is being
 * converted.
 */
#include "korvix/picture/batch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>

#include "korvix/picture/fake_batch_host.h"
#include "korvix/picture/picture_fixtures.h"
#include "korvix/picture/picture_list.h"
#include "korvix/picture/rotation.h"

namespace korvix::picture {
namespace {

using testing::ReadBytes;
using testing::TempFolder;

// The window as the converter sees it, recording what it is told.
class FakeHost : public testing::FakeBatchHost<ConverterHost> {
public:
    // Returned by value on each Settings call, so a test that changes it between ticks changes
    // what the next picture is converted with.
    PictureSettings settings;

    PictureSettings Settings() override { return settings; }
    // Uses at(), so an out-of-range index throws instead of writing past the list.
    void ExchangeEntries(int a, int b) override { std::swap(entries.at(size_t(a)), entries.at(size_t(b))); }
    // Joins the memo lines with a newline between each pair and none at the end, e.g. {"x", "y"}
    // gives "x\ny".
    std::string MemoText() override {
        std::string text;
        for (size_t i = 0; i < memo.size(); ++i) {
            text += (i ? "\n" : "") + memo[i];
        }
        return text;
    }
    // Every start in these tests must propose the name "Picture-" with the bin filter, and the
    // answer comes from the base fake.
    std::optional<std::string> AskOutputFile(const std::string& proposed, const std::string& filter) override {
        EXPECT_EQ(proposed, "Picture-");
        EXPECT_EQ(filter, "*.bin");
        return FakeBatchHost::AskOutputFile(proposed, filter);
    }
};

// Pictures by path; a path missing from the map does not decode.
struct FakeBmps {
    std::map<std::string, Bitmap> pictures;
    // Copies the stored bitmap on a hit; a path absent from the map fails with the text "corrupt",
    // which is what the error box shows when the first picture cannot be read.
    DecodeResult operator()(const std::string& path, Bitmap& out) const {
        auto it = pictures.find(path);
        if (it == pictures.end()) {
            return DecodeResult::Fail("corrupt");
        }
        out = it->second;
        return {};
    }
};

constexpr Colour kRed = MakeColour(255, 0, 0);
constexpr Colour kGreen = MakeColour(0, 255, 0);
constexpr Colour kBlue = MakeColour(0, 0, 255);
constexpr Colour kWhite = MakeColour(255, 255, 255);

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The converter derives both outputs from this answer: "out.bin" for the blocks and
        // "out-Addr.txt" for the address list.
        host.outputAnswer = temp.File("out");
        // a is 2 x 1 (red, green), b is 1 x 2 blue and c is 1 x 1 white, so their R5G6B5 blocks
        // take 4, 4 and 2 bytes.
        Bitmap a(2, 1);
        a.Set(0, 0, kRed);
        a.Set(1, 0, kGreen);
        bmps.pictures["/p/a.bmp"] = a;
        bmps.pictures["/p/b.bmp"] = Bitmap(1, 2, kBlue);
        bmps.pictures["/p/c.bmp"] = Bitmap(1, 1, kWhite);
        host.entries = {"/p/a.bmp", "/p/b.bmp", "/p/c.bmp"};
        // Row 0 is current before any start, so batches begin with a.bmp.
        host.selected = 0;
    }
    // Runs ticks while the batch timer is armed.
    void RunBatch() {
        // The guard ends a batch that never disarms its timer after 100 ticks rather than hanging
        // the test.
        for (int guard = 0; host.timerActive && guard < 100; ++guard) {
            converter.Tick();
        }
    }
    std::string Bin() const {
        const auto bytes = ReadBytes(temp.File("out.bin"));
        return std::string(bytes.begin(), bytes.end());
    }

    TempFolder temp;
    FakeHost host;
    FakeBmps bmps;
    // The lambda reads bmps at call time, so tests that erase pictures after construction change
    // what the converter decodes.
    PictureConverter converter{host, [this](const std::string& p, Bitmap& o) { return bmps(p, o); }};
};

TEST_F(BatchTest, AllConvertWritesEveryBlockAndTheAddressList) {
    // Starting shows the wait message and arms the timer for 500 ms, but converts nothing until
    // the first tick.
    converter.AllConvert();
    EXPECT_EQ(host.messages, std::vector<std::string>{"Start to convert, please wait..."});
    EXPECT_EQ(converter.GetState(), PictureConverter::State::Waiting);
    EXPECT_EQ(host.timerStarts, std::vector<int>{500});
    RunBatch();

    // One start per picture: 500 ms before the first, then 50 ms before each of the other two.
    EXPECT_EQ(host.timerStarts, (std::vector<int>{500, 50, 50}));
    EXPECT_EQ(converter.GetState(), PictureConverter::State::Idle);
    // R5G6B5, low byte first: red F800, green 07E0, blue 001F, white FFFF.
    EXPECT_EQ(Bin(), std::string("\x00\xF8\xE0\x07\x1F\x00\x1F\x00\xFF\xFF", 10));
    // Each line holds width, height, the block's offset in the bin and its byte count, then "//"
    // and the path: b starts at 4, c at 4 + 4 = 8 with 1 x 1 x 2 = 2 bytes.
    const std::vector<std::string> lines = {
        "{2, 1, 0x00000000, 0x00000004},///p/a.bmp",
        "{1, 2, 0x00000004, 0x00000004},///p/b.bmp",
        "{1, 1, 0x00000008, 0x00000002},///p/c.bmp",
    };
    EXPECT_EQ(host.memo, lines);
    const auto list = ReadBytes(temp.File("out-Addr.txt"));
    // The address list holds the same lines as the memo, each ended by CR LF.
    EXPECT_EQ(std::string(list.begin(), list.end()), lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n");
    EXPECT_EQ(host.messages.back(), "Convert ok");
    // The selection follows the batch, so it ends on the last entry.
    EXPECT_EQ(host.selected, 2);
    EXPECT_EQ(converter.CurrentPath(), "/p/c.bmp");
    EXPECT_EQ(host.progress, 100);
}

TEST_F(BatchTest, SettingsChangedBetweenPicturesApplyToTheNextPicture) {
    converter.AllConvert();
    // The first tick converts a.bmp only; the settings changed after it must apply from b.bmp on.
    converter.Tick();
    host.settings.formatItemIndex = 1;  // R8G8B8 from the second picture on
    host.settings.scan.channelOrder = ChannelOrder::BGR;  // blue stored red, green, blue: 00 00 FF
    RunBatch();
    // a keeps 4 bytes of R5G6B5, b's two pixels become 3 bytes each and c 3 bytes, 4 + 6 + 3 = 13.
    EXPECT_EQ(Bin(), std::string("\x00\xF8\xE0\x07" "\x00\x00\xFF\x00\x00\xFF" "\xFF\xFF\xFF", 13));
}

TEST_F(BatchTest, ACorruptPictureStopsTheBatchWithoutAddressList) {
    // Without b in the map, the second tick fails after a's block is already written.
    bmps.pictures.erase("/p/b.bmp");
    converter.AllConvert();
    RunBatch();
    EXPECT_EQ(host.memo, (std::vector<std::string>{"{2, 1, 0x00000000, 0x00000004},///p/a.bmp",
                                                   "Fail to convert /p/b.bmp"}));
    EXPECT_EQ(Bin(), std::string("\x00\xF8\xE0\x07", 4));
    EXPECT_FALSE(std::filesystem::exists(temp.File("out-Addr.txt")));
    // No "Convert ok" follows a failure, so the start message is still the last one.
    EXPECT_EQ(host.messages.back(), "Start to convert, please wait...");
    EXPECT_FALSE(host.timerActive);
    EXPECT_EQ(converter.GetState(), PictureConverter::State::Idle);
}

TEST_F(BatchTest, AJpegWithACutScanFailsToOpenAndStopsTheBatch) {
    // a.jpg is a good 16 x 16 JPEG; b.jpg is the same picture with its first scan cut.
    const auto jpeg = testing::EncodeJpeg(16, 16, 3, testing::NoiseBytes(16 * 16 * 3, 3), 90);
    testing::WriteBytes(temp.File("a.jpg"), jpeg);
    testing::WriteBytes(temp.File("b.jpg"), testing::CutFirstScan(jpeg));
    // Opening b.jpg lists the folder, so both JPEGs become entries although b itself fails to
    // open.
    converter.InputPicture(temp.File("b.jpg"));
    EXPECT_EQ(host.messages, std::vector<std::string>{"Fail to Open the file"});
    converter.AllConvert();
    RunBatch();
    ASSERT_EQ(host.memo.size(), 2u);
    EXPECT_EQ(host.memo[1], "Fail to convert " + temp.File("b.jpg"));
    // Only a's block reaches the bin: 16 x 16 pixels at 2 bytes each is 512 bytes.
    EXPECT_EQ(Bin().size(), 16u * 16u * 2u);
}

TEST_F(BatchTest, AFailedBlockWriteStopsTheBatch) {
    // The bin cannot be created in a folder that does not exist, so the very first block fails.
    host.outputAnswer = temp.File("missing-folder/out");
    converter.AllConvert();
    RunBatch();
    EXPECT_EQ(host.memo, std::vector<std::string>{"Fail to convert /p/a.bmp"});
    EXPECT_EQ(host.messages, (std::vector<std::string>{"Start to convert, please wait...",
                                                       "The file might not be accessibl."}));
    // No 50 ms start follows, so the failed write ends the batch at once.
    EXPECT_EQ(host.timerStarts, std::vector<int>{500});
}

TEST_F(BatchTest, ABlockThatWouldPassFourGbEndsTheBatch) {
    converter.AllConvert();
    // One tick writes a's 4 bytes, so the bin exists before it is grown.
    converter.Tick();
    // The bin made sparse up to 3 bytes below 4 GB: b's 4 bytes would end past 0xFFFFFFFF.
    const int64_t size = (int64_t{1} << 32) - 3;
    // POSIX truncate extends the file to 2^32 - 3 bytes; b's block would then end at 2^32 + 1,
    // past the 32-bit offset range.
    ASSERT_EQ(::truncate(temp.File("out.bin").c_str(), size), 0);
    RunBatch();
    EXPECT_EQ(host.memo, (std::vector<std::string>{"{2, 1, 0x00000000, 0x00000004},///p/a.bmp",
                                                   "Fail to convert /p/b.bmp"}));
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{"Start to convert, please wait...", "The bin would pass 4 GB."}));
    // The size is unchanged, so nothing of b's block was appended.
    EXPECT_EQ(std::filesystem::file_size(temp.File("out.bin")), uint64_t(size));
    EXPECT_FALSE(std::filesystem::exists(temp.File("out-Addr.txt")));
    EXPECT_FALSE(converter.BatchRunning());
}

TEST_F(BatchTest, AnOldListThatCannotBeRemovedLeavesBothFilesAsTheyWere) {
    // Each blocked case gives an output name whose old address list cannot be removed; the batch
    // must fail on the first picture and leave both files untouched.
    for (const testing::BlockedList& blocked : testing::MakeBlockedLists(temp)) {
        SCOPED_TRACE(blocked.why);
        host.outputAnswer = blocked.typed;
        // Cleared so the expectations hold for each case on its own.
        host.messages.clear();
        converter.AllConvert();
        RunBatch();
        EXPECT_EQ(host.memo, std::vector<std::string>{"Fail to convert /p/a.bmp"});
        EXPECT_EQ(host.messages, (std::vector<std::string>{"Start to convert, please wait...",
                                                           "The file might not be accessibl."}));
        EXPECT_TRUE(testing::LeftAsTheyWere(blocked));
    }
}

TEST_F(BatchTest, AnUnreadableFirstPictureShowsTheErrorBoxAndStartsNothing) {
    bmps.pictures.erase("/p/a.bmp");
    converter.AllConvert();
    // The decoder's own error text reaches the error box, and no timer is armed.
    EXPECT_EQ(host.errorBoxes, std::vector<std::string>{"corrupt"});
    EXPECT_TRUE(host.timerStarts.empty());
    EXPECT_FALSE(converter.BatchRunning());
}

TEST_F(BatchTest, StartsAreRefusedUntilTheBatchEnds) {
    converter.AllConvert();
    // While the batch waits for its first tick, neither start asks for an output file again.
    converter.SingleConvert();
    converter.AllConvert();
    EXPECT_EQ(host.dialogs, 1);
    EXPECT_EQ(host.timerStarts, std::vector<int>{500});
    converter.Tick();
    // Between pictures a start is refused as well.
    converter.AllConvert();  // waiting between pictures
    EXPECT_EQ(host.dialogs, 1);
    RunBatch();
    EXPECT_EQ(host.memo.size(), 3u);
    // Once the batch is idle, a start opens the dialog again.
    converter.SingleConvert();  // idle again
    EXPECT_EQ(host.dialogs, 2);
}

TEST_F(BatchTest, ClicksDuringABlockAreIgnoredAndTheBlockStaysWhole) {
    int pumps = 0;
    // Runs whenever the converter pumps messages during a block; every action tried here must be
    // ignored.
    host.onPump = [&] {
        ++pumps;
        EXPECT_TRUE(converter.Converting());
        converter.AllConvert();
        converter.SingleConvert();
        // If the click got through it would show row 1, and the move would exchange rows 0 and 1.
        host.selected = 1;  // what a list click would leave if it got through
        converter.ListClick();
        host.selected = 0;
        converter.MoveDown();
        converter.InputPicture(temp.File("x.bmp"));
    };
    converter.AllConvert();
    converter.Tick();
    EXPECT_GT(pumps, 0);
    EXPECT_EQ(host.dialogs, 1);
    // MoveDown was ignored, so the list order is unchanged.
    EXPECT_EQ(host.entries[0], "/p/a.bmp");
    EXPECT_EQ(host.memo, std::vector<std::string>{"{2, 1, 0x00000000, 0x00000004},///p/a.bmp"});
}

TEST_F(BatchTest, StopDuringABlockAbandonsItUnwritten) {
    // StopBatch must accept the stop while a block is in progress.
    host.onPump = [&] { EXPECT_TRUE(converter.StopBatch()); };
    converter.AllConvert();
    converter.Tick();
    EXPECT_TRUE(host.memo.empty());
    // The abandoned block is not written, so the bin is never created.
    EXPECT_FALSE(std::filesystem::exists(temp.File("out.bin")));
    EXPECT_FALSE(host.timerActive);
    EXPECT_FALSE(converter.BatchRunning());
}

TEST_F(BatchTest, SingleConvertTakesThePreviewAndTheSelectedEntry) {
    // Shows a.bmp (2 x 1) as the preview.
    converter.ListClick();  // shows a.bmp
    host.selected = 2;      // selection moved by code, preview unchanged
    converter.SingleConvert();
    RunBatch();
    // The block comes from the shown preview, so its size is a's 2 x 1, while the line names the
    // selected entry, c.bmp.
    EXPECT_EQ(host.memo, std::vector<std::string>{"{2, 1, 0x00000000, 0x00000004},///p/c.bmp"});
    EXPECT_EQ(host.messages.back(), "Convert ok");
}

TEST_F(BatchTest, NothingStartsWithoutPicturesOrOutput) {
    // A cancelled dialog starts nothing and shows no message; an empty name shows "Error file's
    // name".
    host.outputAnswer.reset();
    converter.AllConvert();
    host.outputAnswer = "";
    converter.SingleConvert();
    EXPECT_EQ(host.messages, std::vector<std::string>{"Error file's name"});
    host.entries.clear();
    converter.AllConvert();
    converter.SingleConvert();
    EXPECT_EQ(host.messages.back(), "Please input picture!");
    // Only the two starts with entries asked for a file; with an empty list the message comes
    // first.
    EXPECT_EQ(host.dialogs, 2);
    EXPECT_TRUE(host.timerStarts.empty());
}

TEST_F(BatchTest, MovesExchangeNeighboursOnlyInsideTheList) {
    struct Case {
        std::vector<std::string> entries;
        int selected;
        bool up;
        std::vector<std::string> expected;
        int expectedSelection;
    };
    // A move exchanges the selected row with its neighbour and the selection moves with it; at
    // either end, with one entry or with no selection (-1), nothing changes.
    const Case kCases[] = {
        {{"a", "b", "c"}, 1, true, {"b", "a", "c"}, 0},
        {{"a", "b", "c"}, 1, false, {"a", "c", "b"}, 2},
        {{"a", "b", "c"}, 0, true, {"a", "b", "c"}, 0},
        {{"a", "b", "c"}, 2, false, {"a", "b", "c"}, 2},
        {{"a"}, 0, false, {"a"}, 0},
        {{"a", "b"}, -1, false, {"a", "b"}, -1},
    };
    for (const Case& c : kCases) {
        host.entries = c.entries;
        host.selected = c.selected;
        c.up ? converter.MoveUp() : converter.MoveDown();
        EXPECT_EQ(host.entries, c.expected);
        EXPECT_EQ(host.selected, c.expectedSelection);
    }
    // Moves only reorder entries and never show a preview.
    EXPECT_EQ(host.shownPreviews, 0);
}

TEST_F(BatchTest, InputPictureListsSelectsAndShows) {
    testing::WriteBytes(temp.File("b.bmp"), {1});
    testing::WriteBytes(temp.File("a.bmp"), {1});
    testing::WriteBytes(temp.File("c.gif"), {1});
    bmps.pictures[temp.File("b.bmp")] = Bitmap(3, 2);
    host.settings.rotationIndex = 1;
    // Opening a picture lists the folder's pictures in sorted order, leaves out the GIF and
    // selects the opened one.
    converter.InputPicture(temp.File("b.bmp"));
    EXPECT_EQ(host.entries, (std::vector<std::string>{temp.File("a.bmp"), temp.File("b.bmp")}));
    EXPECT_EQ(host.selected, 1);
    // Rotation index 1 turns the 3 x 2 picture, so the preview is 2 wide.
    EXPECT_EQ(converter.Preview().width, 2);  // turned by the rotation choice
    EXPECT_EQ(host.progress, 0);

    // A GIF gets kind 0 and is not listed; the previous preview stays, so only one preview was
    // shown.
    converter.InputPicture(temp.File("c.gif"));  // not listed, kind 0: the preview stays
    EXPECT_EQ(host.selected, 0);
    EXPECT_EQ(converter.CurrentKind(), 0);
    EXPECT_EQ(host.shownPreviews, 1);

    // An opened file that cannot be decoded still becomes the current path and kind.
    converter.InputPicture(temp.File("a.bmp"));  // no decoder answer for it
    EXPECT_EQ(host.messages.back(), "Fail to Open the file");
    EXPECT_EQ(converter.CurrentPath(), temp.File("a.bmp"));
    EXPECT_EQ(converter.CurrentKind(), kKindBmp);
}

// What a picture gives when shown and converted on its own, with nothing kept from before.
Bitmap FreshPreview(const std::string& path, const PictureSettings& settings) {
    Bitmap preview;
    const DecodeResult r = PictureKind(path) == kKindPng ? LoadPngPicture(path, settings.formatItemIndex,
                                                                          settings.alphaThreshold, preview)
                                                         : LoadJpegPicture(path, preview);
    EXPECT_TRUE(r.ok) << path << ": " << r.error;
    RotateBitmap(preview, settings.rotationIndex);
    return preview;
}

// Sizes the block from the chosen format, the rotated preview's size and row padding; A4R4G4B4 is
// converted straight from the file, every other format from the preview.
std::string FreshBlock(const std::string& path, const PictureSettings& settings) {
    const Bitmap preview = FreshPreview(path, settings);
    const PixelFormat format = FormatChoice(PictureKind(path), settings.argbPng, settings.formatItemIndex);
    std::vector<uint8_t> block(
        size_t(BlockSize(format, preview.width, preview.height, settings.scan.rowPadding)));
    if (format == PixelFormat::A4R4G4B4) {
        ConvertArgb4444(path, settings.alphaThreshold, settings.rotationIndex, settings.scan, block);
    } else {
        ConvertBitmap(format, preview, settings.scan, block);
    }
    return std::string(block.begin(), block.end());
}

// Pictures of falling sizes and every kind (the two larger PNGs large enough for the one-piece
// road), converted by one converter through several batches,
// with previews shown by clicks between pictures and a failure at the end of each list: every
// block and every preview equals what the picture gives on its own, so nothing of an earlier
// picture ever reaches them.
TEST_F(BatchTest, NothingOfAnEarlierPictureReachesABlockOrAPreview) {
    // The same noise bytes, widened to 16-bit samples, feed both the 8-bit and the 16-bit PNG.
    std::vector<uint16_t> rgba = [] {
        const auto noise = testing::NoiseBytes(97 * 71 * 4, 11);
        return std::vector<uint16_t>(noise.begin(), noise.end());
    }();
    const auto noise = testing::NoiseBytes(97 * 71 * 3, 12);
    testing::WriteBytes(temp.File("a.png"), testing::EncodePng({97, 71, 6, 8, rgba}));
    testing::WriteBytes(temp.File("b.jpg"), testing::EncodeJpeg(90, 60, 3, noise, 90));
    testing::WriteBytes(temp.File("c.png"),
                        testing::EncodePng({80, 70, 2, 8, {noise.begin(), noise.begin() + 80 * 70 * 3}}));
    testing::WriteBytes(temp.File("d.png"),
                        testing::EncodePng({9, 5, 4, 16, {rgba.begin(), rgba.begin() + 9 * 5 * 2}}));
    testing::WriteBytes(temp.File("e.jpg"), testing::EncodeJpeg(7, 3, 1, noise, 90));
    const auto damaged = testing::EncodePng({40, 40, 6, 8, {rgba.begin(), rgba.begin() + 40 * 40 * 4}});
    // Cutting the last 200 bytes makes f.png fail, so each batch ends with a failure.
    testing::WriteBytes(temp.File("f.png"), {damaged.begin(), damaged.end() - 200});
    struct Case {
        const char* name;
        int formatItemIndex;
        bool argbPng;
        int rotationIndex;
        ScanOptions scan;
    };
    const Case cases[] = {
        {"R5G6B5", 0, false, kRotate0, {}},
        {"R8G8B8 turned right, mirrored", 1, false, kRotateRight90, {ChannelOrder::BGR, true, false, false}},
        {"A4R4G4B4 turned left, padded", 0, true, kRotateLeft90, {ChannelOrder::RGB, false, true, true}},
        {"Black_White padded", 2, false, kRotate0, {ChannelOrder::RGB, false, false, true}},
    };
    // One folder listing serves all cases; the six files are the entries for every batch.
    host.settings.alphaThreshold = "100";
    converter.InputPicture(temp.File("a.png"));
    ASSERT_EQ(host.entries.size(), 6u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.settings.formatItemIndex = c.formatItemIndex;
        host.settings.argbPng = c.argbPng;
        host.settings.rotationIndex = c.rotationIndex;
        host.settings.scan = c.scan;
        // Removed so each case's bin holds only that case's blocks.
        std::filesystem::remove(temp.File("out.bin"));
        converter.AllConvert();
        std::string expected;
        for (int tick = 0; host.timerActive && tick < 20; ++tick) {
            // At tick 3 row 0 is clicked, so the tick that would take d.png converts the clicked
            // a.png instead.
            if (tick == 3) {
                host.selected = 0;  // a click between pictures: the next tick converts what it shows
                converter.ListClick();
            }
            // Before each tick, the shown preview must equal a fresh decode of the picture that
            // tick converts.
            ASSERT_TRUE(host.lastPreview.pixels ==
                        FreshPreview(converter.CurrentPath(), host.settings).pixels)
                << converter.CurrentPath();
            // The expected bin is built tick by tick from fresh blocks, so any carry-over from an
            // earlier picture shows as a mismatch.
            expected += FreshBlock(converter.CurrentPath(), host.settings);
            converter.Tick();
        }
        EXPECT_EQ(host.memo.back(), "Fail to convert " + temp.File("f.png"));
        // The memo is cleared at each start, so six lines belong to this case alone.
        EXPECT_EQ(host.memo.size(), 6u);  // a, b, c, a again, e, and the failure
        EXPECT_TRUE(Bin() == expected);
        host.selected = 3;  // after the failure, a small picture shown by a click
        converter.ListClick();
        // The small d.png shown after the large pictures must hold only its own pixels.
        EXPECT_TRUE(host.lastPreview.pixels == FreshPreview(temp.File("d.png"), host.settings).pixels);
    }
}

// A 2 x 1 bit-field BMP: white (every mask bit set, alpha's too), then red (the red mask's bits).
struct BitFieldFixture {
    const char* name;
    int infoSize;
    int bitCount;
    int compression;
    std::vector<uint32_t> masks;  // red, green, blue (alpha) as the pixels hold them
};

// Batches of bit-field BMPs through the real BMP decoder.
class BitFieldBmpBatch : public ::testing::Test {
protected:
    void SetUp() override { host.outputAnswer = temp.File("out"); }
    // Writes a 2 x 1 BMP whose first pixel has every mask bit set and whose second has only the
    // red mask's bits; an uncompressed file gets no masks written.
    std::string Write(const BitFieldFixture& f) {
        uint32_t white = 0;
        for (uint32_t m : f.masks) {
            white |= m;
        }
        const std::vector<uint32_t> masks = f.compression == 0 ? std::vector<uint32_t>{} : f.masks;
        const std::string path = temp.File(std::string(f.name) + ".bmp");
        testing::WriteBytes(path, testing::EncodeBmp({f.infoSize, 2, 1, f.bitCount, f.compression, {}, masks,
                                                      testing::BmpRows(f.bitCount, {{white, f.masks[0]}}, false)}));
        return path;
    }
    // "All Convert" of `entries` in the format of the combo's item; the bin it writes.
    std::vector<uint8_t> Run(int formatItemIndex, const std::vector<std::string>& entries) {
        host.settings.formatItemIndex = formatItemIndex;
        host.entries = entries;
        host.selected = 0;
        host.memo.clear();
        converter.AllConvert();
        for (int guard = 0; host.timerActive && guard < 100; ++guard) {
            converter.Tick();
        }
        return ReadBytes(temp.File("out.bin"));
    }

    TempFolder temp;
    FakeHost host;
    // Uses the real BMP decoder, so the fixtures' headers and masks are decoded for real.
    PictureConverter converter{host, &DecodeBmpFile};
};

// Every layout has every field at full range: white is FF FF in R5G6B5, FF FF FF in R8G8B8 and
// has no black bit, red is 00 F8; a colour whose mask is empty stays 0.
TEST_F(BitFieldBmpBatch, WhiteAndRedInEveryLayout) {
    const std::vector<uint32_t> rgb555 = {0x7C00, 0x3E0, 0x1F};
    const BitFieldFixture fixtures[] = {
        {"10-10-10", 40, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF}},
        {"11-11-10", 40, 32, 3, {0xFFE00000, 0x1FFC00, 0x3FF}},
        {"8-12-8", 40, 32, 3, {0xFF00000, 0xFFF00, 0xFF}},
        {"3-10-3", 40, 32, 3, {0xE000, 0x1FF8, 0x7}},
        {"16-16-0", 40, 32, 3, {0xFFFF0000, 0xFFFF, 0}},
        {"10-10-10-2, version 5 header", 124, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}},
        {"5-5-5 uncompressed", 40, 16, 0, rgb555},
        {"5-5-5 fields", 40, 16, 3, rgb555},
        {"5-6-5", 40, 16, 3, {0xF800, 0x7E0, 0x1F}},
        {"4-4-4-4 with alpha", 40, 16, 6, {0xF00, 0xF0, 0xF, 0xF000}},
        {"2-3-1", 40, 16, 3, {0x30, 0xE, 0x1}},
        {"5-6-5 in a 52-byte header", 52, 16, 3, {0xF800, 0x7E0, 0x1F}},
        {"8-8-8-8 in a 56-byte header", 56, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
        {"10-10-10-2 with alpha, 56-byte header", 56, 32, 6, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}},
    };
    std::vector<std::string> paths;
    for (const BitFieldFixture& f : fixtures) {
        paths.push_back(Write(f));
    }
    const std::vector<uint8_t> r5g6b5 = Run(0, paths);
    EXPECT_EQ(host.messages.back(), "Convert ok");
    EXPECT_EQ(host.memo.size(), paths.size());
    const std::vector<uint8_t> r8g8b8 = Run(1, paths);
    EXPECT_EQ(host.messages.back(), "Convert ok");
    const std::vector<uint8_t> blackWhite = Run(2, paths);
    EXPECT_EQ(host.messages.back(), "Convert ok");
    // Per 2 x 1 picture: 4 bytes in R5G6B5, 6 in R8G8B8 and 1 in Black_White.
    ASSERT_EQ(r5g6b5.size(), 4 * paths.size());
    ASSERT_EQ(r8g8b8.size(), 6 * paths.size());
    ASSERT_EQ(blackWhite.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        const BitFieldFixture& f = fixtures[i];
        SCOPED_TRACE(f.name);
        // Blue is full only where the layout has a blue mask; "16-16-0" has none, so its blue
        // stays 0.
        const uint8_t b = f.masks[2] != 0 ? 0xFF : 0x00;
        EXPECT_EQ(std::vector<uint8_t>(r5g6b5.begin() + 4 * i, r5g6b5.begin() + 4 * i + 4),
                  (std::vector<uint8_t>{uint8_t(0xE0 | (b & 0x1F)), 0xFF, 0x00, 0xF8}));
        // Blue, green, red: white, then red.
        EXPECT_EQ(std::vector<uint8_t>(r8g8b8.begin() + 6 * i, r8g8b8.begin() + 6 * i + 6),
                  (std::vector<uint8_t>{b, 0xFF, 0xFF, 0x00, 0x00, 0xFF}));
        // Neither white nor red sets the black bit, so each Black_White byte is 0.
        EXPECT_EQ(blackWhite[i], 0x00);
    }
}

// Masks that name no colour fields: the picture fails to open, and its batch stops at it.
TEST_F(BitFieldBmpBatch, MasksThatCannotBeDecodedFailToOpen) {
    // A valid picture converted before each refused one, so the batch must stop right at the bad
    // file.
    const std::string good = Write({"good", 40, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF}});
    const BitFieldFixture refused[] = {
        {"red in two runs", 40, 16, 3, {0xF801, 0x7E0, 0x1E}},
        {"green and blue overlap", 40, 32, 3, {0x3FF00000, 0xFFC00, 0x7FF}},
        {"all masks empty", 108, 32, 3, {0, 0, 0, 0xFF000000}},
    };
    for (const BitFieldFixture& f : refused) {
        SCOPED_TRACE(f.name);
        const std::string bad = Write(f);
        Run(0, {good, bad});
        EXPECT_EQ(host.memo, (std::vector<std::string>{"{2, 1, 0x00000000, 0x00000004},//" + good,
                                                       "Fail to convert " + bad}));
        // The same file opened on its own also fails.
        converter.InputPicture(bad);
        EXPECT_EQ(host.messages.back(), "Fail to Open the file");
    }
}

}  // namespace
}  // namespace korvix::picture
