// PNG decoding through libpng, from memory. libpng reports errors by longjmp, so everything that
// lives across the setjmp is plain data reached through one state struct in the caller's frame.
// Rows are decoded straight into the colour plane (libpng's bytes at the start of each row, then
// widened to colours in place), so no other copy of the picture is made.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "korvix/picture/picture_decode.h"
#include "korvix/picture/png_rows.h"

namespace korvix::picture {

namespace {

struct PngReadState {
    std::span<const uint8_t> bytes;
    size_t position = 0;
    char error[200] = {};
    int channels = 0;          // bytes per pixel libpng delivers after the transforms
    int passes = 1;            // 7 for interlaced pictures
    int bitDepth = 0;
    Colour palette[256] = {};  // palette pictures are mapped here, so tRNS can never add alpha
    std::vector<png_bytep> rowPointers;
    DecodedPng* target = nullptr;
    std::vector<uint8_t>* packed = nullptr;  // working storage of the fast road
    std::vector<uint8_t>* rows = nullptr;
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

// Bytes per pixel libpng delivers once 16-bit samples are cut, grey below 8 bits widened, palette
// indices unpacked to one byte and RGB given a zero fourth byte (a colour as it is stored here).
int DeliveredChannels(int colourType) {
    return colourType == PNG_COLOR_TYPE_RGB ? 4 : SamplesPerPixel(colourType);
}

// Widens one row in place: libpng's bytes fill the start of the row's w colours. Pixels are
// widened from the last one back, so no byte is overwritten before it is read.
void WidenRow(PngReadState* st, int y) {
    DecodedPng& png = *st->target;
    const int w = png.colour.width;
    Colour* out = png.colour.Row(y);
    const uint8_t* in = reinterpret_cast<const uint8_t*>(out);
    uint8_t* alpha = png.hasAlpha ? png.alpha.data() + size_t(y) * size_t(w) : nullptr;
    switch (png.colourType) {
        case PNG_COLOR_TYPE_GRAY:
            for (int x = w - 1; x >= 0; --x) {
                const uint8_t g = in[x];
                out[x] = MakeColour(g, g, g);
            }
            break;
        case PNG_COLOR_TYPE_PALETTE:
            for (int x = w - 1; x >= 0; --x) {
                out[x] = st->palette[in[x]];
            }
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            for (int x = w - 1; x >= 0; --x) {
                const uint8_t g = in[2 * x];
                alpha[x] = in[2 * x + 1];
                out[x] = MakeColour(g, g, g);
            }
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = in + 4 * size_t(x);
                alpha[x] = p[3];
                out[x] = MakeColour(p[0], p[1], p[2]);
            }
            break;
        default:
            break;  // RGB arrives as colours already
    }
}

// The checks made on the raw bytes before libpng reads anything: the header chunk always comes
// first, so its size is capped, and the image data chunks present must be able to inflate to the
// picture's rows. Empty when the picture may be decoded, else why not.
std::string CheckBeforeDecoding(std::span<const uint8_t> bytes) {
    if (bytes.size() < 33 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
        return {};  // libpng reports the bad header
    }
    const uint64_t w = BigEndian32(bytes.data() + 16);
    const uint64_t h = BigEndian32(bytes.data() + 20);
    if (w * h > uint64_t(kMaxPicturePixels)) {
        return "picture has too many pixels";
    }
    const int samples = SamplesPerPixel(bytes[25]);
    if (samples == 0) {
        return {};
    }
    int64_t idatBytes = 0;
    for (size_t at = 8; at + 8 <= bytes.size();) {
        const uint64_t length = BigEndian32(bytes.data() + at);
        const uint64_t present = std::min<uint64_t>(length, bytes.size() - at - 8);
        if (std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0) {
            idatBytes += int64_t(present);
        } else if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) {
            break;
        }
        at += 8 + present + 4;
    }
    // Every row has its filter byte; interlaced pictures have more rows and padding, never less.
    const int64_t rawBytes = int64_t(h) + int64_t((w * h * uint64_t(samples) * bytes[24] + 7) / 8);
    if (!CompressedDataCanHold(idatBytes, rawBytes, kMaxInflateRatio)) {
        return "not enough image data for the picture's size";
    }
    return {};
}

// Header, transforms and layout check; sizes the target. False with st->error set when the
// picture cannot be taken.
bool PrepareRead(png_structp png, png_infop info, PngReadState* st) {
    png_set_read_fn(png, st, ReadFromMemory);
    png_set_user_limits(png, uint32_t(kMaxPicturePixels), uint32_t(kMaxPicturePixels));
    png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
    // Every chunk but IHDR, PLTE, tRNS, IDAT and IEND is skipped unread: none of the others
    // changes the pixels decoded here, and the declared length of some (sPLT, pCAL, sCAL, eXIf)
    // makes libpng allocate it whole before reading. tRNS is read into a fixed buffer and ignored.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    png_uint_32 w = 0;
    png_uint_32 h = 0;
    int depth = 0;
    int type = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &type, nullptr, nullptr, nullptr);
    st->channels = DeliveredChannels(type);
    st->bitDepth = depth;
    png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (type == PNG_COLOR_TYPE_RGB) {
        png_set_filler(png, 0, PNG_FILLER_AFTER);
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
    // The transforms must leave exactly the layout WidenRow reads (a tRNS chunk must add nothing).
    if (st->channels == 0 || png_get_channels(png, info) != st->channels ||
        png_get_rowbytes(png, info) != size_t(w) * size_t(st->channels)) {
        std::snprintf(st->error, sizeof st->error, "unsupported PNG layout");
        return false;
    }
    // Every pixel is written by the decode, so the planes are only sized, never cleared.
    DecodedPng& out = *st->target;
    out.colourType = type;
    out.hasAlpha = (type & PNG_COLOR_MASK_ALPHA) != 0;
    out.colour.width = int(w);
    out.colour.height = int(h);
    const size_t room = RowsAtOnceCapacity(type, int(w), int(h));
    if (out.colour.pixels.capacity() < room) {
        out.colour.pixels.clear();  // nothing of it is kept, so nothing is copied
        out.colour.pixels.reserve(room);
    }
    out.colour.pixels.resize(size_t(w) * size_t(h));
    out.alpha.resize(out.hasAlpha ? size_t(w) * size_t(h) : 0);
    return true;
}

// Reads the rows into the colour plane. Interlaced pictures need all rows at once.
bool ReadRows(png_structp png, PngReadState* st) {
    Bitmap& colour = st->target->colour;
    const int h = colour.height;
    if (st->passes > 1) {
        st->rowPointers.resize(size_t(h));
        for (int y = 0; y < h; ++y) {
            st->rowPointers[size_t(y)] = reinterpret_cast<png_bytep>(colour.Row(y));
        }
        png_read_image(png, st->rowPointers.data());
        for (int y = 0; y < h; ++y) {
            WidenRow(st, y);
        }
        return true;
    }
    // libpng has read up to the first image data chunk's header; the fast road starts there.
    if (st->position >= 8 && DecodePngRowsAtOnce(st->bytes, st->position - 8, st->bitDepth, st->palette,
                                                 *st->target, *st->packed, *st->rows)) {
        return true;
    }
    for (int y = 0; y < h; ++y) {
        png_read_row(png, reinterpret_cast<png_bytep>(colour.Row(y)), nullptr);
        WidenRow(st, y);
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

// Decodes into `target`, reusing its storage and the buffers' working storage; on failure
// `target` holds part of a picture.
DecodeResult DecodePngInto(std::span<const uint8_t> bytes, DecodedPng& target, DecodeBuffers& buffers) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        return DecodeResult::Fail("not a PNG file");
    }
    if (std::string refused = CheckBeforeDecoding(bytes); !refused.empty()) {
        return DecodeResult::Fail(std::move(refused));
    }
    auto st = std::make_unique<PngReadState>();
    st->bytes = bytes;
    st->target = &target;
    st->packed = &buffers.packed;
    st->rows = &buffers.rows;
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
    return ok ? DecodeResult{} : DecodeResult::Fail(st->error);
}

}  // namespace

DecodeResult DecodePngMemory(std::span<const uint8_t> bytes, DecodedPng& out, DecodeBuffers& buffers) {
    DecodedPng work;
    work.colour = std::move(buffers.colour);
    work.alpha = std::move(buffers.plane);
    DecodeResult r = DecodePngInto(bytes, work, buffers);
    if (r) {
        std::swap(work, out);
    }
    buffers.colour = std::move(work.colour);
    buffers.plane = std::move(work.alpha);
    return r;
}

DecodeResult DecodePngMemory(std::span<const uint8_t> bytes, DecodedPng& out) {
    DecodeBuffers buffers;
    return DecodePngMemory(bytes, out, buffers);
}

}  // namespace korvix::picture
