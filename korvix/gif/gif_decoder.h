// GIF decoding on giflib's record-level calls: the logical screen and, frame by frame, each frame's
// rectangle, palette, transparent index and pixels (de-interlaced), as the converter draws them.
// Memory follows what the file holds: the screen is capped before anything is allocated for it,
// a frame's declared size is checked against the pixel cap and against what the rest of the file
// can encode, and only the part of a frame inside the screen is kept.
#pragma once

#include "korvix/picture/bitmap.h"
#include "korvix/picture/picture_decode.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace korvix::gif {

using picture::Colour;
using picture::DecodeResult;

// An LZW code's string is at most one pixel longer than the code table has entries, and a table of
// n entries takes codes of log2(n) bits, so a byte of image data yields at most about 2730 pixels;
// this bound leaves a margin.
inline constexpr int64_t kMaxPixelsPerByte = 4096;
// A screen up to this size is accepted from any file; a larger one needs a file large enough to
// fill it (up to the picture cap).
inline constexpr int64_t kFreeScreenPixels = int64_t(4096) * 4096;

// The frames decoded while a GIF is checked are kept for its use when together they take at most
// this many bytes; a larger GIF is decoded once more, frame by frame, as it is used, so its memory
// is one frame's whatever the number of frames.
inline constexpr int64_t kKeptFrameBytes = int64_t(64) << 20;

struct GifFrame {
    int left = 0;  // position within the logical screen
    int top = 0;
    int width = 0;  // declared size
    int height = 0;
    bool interlaced = false;
    int transparentIndex = -1;  // -1: no transparent colour
    // The local colour map, else the global one; indexes past the map (all, without a map) are black.
    std::array<Colour, 256> palette{};
    // The part of the frame inside the screen: visibleWidth x visibleHeight indexes, rows top first,
    // standing at (left, top).
    int visibleWidth = 0;
    int visibleHeight = 0;
    std::vector<uint8_t> indexes;
};

// One GIF file, read to memory once. Open checks the whole stream (every frame decodes), so a
// broken GIF fails before any of its frames is used; the frames are then read in file order.
// The check holds the pixels of the frames it keeps and of no other frame. Buffers (the row and
// the frames handed out) are reused across frames and across GIFs.
class GifReader {
public:
    GifReader();
    ~GifReader();
    GifReader(const GifReader&) = delete;
    GifReader& operator=(const GifReader&) = delete;

    DecodeResult Open(const std::string& path, int64_t keptFrameBytes = kKeptFrameBytes);
    DecodeResult OpenMemory(std::vector<uint8_t> bytes, int64_t keptFrameBytes = kKeptFrameBytes);
    // Checks the whole GIF as Open does and decodes only its first frame, into `first` (its
    // buffers reused); the reader is closed afterwards.
    DecodeResult ReadFirstFrame(const std::string& path, GifFrame& first);

    // The screen of the GIF opened or read last (also after Close).
    int ScreenWidth() const { return screenWidth_; }
    int ScreenHeight() const { return screenHeight_; }
    int FrameCount() const { return frameCount_; }

    // The next frame into `frame` (its buffers are reused, or replaced by a kept frame's). Fails
    // past the last frame.
    DecodeResult NextFrame(GifFrame& frame);
    // Releases the file's bytes.
    void Close();

private:
    struct Stream;
    DecodeResult Rewind();
    // The file's bytes, closing what was open before (left open when the file cannot be read).
    DecodeResult Load(const std::string& path);
    // Checks the loaded bytes, then gets ready to hand out frames.
    DecodeResult Start(int64_t keptFrameBytes);
    DecodeResult Check(int64_t keptFrameBytes, GifFrame* first);

    std::vector<uint8_t> bytes_;
    std::unique_ptr<Stream> stream_;
    std::vector<uint8_t> row_;  // one decoded row, for every stream
    // Frames stay where they were made (no reallocation moves them while the check runs).
    std::deque<GifFrame> kept_;
    bool useKept_ = false;
    size_t nextKept_ = 0;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    int frameCount_ = 0;
};

}  // namespace korvix::gif
