#include "korvix/gif/gif_decoder.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <utility>

namespace korvix::gif {

namespace {

// The four passes of an interlaced frame: first row and row step of each.
constexpr int kPassStart[] = {0, 4, 2, 1};
constexpr int kPassStep[] = {8, 8, 4, 2};

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

DecodeResult GifFailure(const char* what, int error) {
    const char* reason = GifErrorString(error);
    return DecodeResult::Fail(std::string(what) + (reason ? std::string(": ") + reason : std::string()));
}

void FillPalette(const ColorMapObject* map, std::array<Colour, 256>& palette) {
    palette.fill(picture::MakeColour(0, 0, 0));
    if (map == nullptr || map->Colors == nullptr) {
        return;
    }
    const int count = std::clamp(map->ColorCount, 0, 256);
    for (int i = 0; i < count; ++i) {
        const GifColorType& c = map->Colors[i];
        palette[size_t(i)] = picture::MakeColour(c.Red, c.Green, c.Blue);
    }
}

// How much of a span [start, start + length) lies inside [0, limit).
int VisibleLength(int start, int length, int limit) { return std::clamp(limit - start, 0, length); }

}  // namespace

// The giflib handle over the file's bytes, with the position giflib has read to.
struct GifReader::Stream {
    const std::vector<uint8_t>* bytes = nullptr;
    std::vector<GifPixelType>* row = nullptr;
    size_t position = 0;
    std::unique_ptr<GifFileType, GifCloser> gif;
    int pendingTransparent = -1;  // from the graphic control extension before the next frame

    size_t Remaining() const { return bytes->size() - position; }
    static int Read(GifFileType* handle, GifByteType* out, int length);
    // The next frame's description (everything but its pixels); `ended` when the stream ends
    // before another frame.
    DecodeResult NextHeader(int screenWidth, int screenHeight, GifFrame& frame, bool& ended);
    // The pixels of the frame whose header was read last: into `frame.indexes` when `keep`,
    // else only decoded, so that the stream moves on to the next record.
    DecodeResult ReadPixels(GifFrame& frame, bool keep);
    // The next frame, header and pixels.
    DecodeResult Advance(int screenWidth, int screenHeight, GifFrame& frame, bool& ended);
    DecodeResult ReadExtension();
    DecodeResult ReadFrameHeader(int screenWidth, int screenHeight, GifFrame& frame);
    DecodeResult ReadRows(GifFrame& frame, bool keep);
    DecodeResult SkipImageData();
};

int GifReader::Stream::Read(GifFileType* handle, GifByteType* out, int length) {
    auto* stream = static_cast<Stream*>(handle->UserData);
    const size_t count = std::min(size_t(std::max(length, 0)), stream->Remaining());
    if (count == 0) {
        return 0;
    }
    std::memcpy(out, stream->bytes->data() + stream->position, count);
    stream->position += count;
    return int(count);
}

GifReader::GifReader() = default;
GifReader::~GifReader() = default;

DecodeResult GifReader::Load(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (DecodeResult read = picture::ReadPictureFile(path, bytes); !read) {
        return read;
    }
    Close();
    bytes_ = std::move(bytes);
    return {};
}

DecodeResult GifReader::Open(const std::string& path, int64_t keptFrameBytes) {
    if (DecodeResult read = Load(path); !read) {
        return read;
    }
    return Start(keptFrameBytes);
}

DecodeResult GifReader::OpenMemory(std::vector<uint8_t> bytes, int64_t keptFrameBytes) {
    Close();
    bytes_ = std::move(bytes);
    return Start(keptFrameBytes);
}

DecodeResult GifReader::Start(int64_t keptFrameBytes) {
    if (DecodeResult checked = Check(keptFrameBytes, nullptr); !checked) {
        Close();
        return checked;
    }
    if (useKept_) {
        stream_.reset();
        bytes_ = {};
        return {};
    }
    return Rewind();
}

DecodeResult GifReader::ReadFirstFrame(const std::string& path, GifFrame& first) {
    DecodeResult result = Load(path);
    if (result) {
        result = Check(0, &first);
    }
    Close();
    return result;
}

void GifReader::Close() {
    stream_.reset();
    bytes_ = {};
    kept_.clear();
    useKept_ = false;
    nextKept_ = 0;
    frameCount_ = 0;
}

DecodeResult GifReader::Rewind() {
    stream_ = std::make_unique<Stream>();
    stream_->bytes = &bytes_;
    stream_->row = &row_;
    int error = 0;
    stream_->gif.reset(DGifOpen(stream_.get(), &Stream::Read, &error));
    if (!stream_->gif) {
        return GifFailure("not a GIF", error);
    }
    screenWidth_ = stream_->gif->SWidth;
    screenHeight_ = stream_->gif->SHeight;
    return {};
}

// Every frame is decoded. A frame is kept while the kept frames, it included, stay within the
// budget (decided from its header, before its pixels are stored); once one would not fit, none is
// kept and the frames are decoded again as they are used. `first`, when given, receives frame 0.
DecodeResult GifReader::Check(int64_t keptFrameBytes, GifFrame* first) {
    if (DecodeResult opened = Rewind(); !opened) {
        return opened;
    }
    const int64_t screen = int64_t(screenWidth_) * screenHeight_;
    if (screen <= 0) {
        return DecodeResult::Fail("the GIF's screen is empty");
    }
    const int64_t fillable = std::max(kFreeScreenPixels, int64_t(bytes_.size()) * kMaxPixelsPerByte);
    if (screen > picture::kMaxPicturePixels || screen > fillable) {
        return DecodeResult::Fail("the GIF's screen is too large");
    }
    GifFrame header;
    int count = 0;
    int64_t keptBytes = 0;
    useKept_ = keptFrameBytes > 0;
    for (;; ++count) {
        GifFrame& frame = count == 0 && first != nullptr ? *first : header;
        bool ended = false;
        if (DecodeResult read = stream_->NextHeader(screenWidth_, screenHeight_, frame, ended); !read) {
            return read;
        }
        if (ended) {
            break;
        }
        keptBytes += int64_t(frame.visibleWidth) * frame.visibleHeight + int64_t(sizeof(GifFrame));
        if (useKept_ && keptBytes > keptFrameBytes) {
            useKept_ = false;
            kept_.clear();
        }
        GifFrame* target = useKept_ ? &kept_.emplace_back(frame) : &frame;
        if (DecodeResult read = stream_->ReadPixels(*target, target != &header); !read) {
            return read;
        }
    }
    if (count == 0) {
        return DecodeResult::Fail("the GIF holds no frame");
    }
    frameCount_ = count;
    return {};
}

DecodeResult GifReader::NextFrame(GifFrame& frame) {
    if (useKept_) {
        if (nextKept_ >= kept_.size()) {
            return DecodeResult::Fail("no further frame");
        }
        // The kept frames' memory goes as they are used.
        frame = std::move(kept_[nextKept_++]);
        return {};
    }
    if (!stream_) {
        return DecodeResult::Fail("no GIF open");
    }
    bool ended = false;
    if (DecodeResult read = stream_->Advance(screenWidth_, screenHeight_, frame, ended); !read) {
        return read;
    }
    return ended ? DecodeResult::Fail("no further frame") : DecodeResult{};
}

DecodeResult GifReader::Stream::Advance(int screenWidth, int screenHeight, GifFrame& frame, bool& ended) {
    if (DecodeResult read = NextHeader(screenWidth, screenHeight, frame, ended); !read || ended) {
        return read;
    }
    return ReadPixels(frame, true);
}

DecodeResult GifReader::Stream::NextHeader(int screenWidth, int screenHeight, GifFrame& frame, bool& ended) {
    ended = false;
    for (;;) {
        // A stream that ends at a record boundary without its trailer still ends cleanly.
        if (Remaining() == 0) {
            ended = true;
            return {};
        }
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            return GifFailure("broken GIF record", gif->Error);
        }
        if (type == TERMINATE_RECORD_TYPE) {
            ended = true;
            return {};
        }
        if (type == IMAGE_DESC_RECORD_TYPE) {
            return ReadFrameHeader(screenWidth, screenHeight, frame);
        }
        if (DecodeResult read = ReadExtension(); !read) {
            return read;
        }
    }
}

DecodeResult GifReader::Stream::ReadExtension() {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) {
        return GifFailure("broken GIF extension", gif->Error);
    }
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
            pendingTransparent = control.TransparentColor;
        }
    }
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) {
            return GifFailure("broken GIF extension", gif->Error);
        }
    }
    return {};
}

DecodeResult GifReader::Stream::ReadFrameHeader(int screenWidth, int screenHeight, GifFrame& frame) {
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
        return GifFailure("broken GIF frame", gif->Error);
    }
    // giflib records every frame's description for its own whole-file reader; nothing here reads
    // them, so they are dropped at once instead of growing with the number of frames.
    const GifImageDesc& desc = gif->Image;
    GifFreeSavedImages(gif.get());
    gif->ImageCount = 0;
    const int64_t declared = int64_t(desc.Width) * desc.Height;
    if (desc.Width < 0 || desc.Height < 0 || declared > picture::kMaxPicturePixels ||
        declared > int64_t(Remaining()) * kMaxPixelsPerByte) {
        return DecodeResult::Fail("a GIF frame is larger than its file can hold");
    }
    frame.left = desc.Left;
    frame.top = desc.Top;
    frame.width = desc.Width;
    frame.height = desc.Height;
    frame.interlaced = desc.Interlace;
    frame.transparentIndex = std::exchange(pendingTransparent, -1);
    FillPalette(desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap, frame.palette);
    frame.visibleWidth = VisibleLength(desc.Left, desc.Width, screenWidth);
    frame.visibleHeight = VisibleLength(desc.Top, desc.Height, screenHeight);
    return {};
}

DecodeResult GifReader::Stream::ReadPixels(GifFrame& frame, bool keep) {
    if (keep) {
        frame.indexes.resize(size_t(frame.visibleWidth) * size_t(frame.visibleHeight));
    }
    return int64_t(frame.width) * frame.height == 0 ? SkipImageData() : ReadRows(frame, keep);
}

// Every row is decoded (later records follow them); only rows and columns inside the screen are kept.
DecodeResult GifReader::Stream::ReadRows(GifFrame& frame, bool keep) {
    row->resize(size_t(frame.width));
    const int passes = frame.interlaced ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = frame.interlaced ? kPassStart[pass] : 0;
        const int step = frame.interlaced ? kPassStep[pass] : 1;
        for (int y = start; y < frame.height; y += step) {
            if (DGifGetLine(gif.get(), row->data(), frame.width) == GIF_ERROR) {
                return GifFailure("broken GIF image data", gif->Error);
            }
            if (keep && y < frame.visibleHeight && frame.visibleWidth > 0) {
                std::memcpy(frame.indexes.data() + size_t(y) * size_t(frame.visibleWidth), row->data(),
                            size_t(frame.visibleWidth));
            }
        }
    }
    return {};
}

// A frame without pixels still carries its (empty) image data blocks.
DecodeResult GifReader::Stream::SkipImageData() {
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif.get(), &codeSize, &block) == GIF_ERROR) {
        return GifFailure("broken GIF image data", gif->Error);
    }
    while (block != nullptr) {
        if (DGifGetCodeNext(gif.get(), &block) == GIF_ERROR) {
            return GifFailure("broken GIF image data", gif->Error);
        }
    }
    return {};
}

}  // namespace korvix::gif
