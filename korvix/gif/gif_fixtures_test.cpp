/*
 * Builds GIF byte streams for the tests in two ways. EncodeGif drives giflib's encoder through a
 * write callback that appends to a local vector: first a screen descriptor, then for each frame an
 * optional graphic control extension, an image descriptor with an optional local map, and its
 * rows, in pass order when interlaced. RawGif and FlatFramesGif bypass giflib and assemble the
 * bytes themselves. They share the same steps: ScreenStart, PutImageDesc, LZW codes packed by
 * CodeWriter, PutImageData's sub-blocks and the 0x3B trailer. A giflib step that fails becomes a
 * std::runtime_error through Check.
 */
#include "korvix/gif/gif_fixtures.h"

#include <algorithm>
#include <gif_lib.h>
#include <stdexcept>

namespace korvix::gif::testing {

namespace {

// giflib's output callback. UserData is the vector that EncodeGif passes to EGifOpen; every byte
// is appended, and the full length is reported as written.
int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// A giflib colour map of the colours, padded with black to a power of two; null for none.
ColorMapObject* MakeMap(const std::vector<Colour>& colours) {
    if (colours.empty()) {
        return nullptr;
    }
    // Picks the smallest power of two, at least 2, that holds the colours: 1 colour gives 2, 3
    // give 4, 5 give 8. The padding entries stay black.
    int size = 2;
    while (size < int(colours.size())) {
        size *= 2;
    }
    std::vector<GifColorType> entries(size_t(size), GifColorType{0, 0, 0});
    for (size_t i = 0; i < colours.size(); ++i) {
        entries[i] = {picture::RedOf(colours[i]), picture::GreenOf(colours[i]), picture::BlueOf(colours[i])};
    }
    // The caller frees the returned map with GifFreeMapObject, as EncodeGif and PutFrame do once
    // the descriptor has been written.
    return GifMakeMapObject(size, entries.data());
}

// Turns giflib's GIF_ERROR result into an exception named after the failed step.
void Check(int result, const char* what) {
    if (result == GIF_ERROR) {
        throw std::runtime_error(what);
    }
}

void PutFrame(GifFileType* gif, const FrameSpec& f) {
    // The extension is written only when a transparent index or a disposal is asked for. The delay
    // is always 10. A frame with a disposal but transparent -1 passes -1 through as its
    // transparent colour.
    if (f.transparent >= 0 || f.disposal != 0) {
        GraphicsControlBlock control{};
        control.DisposalMode = f.disposal;
        control.DelayTime = 10;
        control.TransparentColor = f.transparent;
        GifByteType extension[4];
        // Fills the 4-byte extension body from the control block and returns its length.
        const size_t length = EGifGCBToExtension(&control, extension);
        Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension), "extension");
    }
    ColorMapObject* local = MakeMap(f.localPalette);
    if (local == nullptr && gif->Image.ColorMap != nullptr) {
        // The encoder forgets, without freeing, the previous frame's local map here.
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
    }
    const int put = EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local);
    // The map is freed before the result is checked, so it is released on the failing path too.
    GifFreeMapObject(local);
    Check(put, "image descriptor");
    std::vector<GifPixelType> row(size_t(f.width));
    auto putRow = [&](int y) {
        for (int x = 0; x < f.width; ++x) {
            // at() throws std::out_of_range when indexes holds fewer than width * height values.
            row[size_t(x)] = f.indexes.at(size_t(y) * size_t(f.width) + size_t(x));
        }
        Check(EGifPutLine(gif, row.data(), f.width), "line");
    };
    if (f.interlaced) {
        // The four interlace passes: every 8th row from 0, every 8th from 4, every 4th from 2,
        // every 2nd from 1. For a height of 5 the rows go 0, 4, 2, 1, 3.
        const int start[] = {0, 4, 2, 1};
        const int step[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = start[pass]; y < f.height; y += step[pass]) {
                putRow(y);
            }
        }
    } else {
        for (int y = 0; y < f.height; ++y) {
            putRow(y);
        }
    }
}

// Little-endian 16 bits. Values above 65535 lose their high bits.
void PutWord(std::vector<uint8_t>& out, int value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// Colour table flag, its size field and the table itself.
uint8_t TableFlags(const std::vector<Colour>& colours) {
    if (colours.empty()) {
        return 0;
    }
    // The size field is bits - 1 and declares 2^bits entries. 4 colours give bits 2 and the byte
    // 0x81. 3 colours also give 0x81, but PutTable writes only 3 entries, so callers pass a power
    // of two.
    int bits = 1;
    while ((1 << bits) < int(colours.size())) {
        ++bits;
    }
    return uint8_t(0x80 | (bits - 1));
}

void PutTable(std::vector<uint8_t>& out, const std::vector<Colour>& colours) {
    for (Colour c : colours) {
        out.push_back(picture::RedOf(c));
        out.push_back(picture::GreenOf(c));
        out.push_back(picture::BlueOf(c));
    }
}

// A screen descriptor with its global map.
std::vector<uint8_t> ScreenStart(int width, int height, const std::vector<Colour>& palette) {
    // GIF89a signature, then the screen width and height, little-endian.
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    PutWord(out, width);
    PutWord(out, height);
    out.push_back(TableFlags(palette));
    out.push_back(0);  // background
    out.push_back(0);  // aspect
    PutTable(out, palette);
    return out;
}

void PutImageDesc(std::vector<uint8_t>& out, int left, int top, int width, int height,
                  const std::vector<Colour>& localPalette) {
    // 0x2C is the image separator. The interlace flag is never set here.
    out.push_back(0x2C);
    PutWord(out, left);
    PutWord(out, top);
    PutWord(out, width);
    PutWord(out, height);
    out.push_back(TableFlags(localPalette));
    PutTable(out, localPalette);
}

// LZW codes packed low bit first.
class CodeWriter {
public:
    // New bits go above the ones already pending, and whole bytes leave low first. Put(4, 3) then
    // Put(1, 3) leaves acc_ = 4 | 1 << 3 = 12 with 6 bits pending and no byte written yet. Codes
    // are not masked, so each must fit in `bits`.
    void Put(uint32_t code, int bits) {
        acc_ |= uint64_t(code) << filled_;
        filled_ += bits;
        while (filled_ >= 8) {
            data_.push_back(uint8_t(acc_));
            acc_ >>= 8;
            filled_ -= 8;
        }
    }
    // The last partial byte is padded with zero bits. data_ is moved out, so one writer yields one
    // stream.
    std::vector<uint8_t> Finish() {
        if (filled_ > 0) {
            data_.push_back(uint8_t(acc_));
        }
        return std::move(data_);
    }

private:
    std::vector<uint8_t> data_;
    // Holds fewer than 8 pending bits between calls.
    uint64_t acc_ = 0;
    int filled_ = 0;
};

// The code size byte, the data in sub-blocks of up to 255 bytes and the block terminator.
void PutImageData(std::vector<uint8_t>& out, int codeSize, const std::vector<uint8_t>& data) {
    // The LZW minimum code size comes first, then the data.
    out.push_back(uint8_t(codeSize));
    // 600 bytes go out as sub-blocks of 255, 255 and 90. Empty data writes only the terminator.
    for (size_t i = 0; i < data.size(); i += 255) {
        const size_t n = std::min<size_t>(255, data.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    out.push_back(0);
}

}  // namespace

std::vector<uint8_t> EncodeGif(const GifSpec& spec) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
    if (gif == nullptr) {
        throw std::runtime_error("EGifOpen");
    }
    // Asks for the GIF89a signature in the header.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = MakeMap(spec.globalPalette);
    // Colour resolution 8, background index 0.
    const int put = EGifPutScreenDesc(gif, spec.width, spec.height, 8, 0, global);
    GifFreeMapObject(global);
    // On any failure the encoder is closed to release its state, then the exception carries on and
    // `out` is dropped.
    try {
        Check(put, "screen descriptor");
        for (const FrameSpec& frame : spec.frames) {
            PutFrame(gif, frame);
        }
    } catch (...) {
        EGifCloseFile(gif, &error);
        throw;
    }
    // Closing writes the trailer, and the handle is gone afterwards.
    Check(EGifCloseFile(gif, &error), "close");
    return out;
}

std::vector<uint8_t> RawGif(int screenWidth, int screenHeight, const std::vector<Colour>& globalPalette,
                            const RawFrame& frame) {
    std::vector<uint8_t> out = ScreenStart(screenWidth, screenHeight, globalPalette);
    PutImageDesc(out, frame.left, frame.top, frame.width, frame.height, frame.localPalette);

    // Every index as a literal right after a clear code, so the code width never grows.
    const int bits = frame.codeSize + 1;
    // The clear code is 2^codeSize and end of information is clear + 1. With codeSize 2, bits is
    // 3, clear is 4 and end is 5. Indexes {0, 1} give the codes 4, 0, 4, 1, 5: 15 bits, so 2
    // bytes. Each index must fit in codeSize + 1 bits.
    const uint32_t clear = 1u << frame.codeSize;
    CodeWriter codes;
    for (uint8_t index : frame.indexes) {
        codes.Put(clear, bits);
        codes.Put(index, bits);
    }
    codes.Put(clear + 1, bits);  // end of information
    PutImageData(out, frame.codeSize, codes.Finish());
    // GIF trailer.
    out.push_back(0x3B);
    return out;
}

std::vector<uint8_t> FlatFramesGif(int width, int height, int frameHeight, const std::vector<Colour>& palette,
                                   const std::vector<uint8_t>& frameIndexes) {
    std::vector<uint8_t> out = ScreenStart(width, height, palette);
    // Code size 2 matches the 4-colour global map.
    constexpr int kCodeSize = 2;
    constexpr uint32_t kClear = 1u << kCodeSize;
    constexpr uint32_t kEnd = kClear + 1;
    // The largest code that fits in 12 bits.
    constexpr uint32_t kMaxCode = 4095;
    for (size_t k = 0; k < frameIndexes.size(); ++k) {
        const uint8_t index = frameIndexes[k];
        // No local map. The top is k * frameHeight modulo the height: a height of 10 with
        // frameHeight 4 gives tops 0, 4, 8, 2.
        PutImageDesc(out, 0, int(k * size_t(frameHeight) % size_t(height)), width, frameHeight, {});
        // A run of one index: each code stands for one pixel more than the one before, until the
        // table is full and a clear code starts it again. `codeOfLength[n]` codes n pixels.
        CodeWriter codes;
        int bits = kCodeSize + 1;
        uint32_t next = kEnd + 1;
        // Indexed by run length, up to kMaxCode + 1.
        std::vector<uint32_t> codeOfLength(kMaxCode + 2);
        int64_t longest = 1;
        // The code width grows once the next free code no longer fits, as giflib writes it.
        auto put = [&](uint32_t code) {
            codes.Put(code, bits);
            // The code is written at the current width first, and only then is the width raised.
            // From a clear, next goes 6, 7, 8: code 7 still goes out in 3 bits, and the one after
            // it in 4.
            if (next >= (1u << bits) && code <= kMaxCode) {
                ++bits;
            }
        };
        put(kClear);
        // Runs grow by one pixel each time. A frame of 10 pixels goes out as runs of 1, 2, 3 and
        // 4: the literal index, then codes 6, 7 and 8.
        for (int64_t remaining = int64_t(width) * frameHeight; remaining > 0;) {
            const int64_t length = std::min(longest, remaining);
            // A run of 1 is the literal index. Longer runs use the code recorded for that length.
            put(length == 1 ? index : codeOfLength[size_t(length)]);
            remaining -= length;
            if (remaining == 0) {
                break;
            }
            // Once the table reaches 4095, a clear code restarts it at 3 bits with runs of 1.
            if (next >= kMaxCode) {
                put(kClear);
                next = kEnd + 1;
                bits = kCodeSize + 1;
                longest = 1;
            } else {
                // The entry the decoder adds after this code is this run plus one more pixel of
                // the same index, so it codes length + 1.
                codeOfLength[size_t(length + 1)] = next++;
                longest = std::max(longest, length + 1);
            }
        }
        // End of information closes each frame's data.
        put(kEnd);
        PutImageData(out, kCodeSize, codes.Finish());
    }
    out.push_back(0x3B);
    return out;
}

}  // namespace korvix::gif::testing
