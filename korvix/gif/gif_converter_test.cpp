#include "korvix/gif/gif_converter.h"

#include "korvix/gif/gif_test_host.h"
#include "platform/process/test_child.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace korvix::gif {
namespace {

using picture::MakeColour;
using picture::testing::TempFolder;
using picture::testing::WriteBytes;
using testing::EncodeGif;
using testing::FrameSpec;
using testing::GifSpec;
using testing::ReadText;

constexpr Colour kBlack = MakeColour(0, 0, 0);
constexpr Colour kWhite = MakeColour(255, 255, 255);
constexpr Colour kRed = MakeColour(255, 0, 0);
constexpr Colour kGreen = MakeColour(0, 255, 0);
constexpr Colour kBlue = MakeColour(0, 0, 255);

// A one-frame GIF covering its whole screen.
GifSpec Still(int width, int height, std::vector<Colour> palette, std::vector<uint8_t> indexes) {
    return {width, height, std::move(palette), {FrameSpec(0, 0, width, height, std::move(indexes))}};
}

class GifConverterTest : public ::testing::Test {
  protected:
    void SetUp() override { host.outputAnswer = temp.File("out"); }

    void Write(const std::string& name, const GifSpec& spec) { WriteBytes(temp.File(name), EncodeGif(spec)); }
    std::string Bin() const { return ReadText(temp.File("out.bin")); }
    std::string List() const { return ReadText(temp.File("out-Addr.txt")); }
    bool ListExists() const { return std::filesystem::exists(temp.File("out-Addr.txt")); }
    void Run() { testing::RunTicks(converter, host); }

    TempFolder temp;
    testing::FakeHost host;
    GifConverter converter{host};
};

TEST_F(GifConverterTest, AllConvertWritesEveryFrameOfEveryGifAndTheAddressList) {
    GifSpec a{2, 1, {kRed, kGreen}, {FrameSpec(0, 0, 2, 1, {0, 1}), FrameSpec(1, 0, 1, 1, {0})}};
    Write("a.gif", a);
    Write("b.gif", Still(1, 1, {kBlue, kBlack}, {0}));
    Write("c.gif", Still(1, 2, {kWhite, kBlack}, {1, 0}));
    converter.InputGif(temp.File("b.gif"));
    ASSERT_EQ(host.entries, (std::vector<std::string>{"a.gif", "b.gif", "c.gif"}));
    EXPECT_EQ(host.selected, 1);

    converter.AllConvert();
    EXPECT_EQ(host.proposedName, "Gif-");
    EXPECT_EQ(host.proposedFilter, "*.bin");
    EXPECT_EQ(host.timerStarts, std::vector<int>{500});
    Run();
    EXPECT_EQ(host.timerStarts, (std::vector<int>{500, 50, 50}));
    EXPECT_FALSE(converter.Running());

    // R5G6B5 low byte first: red F800, green 07E0, blue 001F, white FFFF, black 0000.
    EXPECT_EQ(Bin(), std::string("\x00\xF8\xE0\x07"
                                 "\x00\xF8\x00\xF8"
                                 "\x1F\x00"
                                 "\x00\x00\xFF\xFF",
                                 14));
    EXPECT_EQ(List(),
              "//0\r\n"
              "{2, 1, 0x00000000, 0x00000004},//a.gif-Frames0\n\r\n"
              "{2, 1, 0x00000004, 0x00000004},//a.gif-Frames1\n\r\n"
              "//1\r\n"
              "{1, 1, 0x00000008, 0x00000002},//b.gif-Frames0\n\r\n"
              "//2\r\n"
              "{1, 2, 0x0000000A, 0x00000004},//c.gif-Frames0\n\r\n");
    EXPECT_EQ(host.memo[1], "{2, 1, 0x00000000, 0x00000004},//a.gif-Frames0");  // shown without its LF
    EXPECT_EQ(host.messages, (std::vector<std::string>{"Start to convert, please wait...", "Convert ok"}));
    EXPECT_EQ(host.progress, 100);
}

TEST_F(GifConverterTest, SingleConvertTakesTheSelectedEntryAndItsIndex) {
    Write("a.gif", Still(1, 1, {kRed, kBlack}, {0}));
    Write("b.gif", Still(1, 1, {kRed, kBlack}, {0}));
    std::vector<uint8_t> walk(100 * 50, 1);
    Write("walk.gif",
          {100, 50, {kRed, kGreen}, {FrameSpec(0, 0, 100, 50, walk), FrameSpec(0, 0, 100, 50, walk)}});
    Write("z.gif", Still(1, 1, {kBlue, kBlack}, {0}));
    converter.InputGif(temp.File("walk.gif"));
    ASSERT_EQ(host.selected, 2);

    converter.SingleConvert();
    Run();
    EXPECT_EQ(List(),
              "//2\r\n"
              "{100, 50, 0x00000000, 0x00002710},//walk.gif-Frames0\n\r\n"
              "{100, 50, 0x00002710, 0x00002710},//walk.gif-Frames1\n\r\n");
    EXPECT_EQ(Bin().size(), 20000u);
    EXPECT_EQ(host.timerStarts, std::vector<int>{500});

    host.selected = 3;
    converter.SingleConvert();
    Run();
    EXPECT_EQ(List(), "//3\r\n{1, 1, 0x00000000, 0x00000002},//z.gif-Frames0\n\r\n");
    EXPECT_EQ(Bin(), std::string("\x1F\x00", 2));  // the run starts the bin anew
}

TEST_F(GifConverterTest, AFrameThatWouldPassFourGbEndsTheRun) {
    Write("a.gif", Still(1, 1, {kRed, kBlack}, {0}));
    Write("b.gif", Still(2, 1, {kRed, kBlack}, {0, 0}));
    converter.InputGif(temp.File("a.gif"));
    converter.AllConvert();
    converter.Tick();
    // The bin made sparse up to 3 bytes below 4 GB: b's 4 bytes would end past 0xFFFFFFFF.
    const int64_t size = (int64_t{1} << 32) - 3;
    ASSERT_EQ(::truncate(temp.File("out.bin").c_str(), size), 0);
    Run();
    EXPECT_EQ(host.memo, (std::vector<std::string>{"//0", "{1, 1, 0x00000000, 0x00000002},//a.gif-Frames0",
                                                   "//1", "Fail to convert b.gif"}));
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{"Start to convert, please wait...", "The bin would pass 4 GB."}));
    EXPECT_EQ(std::filesystem::file_size(temp.File("out.bin")), uint64_t(size));
    EXPECT_FALSE(ListExists());
    EXPECT_FALSE(converter.Running());
}

TEST_F(GifConverterTest, AnOldListThatCannotBeRemovedLeavesBothFilesAsTheyWere) {
    Write("a.gif", Still(1, 1, {kRed, kBlack}, {0}));
    converter.InputGif(temp.File("a.gif"));
    for (const picture::testing::BlockedList& blocked : picture::testing::MakeBlockedLists(temp)) {
        SCOPED_TRACE(blocked.why);
        host.outputAnswer = blocked.typed;
        host.messages.clear();
        converter.SingleConvert();
        Run();
        EXPECT_EQ(host.memo, (std::vector<std::string>{"//0", "Fail to convert a.gif"}));
        EXPECT_EQ(host.messages, (std::vector<std::string>{"Start to convert, please wait...",
                                                           "The file might not be accessibl."}));
        EXPECT_TRUE(picture::testing::LeftAsTheyWere(blocked));
    }
}

TEST_F(GifConverterTest, TransparentPixelsShowWhatTheCanvasHeldAndUndrawnAreasAreWhite) {
    // p: a red screen, then a frame at (1, 0) whose second pixel is transparent, with a disposal
    // flag that is not applied. q, larger: its frame's transparent pixel shows p's last frame, and
    // the area no frame has reached is white.
    FrameSpec over(1, 0, 2, 1, {1, 2});
    over.transparent = 2;
    over.disposal = 2;
    Write("p.gif", {3, 1, {kRed, kGreen, kBlue, kBlack}, {FrameSpec(0, 0, 3, 1, {0, 0, 0}), over}});
    FrameSpec later(1, 0, 2, 1, {0, 1});
    later.transparent = 1;
    Write("q.gif", {4, 2, {kBlue, kBlack}, {later}});
    host.settings.formatItemIndex = 1;  // R8G8B8: blue, green, red
    converter.InputGif(temp.File("p.gif"));
    converter.AllConvert();
    Run();
    const std::string red("\x00\x00\xFF", 3), green("\x00\xFF\x00", 3), blue("\xFF\x00\x00", 3),
        white("\xFF\xFF\xFF", 3);
    EXPECT_EQ(Bin(),
              red + red + red + red + green + red + red + blue + red + white + white + white + white + white);
}

TEST_F(GifConverterTest, APreviewOfAnotherGifShowsThroughTheRun) {
    Write("a.gif", Still(2, 1, {kGreen, kBlack}, {0, 0}));
    FrameSpec half(0, 0, 2, 1, {0, 1});
    half.transparent = 1;
    Write("b.gif", {2, 1, {kRed, kBlack}, {half}});
    converter.InputGif(temp.File("a.gif"));
    host.selected = 1;
    converter.ListClick();
    converter.SingleConvert();
    Run();
    EXPECT_EQ(Bin(), std::string("\x00\xF8\xE0\x07", 4));  // red, then a's green
}

TEST_F(GifConverterTest, TurnsSwapTheFrameSizeAndRowsArePaddedToFourPixels) {
    // 3 wide, 5 high: red at the top left, green at the bottom right, black elsewhere.
    std::vector<uint8_t> indexes(15, 0);
    indexes[0] = 1;
    indexes[14] = 2;
    Write("r.gif", Still(3, 5, {kBlack, kRed, kGreen, kBlue}, indexes));
    const std::string k("\x00\x00", 2), r("\x00\xF8", 2), g("\xE0\x07", 2),
        fill("\xFF\xFF\xFF\xFF\xFF\xFF", 6);
    struct Case {
        int rotation;
        std::string bin;
    };
    const Case kCases[] = {
        // R 90: the top left pixel ends top right; each 5-pixel row gets 3 fill pixels.
        {1, k + k + k + k + r + fill + k + k + k + k + k + fill + g + k + k + k + k + fill},
        // L 90: source column x becomes row 2 - x; the top left pixel ends bottom left.
        {2, k + k + k + k + g + fill + k + k + k + k + k + fill + r + k + k + k + k + fill},
    };
    converter.InputGif(temp.File("r.gif"));
    host.settings.scan.rowPadding = true;
    for (const Case& c : kCases) {
        host.settings.rotationIndex = c.rotation;
        converter.SingleConvert();
        Run();
        EXPECT_EQ(Bin(), c.bin) << c.rotation;
        EXPECT_EQ(List(), "//0\r\n{5, 3, 0x00000000, 0x00000030},//r.gif-Frames0\n\r\n") << c.rotation;
    }
}

TEST_F(GifConverterTest, OnlyGifAndUpperGifAreListedAndTheChosenNameIsMatchedWhole) {
    WriteBytes(temp.File("anim.Gif"), EncodeGif(Still(1, 1, {kRed, kBlack}, {0})));
    converter.InputGif(temp.File("anim.Gif"));
    EXPECT_TRUE(host.entries.empty());
    EXPECT_EQ(host.messages, std::vector<std::string>{"Fail to Open the file"});
    converter.AllConvert();
    EXPECT_EQ(host.messages.back(), "Please input gif files!");
    EXPECT_EQ(host.dialogs, 0);

    const std::string longName = std::string(200, 'w') + ".gif";
    Write("a.gif", Still(1, 1, {kRed, kBlack}, {0}));
    Write("B.GIF", Still(1, 1, {kGreen, kBlack}, {0}));
    Write(longName, Still(1, 1, {kBlue, kBlack}, {0}));
    // Neither a sub-folder's GIF nor a name whose text after its first "." is "old.gif" is listed.
    std::filesystem::create_directory(temp.File("sub"));
    Write("sub/c.gif", Still(1, 1, {kRed, kBlack}, {0}));
    Write("d.old.gif", Still(1, 1, {kRed, kBlack}, {0}));
    struct Case {
        std::string chosen;
        int selected;
        Colour shown;
    };
    const Case kCases[] = {
        {"anim.Gif", 0, kRed},  // not listed: entry 0 is selected and previewed
        {"B.GIF", 1, kGreen},
        {longName, 2, kBlue},
    };
    for (const Case& c : kCases) {
        host.messages.clear();
        converter.InputGif(temp.File(c.chosen));
        EXPECT_EQ(host.entries, (std::vector<std::string>{"a.gif", "B.GIF", longName}));
        EXPECT_EQ(host.selected, c.selected) << c.chosen;
        ASSERT_GT(host.shownPreviews, 0);
        EXPECT_EQ(host.lastPreview.At(0, 0), c.shown) << c.chosen;
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(host.progress, 0);
    }
    EXPECT_EQ(converter.GifFolder(), temp.Path() + "/");
}

TEST_F(GifConverterTest, PreviewDrawsFrameZeroTurnedAndABrokenGifFailsToOpen) {
    Write("a.gif", {2, 1, {kRed, kGreen}, {FrameSpec(0, 0, 2, 1, {0, 1}), FrameSpec(0, 0, 2, 1, {1, 1})}});
    std::vector<uint8_t> broken = EncodeGif(Still(1, 1, {kRed, kBlack}, {0}));
    broken.resize(broken.size() - 5);
    WriteBytes(temp.File("b.gif"), broken);
    host.settings.rotationIndex = 1;
    converter.InputGif(temp.File("a.gif"));
    ASSERT_EQ(host.shownPreviews, 1);
    EXPECT_EQ(host.lastPreview.width, 1);  // turned: 1 wide, 2 high, red at the top
    EXPECT_EQ(host.lastPreview.At(0, 0), kRed);
    EXPECT_EQ(converter.Canvas().width, 2);  // the canvas itself stays unturned, frame 0 only
    EXPECT_EQ(converter.Canvas().At(1, 0), kGreen);

    host.selected = 1;
    converter.ListClick();
    EXPECT_EQ(host.messages, std::vector<std::string>{"Fail to Open the file"});
    EXPECT_EQ(host.shownPreviews, 1);
}

TEST_F(GifConverterTest, ACorruptSecondGifEndsTheRunWithItsLineAndNoList) {
    Write("a.gif", Still(1, 1, {kRed, kBlack}, {0}));
    std::vector<uint8_t> broken =
        EncodeGif({2, 1, {kRed, kGreen}, {FrameSpec(0, 0, 2, 1, {0, 1}), FrameSpec(0, 0, 2, 1, {1, 0})}});
    broken.resize(broken.size() - 6);  // the second frame's data cut short
    WriteBytes(temp.File("b.gif"), broken);
    Write("c.gif", Still(1, 1, {kRed, kBlack}, {0}));
    converter.InputGif(temp.File("a.gif"));
    converter.AllConvert();
    Run();
    EXPECT_EQ(host.memo, (std::vector<std::string>{"//0", "{1, 1, 0x00000000, 0x00000002},//a.gif-Frames0",
                                                   "//1", "Fail to convert b.gif"}));
    EXPECT_EQ(Bin(), std::string("\x00\xF8", 2));  // none of b's frames
    EXPECT_FALSE(ListExists());
    EXPECT_EQ(host.messages, std::vector<std::string>{"Start to convert, please wait..."});
    EXPECT_FALSE(host.timerActive);
    EXPECT_FALSE(converter.Running());
}

TEST_F(GifConverterTest, FailedWritesEndTheRunWithoutConvertOk) {
    Write("a.gif", Still(1, 1, {kRed, kBlack}, {0}));
    Write("b.gif", Still(1, 1, {kRed, kBlack}, {0}));
    converter.InputGif(temp.File("a.gif"));

    // A block that cannot be written: its message once, the fail line, nothing further.
    host.outputAnswer = temp.File("missing/out");
    converter.AllConvert();
    Run();
    EXPECT_EQ(host.messages, (std::vector<std::string>{"Start to convert, please wait...",
                                                       "The file might not be accessibl."}));
    EXPECT_EQ(host.memo, (std::vector<std::string>{"//0", "Fail to convert a.gif"}));
    EXPECT_EQ(host.timerStarts, std::vector<int>{500});

    // An address list that cannot be written: its message, and no "Convert ok".
    host.outputAnswer = temp.File("out");
    host.messages.clear();
    converter.AllConvert();
    converter.Tick();
    std::filesystem::create_directory(temp.File("out-Addr.txt"));
    Run();
    EXPECT_EQ(host.messages, (std::vector<std::string>{"Start to convert, please wait...",
                                                       "The file might not be accessibl."}));
    EXPECT_EQ(Bin().size(), 4u);
}

TEST_F(GifConverterTest, ARunRefusesStartsAndListChangesAndReadsSettingsOncePerGif) {
    Write("a.gif", {2, 1, {kRed, kGreen}, {FrameSpec(0, 0, 2, 1, {0, 1}), FrameSpec(0, 0, 2, 1, {1, 0})}});
    Write("b.gif", Still(1, 1, {kBlue, kBlack}, {0}));
    converter.InputGif(temp.File("a.gif"));
    int pumps = 0;
    auto meddle = [&] {
        ++pumps;
        converter.AllConvert();
        converter.SingleConvert();
        converter.InputGif(temp.File("b.gif"));
        host.selected = 1;
        converter.ListClick();
        host.selected = 0;
        EXPECT_FALSE(converter.ShowGifPreview(temp.File("b.gif")));
        host.settings.formatItemIndex = 1;  // R8G8B8 from the next GIF on
    };
    converter.AllConvert();
    const int previews = host.shownPreviews;
    meddle();  // while waiting for the first tick
    host.settings.formatItemIndex = 0;
    host.onPump = meddle;
    Run();
    EXPECT_GT(pumps, 1);
    EXPECT_EQ(host.dialogs, 1);
    EXPECT_EQ(host.shownPreviews, previews);
    EXPECT_EQ(host.entries, (std::vector<std::string>{"a.gif", "b.gif"}));
    // a's two frames in R5G6B5, b's frame in R8G8B8.
    EXPECT_EQ(Bin(), std::string("\x00\xF8\xE0\x07"
                                 "\xE0\x07\x00\xF8"
                                 "\xFF\x00\x00",
                                 11));
    EXPECT_EQ(host.messages.back(), "Convert ok");
}

// 16 frames on a 4096 x 2048 screen, each half of it in one colour, together more than the check
// keeps; every frame gives a 16 MiB block of the whole screen (a 256 MiB bin). The run holds the
// canvas (32 MiB), the preview's copy of it (32 MiB), one frame (4 MiB), one block (16 MiB) and
// what the check keeps (64 MiB at most), whatever the number of frames.
TEST_F(GifConverterTest, ManyFramesOfALargeScreenTakeTheMemoryOfOne) {
    constexpr int kFrames = 16;
    constexpr int kWidth = 4096;
    constexpr int kHeight = 2048;
    std::vector<uint8_t> colours;
    for (int i = 0; i < kFrames; ++i) {
        colours.push_back(uint8_t(i % 4));
    }
    WriteBytes(temp.File("big.gif"),
               testing::FlatFramesGif(kWidth, kHeight, kHeight / 2, {kRed, kGreen, kBlue, kWhite}, colours));
    const platform::testing::ChildReport report = platform::testing::RunInChild([&](std::string& message) {
        converter.InputGif(temp.File("big.gif"));
        converter.SingleConvert();
        Run();
        message = host.messages.empty() ? "" : host.messages.back();
        return host.memo.size() == kFrames + 1;
    });
    const std::string bin = temp.File("out.bin");
    const uintmax_t binSize = std::filesystem::exists(bin) ? std::filesystem::file_size(bin) : 0;
    // The first and the last pixel of blocks: frame 0 paints the top half red over white, frame 1
    // the bottom half green; the last two frames leave blue above and white below.
    auto pixels = [&](uintmax_t block) {
        std::string first(2, '\0');
        std::string last(2, '\0');
        std::ifstream file(bin, std::ios::binary);
        file.seekg(std::streamoff(block * kWidth * kHeight * 2));
        file.read(first.data(), 2);
        file.seekg(std::streamoff((block + 1) * kWidth * kHeight * 2 - 2));
        file.read(last.data(), 2);
        return first + last;
    };
    EXPECT_EQ(pixels(0), std::string("\x00\xF8\xFF\xFF", 4));
    EXPECT_EQ(pixels(1), std::string("\x00\xF8\xE0\x07", 4));
    EXPECT_EQ(pixels(kFrames - 1), std::string("\x1F\x00\xFF\xFF", 4));
    std::filesystem::remove(bin);
    ASSERT_TRUE(report.ran);
    EXPECT_TRUE(report.ok);
    EXPECT_STREQ(report.text, "Convert ok");
    EXPECT_EQ(binSize, uintmax_t(kFrames) * kWidth * kHeight * 2);
    EXPECT_LT(report.peakGrowthKb, 200 * 1024);
}

}  // namespace
}  // namespace korvix::gif
