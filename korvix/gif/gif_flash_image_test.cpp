// The flash image builder reading a GIF frame bin and its address list as one animation.
#include "korvix/flashimage/bin_list.h"
#include "korvix/flashimage/bin_placement.h"
#include "korvix/flashimage/image_head.h"
#include "korvix/gif/gif_test_host.h"

#include <gtest/gtest.h>

namespace korvix::gif {
namespace {

using picture::MakeColour;
using testing::EncodeGif;
using testing::FrameSpec;

TEST(GifFlashImage, TheBuilderPlacesEveryFrameOfTheRunAsOneGifRange) {
    picture::testing::TempFolder temp;
    const Colour red = MakeColour(255, 0, 0);
    const Colour blue = MakeColour(0, 0, 255);
    // a.gif's second frame covers one pixel, yet it gets the full 2×1 screen block. The blocks are
    // 4, 4 and 6 bytes, so each pixel takes 2 bytes.
    picture::testing::WriteBytes(
        temp.File("a.gif"),
        EncodeGif({2, 1, {red, blue}, {FrameSpec(0, 0, 2, 1, {0, 1}), FrameSpec(0, 0, 1, 1, {1})}}));
    picture::testing::WriteBytes(temp.File("b.gif"),
                                 EncodeGif({1, 3, {red, blue}, {FrameSpec(0, 0, 1, 3, {0, 1, 0})}}));
    testing::FakeHost host;
    // The save dialog's answer. The bin comes out as Gif-anim.bin, as the next check reads it.
    host.outputAnswer = temp.File("Gif-anim");
    GifConverter converter(host);
    // Inputting a.gif lists the whole folder, so AllConvert takes b.gif too.
    converter.InputGif(temp.File("a.gif"));
    converter.AllConvert();
    testing::RunTicks(converter, host);
    ASSERT_EQ(host.messages.back(), "Convert ok");

    const flashimage::BinSet bins = flashimage::ListBinFiles(temp.File("Gif-anim.bin"));
    ASSERT_EQ(bins.names, std::vector<std::string>{"Gif-anim.bin"});
    flashimage::ImageHead head;
    head.Reset(flashimage::kHeadSizeNor);
    flashimage::PlacementState state;
    flashimage::MessageList messages;
    // Three pictures come from a.gif's two frames and b.gif's one. A single GIF range spans
    // pictures 0 to 2.
    ASSERT_EQ(flashimage::PlaceAllBins(bins, head, state, messages), flashimage::kPlaceDone);
    EXPECT_EQ(state.pictureCount, 3);
    EXPECT_EQ(state.gifRanges.count, 1);
    EXPECT_EQ(state.gifRanges.entries[0].first, 0);
    EXPECT_EQ(state.gifRanges.entries[0].last, 2);
    // Blocks of 4, 4 and 6 bytes behind the 0x3000-byte head.
    EXPECT_EQ(state.imageAddressLines,
              (std::vector<std::string>{"{2,1,0x00003000,0x00000004},//a.gif-Frames0",
                                        "{2,1,0x00003004,0x00000004},//a.gif-Frames1",
                                        "{1,3,0x00003008,0x00000006},//b.gif-Frames0"}));
}

}  // namespace
}  // namespace korvix::gif
