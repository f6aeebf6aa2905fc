/*
 * Tests GifReader on GIFs built in memory by the fixtures' encoder, or written to temporary files
 * for the path-based read. The tests cover each frame's rectangle, palette, transparent index,
 * de-interlaced rows and clipping to the screen. They check that frames kept from the check match
 * frames decoded a second time, and that ReadFirstFrame checks the whole file before handing out
 * frame 0. Random GIFs are compared against giflib's own whole-file reader. Broken, hostile,
 * truncated and bit-flipped inputs must fail or decode without crashing.
 */
#include "korvix/gif/gif_decoder.h"

#include "korvix/gif/frame_canvas.h"
#include "korvix/gif/gif_fixtures.h"
#include "korvix/picture/picture_fixtures.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <random>

namespace korvix::gif {
namespace {

using picture::MakeColour;
using testing::EncodeGif;
using testing::FrameSpec;
using testing::GifSpec;
using testing::RawFrame;
using testing::RawGif;

constexpr Colour kBlack = MakeColour(0, 0, 0);
constexpr Colour kRed = MakeColour(255, 0, 0);
constexpr Colour kGreen = MakeColour(0, 255, 0);
constexpr Colour kBlue = MakeColour(0, 0, 255);

// Sizes the vector from FrameCount and calls NextFrame once per frame; a failed read is recorded
// but the loop goes on, so later expectations still run.
std::vector<GifFrame> ReadAll(GifReader& reader) {
    std::vector<GifFrame> frames(size_t(reader.FrameCount()));
    for (GifFrame& frame : frames) {
        EXPECT_TRUE(reader.NextFrame(frame));
    }
    return frames;
}

// Only the second frame has a transparent colour, so this also checks that a graphic control
// extension's index is not carried over to other frames.
TEST(GifDecoder, FramesCarryTheirRectanglePaletteAndTransparentIndex) {
    GifSpec spec{4, 3, {kRed, kGreen}, {}};
    FrameSpec first{0, 0, 4, 3, std::vector<uint8_t>(12, 0)};
    FrameSpec second{1, 2, 2, 1, {1, 0}};
    second.transparent = 1;
    second.disposal = 2;
    second.localPalette = {kBlue, kGreen, kRed, kBlack};
    spec.frames = {first, second};
    GifReader reader;
    ASSERT_TRUE(reader.OpenMemory(EncodeGif(spec)));
    EXPECT_EQ(reader.ScreenWidth(), 4);
    EXPECT_EQ(reader.ScreenHeight(), 3);
    ASSERT_EQ(reader.FrameCount(), 2);
    const std::vector<GifFrame> frames = ReadAll(reader);
    EXPECT_EQ(frames[0].transparentIndex, -1);
    EXPECT_EQ(frames[0].palette[1], kGreen);  // the global map
    EXPECT_EQ(frames[0].palette[2], kBlack);  // past the map
    EXPECT_EQ(frames[1].left, 1);
    EXPECT_EQ(frames[1].top, 2);
    EXPECT_EQ(frames[1].transparentIndex, 1);
    EXPECT_EQ(frames[1].palette[0], kBlue);  // the local map wins
    EXPECT_EQ(frames[1].indexes, (std::vector<uint8_t>{1, 0}));
    GifFrame past;
    // With the default budget both frames were kept, so this fails because nextKept_ has reached
    // kept_.size().
    EXPECT_FALSE(reader.NextFrame(past));
}

// The same bytes are read both ways: from frames stored during the check, and decoded again from a
// rewound stream.
TEST(GifDecoder, FramesKeptFromTheCheckEqualFramesDecodedAgain) {
    std::vector<uint8_t> indexes(6 * 4);
    for (size_t i = 0; i < indexes.size(); ++i) {
        indexes[i] = uint8_t(i % 3);
    }
    FrameSpec interlaced(0, 0, 6, 4, indexes);
    interlaced.interlaced = true;
    const std::vector<uint8_t> bytes =
        EncodeGif({6,
                   4,
                   {kRed, kGreen, kBlue, kBlack},
                   {FrameSpec(0, 0, 6, 4, indexes), interlaced, FrameSpec(2, 1, 3, 2, {2, 1, 0, 0, 1, 2})}});
    GifReader kept;
    GifReader decodedAgain;
    ASSERT_TRUE(kept.OpenMemory(bytes));
    // A budget of 0 leaves useKept_ false, so Start rewinds and every NextFrame decodes from the
    // stream.
    ASSERT_TRUE(decodedAgain.OpenMemory(bytes, 0));
    ASSERT_EQ(kept.FrameCount(), 3);
    ASSERT_EQ(decodedAgain.FrameCount(), 3);
    const std::vector<GifFrame> a = ReadAll(kept);
    const std::vector<GifFrame> b = ReadAll(decodedAgain);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].indexes, b[i].indexes) << i;
        EXPECT_EQ(a[i].palette, b[i].palette) << i;
        EXPECT_EQ(a[i].left, b[i].left) << i;
        EXPECT_EQ(a[i].visibleWidth, b[i].visibleWidth) << i;
    }
    // Frames 0 and 1 hold the same indexes, one plain and one interlaced, so the interlaced frame
    // must come back in top-to-bottom row order.
    EXPECT_EQ(a[0].indexes, indexes);
    EXPECT_EQ(a[1].indexes, indexes);
    GifFrame past;
    EXPECT_FALSE(kept.NextFrame(past));
    EXPECT_FALSE(decodedAgain.NextFrame(past));
}

// The preview's read: the whole GIF is checked, frame 0 alone is decoded.
TEST(GifDecoder, TheFirstFrameIsReadAfterTheWholeGifIsChecked) {
    const GifSpec spec{
        3, 2, {kRed, kGreen}, {FrameSpec(0, 0, 3, 2, {0, 1, 0, 1, 1, 0}), FrameSpec(1, 1, 1, 1, {1})}};
    const std::vector<uint8_t> bytes = EncodeGif(spec);
    picture::testing::TempFolder temp;
    picture::testing::WriteBytes(temp.File("a.gif"), bytes);
    // Cut inside the second frame's data: frame 0 alone is whole.
    picture::testing::WriteBytes(temp.File("b.gif"), std::vector<uint8_t>(bytes.begin(), bytes.end() - 4));
    GifReader reader;
    GifFrame first;
    // The check runs with no budget, so only frame 0's pixels, written into `first`, are stored;
    // later frames are decoded and dropped.
    ASSERT_TRUE(reader.ReadFirstFrame(temp.File("a.gif"), first));
    EXPECT_EQ(reader.ScreenWidth(), 3);
    EXPECT_EQ(reader.ScreenHeight(), 2);
    EXPECT_EQ(first.indexes, spec.frames[0].indexes);
    EXPECT_EQ(first.palette[1], kGreen);
    // Close has reset the stream and the kept frames, so NextFrame fails, while the screen size
    // read above stays.
    EXPECT_FALSE(reader.NextFrame(first));  // nothing stays open
    // Frame 0 is whole here, but the check decodes every frame, so the cut in the second frame
    // fails the read.
    EXPECT_FALSE(reader.ReadFirstFrame(temp.File("b.gif"), first));
    EXPECT_FALSE(reader.ReadFirstFrame(temp.File("missing.gif"), first));
}

// With 11 rows the passes start at 0, 4, 2 and 1 with steps 8, 8, 4 and 2: rows {0, 8}, {4}, {2,
// 6, 10} and {1, 3, 5, 7, 9}.
TEST(GifDecoder, InterlacedRowsLandInPlace) {
    constexpr int kHeight = 11;  // every pass holds rows, the last one partly
    FrameSpec frame{0, 0, 2, kHeight, {}};
    for (int y = 0; y < kHeight; ++y) {
        // Each row's two indexes encode its y (y and 20 + y), so a row stored in the wrong place
        // shows up.
        frame.indexes.push_back(uint8_t(y));
        frame.indexes.push_back(uint8_t(20 + y));
    }
    frame.interlaced = true;
    // Indexes go up to 30, so the map needs 32 entries.
    std::vector<Colour> palette(32, kBlack);
    GifReader reader;
    ASSERT_TRUE(reader.OpenMemory(EncodeGif({2, kHeight, palette, {frame}})));
    GifFrame decoded;
    ASSERT_TRUE(reader.NextFrame(decoded));
    EXPECT_TRUE(decoded.interlaced);
    EXPECT_EQ(decoded.indexes, frame.indexes);
}

TEST(GifDecoder, OnlyThePartInsideTheScreenIsKept) {
    // A 3 x 3 frame at (2, 1) on a 4 x 3 screen: 2 columns and 2 rows stay.
    FrameSpec frame{2, 1, 3, 3, {0, 1, 2, 3, 0, 1, 2, 3, 0}};
    GifReader reader;
    ASSERT_TRUE(reader.OpenMemory(EncodeGif({4, 3, {kRed, kGreen, kBlue, kBlack}, {frame}})));
    GifFrame decoded;
    ASSERT_TRUE(reader.NextFrame(decoded));
    EXPECT_EQ(decoded.visibleWidth, 2);
    EXPECT_EQ(decoded.visibleHeight, 2);
    // Visible width is clamp(4 - 2, 0, 3) = 2 and height clamp(3 - 1, 0, 3) = 2, so rows 0 and 1
    // keep their first two indexes, {0, 1} and {3, 0}; row 2 is decoded and dropped.
    EXPECT_EQ(decoded.indexes, (std::vector<uint8_t>{0, 1, 3, 0}));
}

// giflib's whole-file reader, which de-interlaces on its own, as the reference: random GIFs with
// global and local maps, transparency, interlacing and frames at offsets, partly off the screen.
TEST(GifDecoder, FramesAgreeWithGiflibsWholeFileReader) {
    // Plays the part of Stream::Read's cursor for giflib's read callback.
    struct Source {
        const std::vector<uint8_t>* bytes;
        size_t position;
    };
    auto read = [](GifFileType* gif, GifByteType* out, int length) {
        auto* source = static_cast<Source*>(gif->UserData);
        const size_t count = std::min(size_t(length), source->bytes->size() - source->position);
        std::memcpy(out, source->bytes->data() + source->position, count);
        source->position += count;
        return int(count);
    };
    // A fixed seed makes every round reproducible.
    std::mt19937 random(5101);
    auto colours = [&] {
        std::vector<Colour> map(16);
        for (Colour& c : map) {
            c = random() & 0xFFFFFF;
        }
        return map;
    };
    for (int round = 0; round < 200; ++round) {
        // Screens are 1 to 20 pixels a side while frames sit at offsets up to 23 with sizes up to
        // 25, so many frames reach past the screen or lie wholly outside it.
        GifSpec spec{1 + int(random() % 20), 1 + int(random() % 20), {}, {}};
        if (random() % 2 == 0) {
            spec.globalPalette = colours();
        }
        for (int f = 0, frames = 1 + int(random() % 3); f < frames; ++f) {
            FrameSpec frame{
                int(random() % 24), int(random() % 24), 1 + int(random() % 25), 1 + int(random() % 25), {}};
            for (int i = 0; i < frame.width * frame.height; ++i) {
                frame.indexes.push_back(uint8_t(random() % 16));
            }
            frame.interlaced = random() % 2 == 0;
            frame.transparent = random() % 2 == 0 ? int(random() % 16) : -1;
            // A frame without a global map always gets a local one, so `map` below is never null.
            if (spec.globalPalette.empty() || random() % 2 == 0) {
                frame.localPalette = colours();
            }
            spec.frames.push_back(frame);
        }
        const std::vector<uint8_t> bytes = EncodeGif(spec);
        Source source{&bytes, 0};
        int error = 0;
        GifFileType* whole = DGifOpen(&source, read, &error);
        ASSERT_NE(whole, nullptr);
        ASSERT_EQ(DGifSlurp(whole), GIF_OK);
        GifReader reader;
        // Even rounds read frames kept from the check, odd rounds decode them again.
        ASSERT_TRUE(reader.OpenMemory(bytes, round % 2 == 0 ? kKeptFrameBytes : 0));
        ASSERT_EQ(reader.FrameCount(), whole->ImageCount);
        for (int i = 0; i < whole->ImageCount; ++i) {
            const SavedImage& image = whole->SavedImages[i];
            const GifImageDesc& desc = image.ImageDesc;
            GifFrame frame;
            ASSERT_TRUE(reader.NextFrame(frame));
            GraphicsControlBlock control{};
            // A frame with no graphic control block must report -1.
            const bool hasControl = DGifSavedExtensionToGCB(whole, i, &control) == GIF_OK;
            EXPECT_EQ(frame.transparentIndex, hasControl ? control.TransparentColor : -1) << round;
            // The expected palette is the map's entries, then black up to 256, as FillPalette
            // builds it.
            const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : whole->SColorMap;
            for (int c = 0; c < 256; ++c) {
                const Colour expected =
                    c < map->ColorCount
                        ? MakeColour(map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue)
                        : kBlack;
                ASSERT_EQ(frame.palette[size_t(c)], expected) << round;
            }
            // Same clamp as VisibleLength.
            const int visibleWidth = std::clamp(spec.width - desc.Left, 0, desc.Width);
            const int visibleHeight = std::clamp(spec.height - desc.Top, 0, desc.Height);
            ASSERT_EQ(frame.visibleWidth, visibleWidth) << round;
            ASSERT_EQ(frame.visibleHeight, visibleHeight) << round;
            for (int y = 0; y < visibleHeight; ++y) {
                for (int x = 0; x < visibleWidth; ++x) {
                    // The kept indexes have a row stride of visibleWidth, while giflib's raster
                    // uses the declared width.
                    ASSERT_EQ(frame.indexes[size_t(y * visibleWidth + x)],
                              image.RasterBits[y * desc.Width + x])
                        << round << " frame " << i << " at " << x << "," << y;
                }
            }
        }
        DGifCloseFile(whole, &error);
    }
}

TEST(GifDecoder, MissingPaletteAndIndexesPastTheMapAreBlack) {
    GifReader reader;
    // No colour map at all.
    ASSERT_TRUE(reader.OpenMemory(RawGif(2, 1, {}, {0, 0, 2, 1, 2, {1, 3}, {}})));
    GifFrame frame;
    ASSERT_TRUE(reader.NextFrame(frame));
    EXPECT_EQ(frame.palette[1], kBlack);
    EXPECT_EQ(frame.indexes, (std::vector<uint8_t>{1, 3}));
    // A two-colour local map, indexes up to 3.
    ASSERT_TRUE(reader.OpenMemory(RawGif(2, 1, {}, {0, 0, 2, 1, 2, {1, 3}, {kRed, kGreen}})));
    ASSERT_TRUE(reader.NextFrame(frame));
    EXPECT_EQ(frame.palette[1], kGreen);
    EXPECT_EQ(frame.palette[3], kBlack);
}

TEST(GifDecoder, BrokenOrHostileGifsFailCleanly) {
    const std::vector<uint8_t> good = EncodeGif({2, 2, {kRed, kGreen}, {{0, 0, 2, 2, {0, 1, 1, 0}}}});
    std::vector<uint8_t> noTrailer = good;
    // Dropping the trailer byte must still open, since a stream ending at a record boundary counts
    // as ended.
    noTrailer.pop_back();
    // The 6-byte signature, the 7-byte screen descriptor and the two-colour global map (6 bytes),
    // followed only by a trailer.
    std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 13 + 6);
    headerOnly.push_back(0x3B);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool opens;
    };
    // The 65535 screen fails the picture cap and the fillable size; the 65535 frame fails its
    // declared-size check; the 4096 screen is within kFreeScreenPixels, but its full-screen frame
    // needs more pixels than the few remaining bytes can encode.
    const Case kCases[] = {
        {"a whole GIF", good, true},
        {"a GIF without its trailer", noTrailer, true},
        {"no frame", headerOnly, false},
        {"cut inside the image data", std::vector<uint8_t>(good.begin(), good.end() - 4), false},
        {"not a GIF", {'G', 'I', 'F', 'X'}, false},
        {"empty file", {}, false},
        {"empty screen", RawGif(0, 5, {}, {0, 0, 1, 1, 2, {0}, {}}), false},
        {"65535 x 65535 screen", RawGif(65535, 65535, {}, {0, 0, 1, 1, 2, {0}, {}}), false},
        // A few dozen bytes that declare a 4-gigapixel frame must not allocate it.
        {"65535 x 65535 frame", RawGif(16, 16, {}, {0, 0, 65535, 65535, 2, {0}, {}}), false},
        {"frame larger than its data", RawGif(4096, 4096, {}, {0, 0, 4096, 4096, 2, {0}, {}}), false},
    };
    for (const Case& c : kCases) {
        // A fresh reader per case keeps one case's state from touching the next.
        GifReader reader;
        EXPECT_EQ(bool(reader.OpenMemory(c.bytes)), c.opens) << c.what;
    }
}

TEST(GifDecoder, TruncatedAndByteFlippedGifsNeverCrash) {
    GifSpec spec{6, 5, {kRed, kGreen, kBlue, kBlack}, {}};
    FrameSpec plain{0, 0, 6, 5, {}};
    for (int i = 0; i < 30; ++i) {
        plain.indexes.push_back(uint8_t(i * 7 % 4));
    }
    FrameSpec interlaced{1, 1, 4, 4, std::vector<uint8_t>(16, 2)};
    interlaced.interlaced = true;
    interlaced.transparent = 0;
    interlaced.localPalette = {kBlue, kRed};
    interlaced.indexes = {0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 1};
    spec.frames = {plain, interlaced, plain};
    const std::vector<uint8_t> base = EncodeGif(spec);

    std::mt19937 random(20240611);
    GifReader reader;
    GifFrame frame;
    picture::Bitmap canvas;
    int opened = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = base;
        const int kind = round % 3;
        if (kind == 0) {
            // Truncates to a random length below the full size, possibly empty.
            bytes.resize(random() % bytes.size());
        } else {
            const int flips = 1 + int(random() % 4);
            for (int f = 0; f < flips; ++f) {
                bytes[random() % bytes.size()] ^= uint8_t(1u << (random() % 8));
            }
        }
        if (kind == 2) {
            // Hostile sizes: the screen's or a frame's width and height raised to the maximum.
            const size_t at = random() % 2 == 0 ? 6 : 13 + 3 * 4 + 5;
            bytes[at] = bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = 0xFF;
        }
        // Both ways of reading the frames: kept from the check, and decoded again.
        if (!reader.OpenMemory(bytes, round % 2 == 0 ? kKeptFrameBytes : 0)) {
            continue;
        }
        ++opened;
        // Drawing every frame on a canvas of the screen's size exercises the visible sizes and
        // indexes that each frame hands out.
        ResizeCanvas(canvas, reader.ScreenWidth(), reader.ScreenHeight());
        for (int i = 0; i < reader.FrameCount(); ++i) {
            ASSERT_TRUE(reader.NextFrame(frame));
            DrawFrame(canvas, frame);
        }
    }
    // At least some mutated inputs must still open, so the drawing path is actually run.
    EXPECT_GT(opened, 0);
}

}  // namespace
}  // namespace korvix::gif
