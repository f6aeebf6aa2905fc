// JPEG decoding through libjpeg (6b API), from memory. libjpeg reports errors through its error
// manager, which longjmps back here; everything that lives across the setjmp is plain data in one
// state struct in the caller's frame.
#include <cstdio>
#include <csetjmp>
#include <memory>
#include <new>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "korvix/picture/picture_decode.h"

namespace korvix::picture {

namespace {

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

struct JpegReadState {
    jpeg_decompress_struct cinfo;
    JpegErrorManager error;
    bool tooLarge = false;
    std::vector<uint8_t> row;
    Bitmap result;
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// A picture that ends early would be filled with grey by the decoder: that is an error here, not
// a warning, so a truncated file never becomes a silently wrong block.
void OnJpegMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
        OnJpegError(cinfo);
    }
}

void StoreRow(JpegReadState* st, int y) {
    const jpeg_decompress_struct& c = st->cinfo;
    const uint8_t* in = st->row.data();
    Colour* out = st->result.Row(y);
    const int w = int(c.output_width);
    if (c.out_color_space == JCS_GRAYSCALE) {
        for (int x = 0; x < w; ++x) {
            out[x] = MakeColour(in[x], in[x], in[x]);
        }
    } else if (c.out_color_space == JCS_CMYK) {
        // Files with an Adobe marker store CMYK inverted (255 = no ink), as image editors write it.
        const bool inverted = c.saw_Adobe_marker != 0;
        for (int x = 0; x < w; ++x, in += 4) {
            const unsigned k = inverted ? in[3] : 255u - in[3];
            auto channel = [&](uint8_t v) { return uint8_t((inverted ? v : 255u - v) * k / 255u); };
            out[x] = MakeColour(channel(in[0]), channel(in[1]), channel(in[2]));
        }
    } else {
        for (int x = 0; x < w; ++x, in += 3) {
            out[x] = MakeColour(in[0], in[1], in[2]);
        }
    }
}

bool DecodeRows(JpegReadState* st, std::span<const uint8_t> bytes) {
    j_decompress_ptr c = &st->cinfo;
    jpeg_create_decompress(c);
    jpeg_mem_src(c, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(c, TRUE);
    if (uint64_t(c->image_width) * uint64_t(c->image_height) > uint64_t(kMaxPicturePixels)) {
        st->tooLarge = true;
        return false;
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
            c->out_color_space = JCS_RGB;
            break;
    }
    c->dct_method = JDCT_ISLOW;
    c->scale_num = 1;
    c->scale_denom = 1;
    jpeg_start_decompress(c);
    st->result = Bitmap(int(c->output_width), int(c->output_height));
    st->row.assign(size_t(c->output_width) * size_t(c->output_components), 0);
    while (c->output_scanline < c->output_height) {
        JSAMPROW rows[1] = {st->row.data()};
        const int y = int(c->output_scanline);
        if (jpeg_read_scanlines(c, rows, 1) != 1) {
            std::snprintf(st->error.message, sizeof st->error.message, "JPEG data ends early");
            return false;
        }
        StoreRow(st, y);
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

}  // namespace

DecodeResult DecodeJpegMemory(std::span<const uint8_t> bytes, Bitmap& out) {
    if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        return DecodeResult::Fail("not a JPEG file");
    }
    auto st = std::make_unique<JpegReadState>();  // value-initialised: a destroy before create is safe
    bool ok = false;
    try {
        ok = ReadJpeg(st.get(), bytes);
    } catch (const std::bad_alloc&) {
        std::snprintf(st->error.message, sizeof st->error.message, "out of memory");
    }
    jpeg_destroy_decompress(&st->cinfo);
    if (!ok) {
        return DecodeResult::Fail(st->tooLarge ? "picture has too many pixels" : std::string(st->error.message));
    }
    out = std::move(st->result);
    return {};
}

DecodeResult DecodeJpegFile(const std::string& path, Bitmap& out) {
    std::vector<uint8_t> bytes;
    DecodeResult r = ReadPictureFile(path, bytes);
    if (!r) {
        return r;
    }
    return DecodeJpegMemory(bytes, out);
}

}  // namespace korvix::picture
