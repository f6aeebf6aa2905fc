// JPEG decoding through libjpeg (6b API), from memory. libjpeg reports errors through its error
// manager, which longjmps back here; everything that lives across the setjmp is plain data in one
// state struct in the caller's frame. Rows are decoded straight into the bitmap (libjpeg's bytes
// at the start of each row, then made colours in place).
#include <algorithm>
#include <cstdio>
#include <csetjmp>
#include <memory>
#include <new>
#include <utility>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "korvix/picture/picture_decode.h"

namespace korvix::picture {

namespace {

// Rows handed to libjpeg per call; it fills as many as its upsampler has ready.
constexpr int kRowsPerRead = 16;

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

struct JpegReadState {
    jpeg_decompress_struct cinfo;
    JpegErrorManager error;
    Bitmap* target = nullptr;
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// A picture whose data ends early, at the end of the file or at a marker inside a scan, would be
// filled with grey by the decoder: that is an error here, not a warning, so a truncated file never
// becomes a silently wrong block.
void OnJpegMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER)) {
        OnJpegError(cinfo);
    }
}

// The fewest bits of coded data the picture's blocks need: every block of every component is
// coded at least once, in a sequential scan with a DC code and an end-of-block code of at least
// one bit each, in a progressive file within its DC scan with at least one bit.
uint64_t FewestCodedBits(const jpeg_decompress_struct& c) {
    uint64_t blocks = 0;
    for (int i = 0; i < c.num_components; ++i) {
        blocks += uint64_t(c.comp_info[i].width_in_blocks) * uint64_t(c.comp_info[i].height_in_blocks);
    }
    return blocks * (c.progressive_mode ? 1u : 2u);
}

// Makes one row of libjpeg's bytes (at the start of the row) colours, in place: grey is widened
// from the last pixel back; RGB arrives with a fourth byte, CMYK with four, both the size of a
// colour.
void StoreRow(const jpeg_decompress_struct& c, Colour* out) {
    const uint8_t* in = reinterpret_cast<const uint8_t*>(out);
    const int w = int(c.output_width);
    if (c.out_color_space == JCS_GRAYSCALE) {
        for (int x = w - 1; x >= 0; --x) {
            out[x] = MakeColour(in[x], in[x], in[x]);
        }
    } else if (c.out_color_space == JCS_CMYK) {
        // Files with an Adobe marker store CMYK inverted (255 = no ink), as image editors write it.
        const bool inverted = c.saw_Adobe_marker != 0;
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = in + 4 * size_t(x);
            const unsigned k = inverted ? p[3] : 255u - p[3];
            auto channel = [&](uint8_t v) { return uint8_t((inverted ? v : 255u - v) * k / 255u); };
            out[x] = MakeColour(channel(p[0]), channel(p[1]), channel(p[2]));
        }
    } else {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = in + 4 * size_t(x);
            out[x] = MakeColour(p[0], p[1], p[2]);
        }
    }
}

// Header checks; false with the message set when the picture is refused before any pixel is
// allocated.
bool Refuse(JpegReadState* st, const char* why) {
    std::snprintf(st->error.message, sizeof st->error.message, "%s", why);
    return false;
}

bool DecodeRows(JpegReadState* st, std::span<const uint8_t> bytes) {
    j_decompress_ptr c = &st->cinfo;
    jpeg_create_decompress(c);
    jpeg_mem_src(c, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(c, TRUE);
    if (uint64_t(c->image_width) * uint64_t(c->image_height) > uint64_t(kMaxPicturePixels)) {
        return Refuse(st, "picture has too many pixels");
    }
    // Arithmetic coding can code a block in a small fraction of a bit, so its data bounds nothing.
    if (c->arith_code) {
        return Refuse(st, "arithmetic-coded JPEG is not supported");
    }
    if (uint64_t(c->src->bytes_in_buffer) * 8 < FewestCodedBits(*c)) {
        return Refuse(st, "not enough image data for the picture's size");
    }
    switch (c->jpeg_color_space) {
        case JCS_GRAYSCALE:
            c->out_color_space = JCS_GRAYSCALE;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            c->out_color_space = JCS_CMYK;
            break;
        default:
            c->out_color_space = JCS_EXT_RGBX;
            break;
    }
    c->dct_method = JDCT_ISLOW;
    c->scale_num = 1;
    c->scale_denom = 1;
    jpeg_start_decompress(c);
    // Every pixel is written by the decode, so the bitmap is only sized, never cleared.
    Bitmap& out = *st->target;
    out.width = int(c->output_width);
    out.height = int(c->output_height);
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    JSAMPROW rows[kRowsPerRead];
    while (c->output_scanline < c->output_height) {
        const int first = int(c->output_scanline);
        const int wanted = std::min(kRowsPerRead, out.height - first);
        for (int i = 0; i < wanted; ++i) {
            rows[i] = reinterpret_cast<JSAMPROW>(out.Row(first + i));
        }
        const int got = int(jpeg_read_scanlines(c, rows, JDIMENSION(wanted)));
        if (got <= 0) {
            return Refuse(st, "JPEG data ends early");
        }
        for (int i = 0; i < got; ++i) {
            StoreRow(*c, out.Row(first + i));
        }
    }
    jpeg_finish_decompress(c);
    return true;
}

// The only function with a setjmp; it has no locals of its own.
bool ReadJpeg(JpegReadState* st, std::span<const uint8_t> bytes) {
    st->cinfo.err = jpeg_std_error(&st->error.pub);
    st->error.pub.error_exit = OnJpegError;
    st->error.pub.emit_message = OnJpegMessage;
    if (setjmp(st->error.jump) != 0) {
        return false;
    }
    return DecodeRows(st, bytes);
}

// Decodes into `target`, reusing its storage; on failure `target` holds part of a picture.
DecodeResult DecodeJpegInto(std::span<const uint8_t> bytes, Bitmap& target) {
    if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        return DecodeResult::Fail("not a JPEG file");
    }
    auto st = std::make_unique<JpegReadState>();  // value-initialised: a destroy before create is safe
    st->target = &target;
    bool ok = false;
    try {
        ok = ReadJpeg(st.get(), bytes);
    } catch (const std::bad_alloc&) {
        std::snprintf(st->error.message, sizeof st->error.message, "out of memory");
    }
    jpeg_destroy_decompress(&st->cinfo);
    return ok ? DecodeResult{} : DecodeResult::Fail(st->error.message);
}

}  // namespace

DecodeResult DecodeJpegMemory(std::span<const uint8_t> bytes, Bitmap& out, DecodeBuffers& buffers) {
    DecodeResult r = DecodeJpegInto(bytes, buffers.colour);
    if (r) {
        std::swap(buffers.colour, out);
    }
    return r;
}

DecodeResult DecodeJpegMemory(std::span<const uint8_t> bytes, Bitmap& out) {
    DecodeBuffers buffers;
    return DecodeJpegMemory(bytes, out, buffers);
}

}  // namespace korvix::picture
