// PNG decoding through libpng, from memory. libpng reports errors by longjmp, so everything that
// lives across the setjmp is plain data reached through one state struct in the caller's frame.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "korvix/picture/picture_decode.h"

namespace korvix::picture {

namespace {

struct PngReadState {
    std::span<const uint8_t> bytes;
    size_t position = 0;
    char error[200] = {};
    bool tooLarge = false;
    int channels = 0;            // bytes per pixel after the transforms
    int passes = 1;              // 7 for interlaced pictures
    Colour palette[256] = {};    // palette pictures are mapped here, so tRNS can never add alpha
    std::vector<uint8_t> image;  // interlaced pictures: all rows
    std::vector<png_bytep> rowPointers;
    std::vector<uint8_t> row;    // one row otherwise
    DecodedPng result;
};

void ReadFromMemory(png_structp png, png_bytep data, size_t length) {
    auto* st = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (length > st->bytes.size() - st->position) {
        png_error(png, "unexpected end of file");
    }
    std::memcpy(data, st->bytes.data() + st->position, length);
    st->position += length;
}

void OnPngError(png_structp png, png_const_charp message) {
    auto* st = static_cast<PngReadState*>(png_get_error_ptr(png));
    std::snprintf(st->error, sizeof st->error, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Channels of each colour type once 16-bit samples are cut, grey below 8 bits widened and palette
// indices unpacked to one byte (expansion to RGB is ours, after libpng).
int ChannelsOf(int colourType) {
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return 4;
        default:
            return 0;
    }
}

// One decoded row into the colour bitmap and, with alpha, the alpha plane.
void StoreRow(PngReadState* st, const uint8_t* in, int y) {
    DecodedPng& png = st->result;
    const int w = png.colour.width;
    Colour* out = png.colour.Row(y);
    uint8_t* alpha = png.hasAlpha ? png.alpha.data() + size_t(y) * size_t(w) : nullptr;
    switch (png.colourType) {
        case PNG_COLOR_TYPE_GRAY:
            for (int x = 0; x < w; ++x) {
                out[x] = MakeColour(in[x], in[x], in[x]);
            }
            break;
        case PNG_COLOR_TYPE_PALETTE:
            for (int x = 0; x < w; ++x) {
                out[x] = st->palette[in[x]];
            }
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            for (int x = 0; x < w; ++x, in += 2) {
                out[x] = MakeColour(in[0], in[0], in[0]);
                alpha[x] = in[1];
            }
            break;
        case PNG_COLOR_TYPE_RGB:
            for (int x = 0; x < w; ++x, in += 3) {
                out[x] = MakeColour(in[0], in[1], in[2]);
            }
            break;
        default:
            for (int x = 0; x < w; ++x, in += 4) {
                out[x] = MakeColour(in[0], in[1], in[2]);
                alpha[x] = in[3];
            }
            break;
    }
}

// Header, transforms and size checks; allocates the result. False with st->error set when the
// picture cannot be taken.
bool PrepareRead(png_structp png, png_infop info, PngReadState* st) {
    png_set_read_fn(png, st, ReadFromMemory);
    png_set_user_limits(png, uint32_t(kMaxPicturePixels), uint32_t(kMaxPicturePixels));
    png_read_info(png, info);
    png_uint_32 w = 0;
    png_uint_32 h = 0;
    int depth = 0;
    int type = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &type, nullptr, nullptr, nullptr);
    if (uint64_t(w) * uint64_t(h) > uint64_t(kMaxPicturePixels)) {
        st->tooLarge = true;
        return false;
    }
    st->channels = ChannelsOf(type);
    png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_set_packing(png);
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) != 0) {
            for (int i = 0; i < count && i < 256; ++i) {
                st->palette[i] = MakeColour(entries[i].red, entries[i].green, entries[i].blue);
            }
        }
    }
    st->passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The transforms must leave exactly the layout StoreRow reads (a tRNS chunk must add nothing).
    if (st->channels == 0 || png_get_channels(png, info) != st->channels ||
        png_get_rowbytes(png, info) != size_t(w) * size_t(st->channels)) {
        std::snprintf(st->error, sizeof st->error, "unsupported PNG layout");
        return false;
    }
    DecodedPng& out = st->result;
    out.colourType = type;
    out.hasAlpha = (type & PNG_COLOR_MASK_ALPHA) != 0;
    out.colour = Bitmap(int(w), int(h));
    if (out.hasAlpha) {
        out.alpha.assign(size_t(w) * size_t(h), 0);
    }
    return true;
}

// Reads the rows into the result. Interlaced pictures need all rows at once.
bool ReadRows(png_structp png, PngReadState* st) {
    const int h = st->result.colour.height;
    const size_t rowBytes = size_t(st->result.colour.width) * size_t(st->channels);
    if (st->passes > 1) {
        st->image.assign(rowBytes * size_t(h), 0);
        st->rowPointers.resize(size_t(h));
        for (int y = 0; y < h; ++y) {
            st->rowPointers[size_t(y)] = st->image.data() + rowBytes * size_t(y);
        }
        png_read_image(png, st->rowPointers.data());
        for (int y = 0; y < h; ++y) {
            StoreRow(st, st->rowPointers[size_t(y)], y);
        }
        return true;
    }
    st->row.assign(rowBytes, 0);
    for (int y = 0; y < h; ++y) {
        png_read_row(png, st->row.data(), nullptr);
        StoreRow(st, st->row.data(), y);
    }
    return true;
}

// The only function with a setjmp; it has no locals, and everything libpng's longjmp may cut
// short lives in *st.
bool ReadPng(png_structp png, png_infop info, PngReadState* st) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    return PrepareRead(png, info, st) && ReadRows(png, st);
}

// The header chunk always comes first: its size is checked before libpng reads anything else.
bool HeaderTooLarge(std::span<const uint8_t> bytes) {
    if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
        return false;  // libpng reports the bad header
    }
    auto be32 = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
               uint32_t(bytes[at + 3]);
    };
    return uint64_t(be32(16)) * uint64_t(be32(20)) > uint64_t(kMaxPicturePixels);
}

}  // namespace

DecodeResult DecodePngMemory(std::span<const uint8_t> bytes, DecodedPng& out) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        return DecodeResult::Fail("not a PNG file");
    }
    if (HeaderTooLarge(bytes)) {
        return DecodeResult::Fail("picture has too many pixels");
    }
    auto st = std::make_unique<PngReadState>();
    st->bytes = bytes;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, st.get(), OnPngError, OnPngWarning);
    if (png == nullptr) {
        return DecodeResult::Fail("cannot start the PNG decoder");
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return DecodeResult::Fail("cannot start the PNG decoder");
    }
    bool ok = false;
    try {
        ok = ReadPng(png, info, st.get());
    } catch (const std::bad_alloc&) {
        std::snprintf(st->error, sizeof st->error, "out of memory");
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        return DecodeResult::Fail(st->tooLarge ? "picture has too many pixels" : std::string(st->error));
    }
    out = std::move(st->result);
    return {};
}

DecodeResult DecodePngFile(const std::string& path, DecodedPng& out) {
    std::vector<uint8_t> bytes;
    DecodeResult r = ReadPictureFile(path, bytes);
    if (!r) {
        return r;
    }
    return DecodePngMemory(bytes, out);
}

}  // namespace korvix::picture
