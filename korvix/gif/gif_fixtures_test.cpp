#include "korvix/gif/gif_fixtures.h"

#include <gif_lib.h>
#include <stdexcept>

namespace korvix::gif::testing {

namespace {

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
    int size = 2;
    while (size < int(colours.size())) {
        size *= 2;
    }
    std::vector<GifColorType> entries(size_t(size), GifColorType{0, 0, 0});
    for (size_t i = 0; i < colours.size(); ++i) {
        entries[i] = {picture::RedOf(colours[i]), picture::GreenOf(colours[i]), picture::BlueOf(colours[i])};
    }
    return GifMakeMapObject(size, entries.data());
}

void Check(int result, const char* what) {
    if (result == GIF_ERROR) {
        throw std::runtime_error(what);
    }
}

void PutFrame(GifFileType* gif, const FrameSpec& f) {
    if (f.transparent >= 0 || f.disposal != 0) {
        GraphicsControlBlock control{};
        control.DisposalMode = f.disposal;
        control.DelayTime = 10;
        control.TransparentColor = f.transparent;
        GifByteType extension[4];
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
    GifFreeMapObject(local);
    Check(put, "image descriptor");
    std::vector<GifPixelType> row(size_t(f.width));
    auto putRow = [&](int y) {
        for (int x = 0; x < f.width; ++x) {
            row[size_t(x)] = f.indexes.at(size_t(y) * size_t(f.width) + size_t(x));
        }
        Check(EGifPutLine(gif, row.data(), f.width), "line");
    };
    if (f.interlaced) {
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

void PutWord(std::vector<uint8_t>& out, int value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// Colour table flag, its size field and the table itself.
uint8_t TableFlags(const std::vector<Colour>& colours) {
    if (colours.empty()) {
        return 0;
    }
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

}  // namespace

std::vector<uint8_t> EncodeGif(const GifSpec& spec) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
    if (gif == nullptr) {
        throw std::runtime_error("EGifOpen");
    }
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = MakeMap(spec.globalPalette);
    const int put = EGifPutScreenDesc(gif, spec.width, spec.height, 8, 0, global);
    GifFreeMapObject(global);
    try {
        Check(put, "screen descriptor");
        for (const FrameSpec& frame : spec.frames) {
            PutFrame(gif, frame);
        }
    } catch (...) {
        EGifCloseFile(gif, &error);
        throw;
    }
    Check(EGifCloseFile(gif, &error), "close");
    return out;
}

std::vector<uint8_t> RawGif(int screenWidth, int screenHeight, const std::vector<Colour>& globalPalette,
                            const RawFrame& frame) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    PutWord(out, screenWidth);
    PutWord(out, screenHeight);
    out.push_back(TableFlags(globalPalette));
    out.push_back(0);  // background
    out.push_back(0);  // aspect
    PutTable(out, globalPalette);

    out.push_back(0x2C);
    PutWord(out, frame.left);
    PutWord(out, frame.top);
    PutWord(out, frame.width);
    PutWord(out, frame.height);
    out.push_back(TableFlags(frame.localPalette));
    PutTable(out, frame.localPalette);

    // Every index as a literal right after a clear code, so the code width never grows.
    const int bits = frame.codeSize + 1;
    const uint32_t clear = 1u << frame.codeSize;
    std::vector<uint8_t> data;
    uint32_t acc = 0;
    int filled = 0;
    auto put = [&](uint32_t code) {
        acc |= code << filled;
        filled += bits;
        while (filled >= 8) {
            data.push_back(uint8_t(acc));
            acc >>= 8;
            filled -= 8;
        }
    };
    for (uint8_t index : frame.indexes) {
        put(clear);
        put(index);
    }
    put(clear + 1);  // end of information
    if (filled > 0) {
        data.push_back(uint8_t(acc));
    }
    out.push_back(uint8_t(frame.codeSize));
    for (size_t i = 0; i < data.size(); i += 255) {
        const size_t n = std::min<size_t>(255, data.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    out.push_back(0);
    out.push_back(0x3B);
    return out;
}

}  // namespace korvix::gif::testing
