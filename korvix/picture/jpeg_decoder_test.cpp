// The JPEG decoder against libjpeg's own decode of the same files, one row at a time: generated
// pictures of every kind the encoder writes, and damaged ones, give the same pixels, except that
// data ending early inside a scan is an error here where libjpeg only warns.
#include <gtest/gtest.h>
#include <stdio.h>

#include <csetjmp>
#include <random>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "korvix/picture/picture_decode.h"
#include "korvix/picture/picture_fixtures.h"

namespace korvix::picture {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::EncodeJpeg;
using testing::JpegSpec;

// Keeps libjpeg's error manager as the first member, so the `c->err` pointer that libjpeg hands
// back can be cast to the whole Reference. It also holds the jump target for errors, the early-end
// flag and one output row.
struct Reference {
    jpeg_error_mgr pub;
    jmp_buf jump;
    bool endedEarly = false;  // libjpeg warned that a scan's data ended before its blocks did
    Bytes row;
};

// Replaces libjpeg's `error_exit`, which must not return. It jumps back to the `setjmp` in
// RunReference, so a fatal libjpeg error makes ReferenceDecode return false instead of ending the
// process.
[[noreturn]] void ReferenceError(j_common_ptr c) {
    std::longjmp(reinterpret_cast<Reference*>(c->err)->jump, 1);
}

// Replaces message output. A negative level is a warning; only the two warnings for data ending
// inside a scan (a marker met early, or no more data) set the flag. Every other message is dropped
// and nothing is printed.
void ReferenceMessage(j_common_ptr c, int level) {
    auto* r = reinterpret_cast<Reference*>(c->err);
    if (level < 0 && (c->err->msg_code == JWRN_HIT_MARKER || c->err->msg_code == JWRN_JPEG_EOF)) {
        r->endedEarly = true;
    }
}

// Reads the header, picks one output colour space per kind of file, then decodes row by row into
// `out`. An error leaves through longjmp at any call here, which is why all its state lives in
// objects owned by the callers.
void ReadReference(jpeg_decompress_struct& c, const Bytes& bytes, Reference& ref, Bitmap& out) {
    jpeg_mem_src(&c, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&c, TRUE);
    const bool grey = c.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
    // Grey stays grey, CMYK and YCCK both come out as CMYK, and anything else comes out as RGB.
    // The loop below then handles exactly these three layouts.
    c.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    // The exact pixel comparison later depends on the decoder computing the same values as this
    // accurate integer inverse DCT.
    c.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&c);
    out = Bitmap(int(c.output_width), int(c.output_height));
    // One row holds `output_components` bytes per pixel, e.g. 130 wide and CMYK gives 520 bytes.
    ref.row.assign(size_t(c.output_width) * size_t(c.output_components), 0);
    while (c.output_scanline < c.output_height) {
        JSAMPROW rows[1] = {ref.row.data()};
        // Taken before the read, since `jpeg_read_scanlines` advances `output_scanline`.
        const int y = int(c.output_scanline);
        jpeg_read_scanlines(&c, rows, 1);
        for (int x = 0; x < out.width; ++x) {
            const uint8_t* p = ref.row.data() + size_t(x) * size_t(c.output_components);
            if (grey) {
                out.Set(x, y, MakeColour(p[0], p[0], p[0]));
            } else if (cmyk) {
                // Inverted CMYK (255 = no ink) when an Adobe marker says so, as image editors write it.
                const bool inverted = c.saw_Adobe_marker != 0;
                // The lambda gives a channel's brightness. With an Adobe marker the stored byte is
                // used as is; without one it is flipped, so a stored 55 gives 200.
                auto ink = [&](uint8_t v) { return unsigned(inverted ? v : 255 - v); };
                // Each channel is scaled by `k / 255` with truncating division. For example, a
                // channel of 200 with k 128 gives 200 * 128 / 255 = 100.
                const unsigned k = ink(p[3]);
                out.Set(x, y,
                        MakeColour(uint8_t(ink(p[0]) * k / 255), uint8_t(ink(p[1]) * k / 255),
                                   uint8_t(ink(p[2]) * k / 255)));
            } else {
                out.Set(x, y, MakeColour(p[0], p[1], p[2]));
            }
        }
    }
    // Finishing reads past the last scan and can still raise an error, which then jumps like any
    // other.
    jpeg_finish_decompress(&c);
}

// The only frame with a setjmp; all it keeps lives in `c`, `ref` and `out`.
bool RunReference(jpeg_decompress_struct& c, const Bytes& bytes, Reference& ref, Bitmap& out) {
    // `setjmp` returns 0 when first called and nonzero only after ReferenceError's longjmp, when
    // the decode has stopped part-way.
    if (setjmp(ref.jump) != 0) {
        return false;
    }
    ReadReference(c, bytes, ref, out);
    return true;
}

// Returns false when libjpeg raised an error. `endedEarly` reports the warning even when the
// decode itself succeeded. `c` lives here, so `jpeg_destroy_decompress` runs after a normal end
// and after a jump alike.
bool ReferenceDecode(const Bytes& bytes, Bitmap& out, bool& endedEarly) {
    jpeg_decompress_struct c{};
    Reference ref;
    // The error manager and its handlers are installed before `jpeg_create_decompress`, since
    // creation can already report through them.
    c.err = jpeg_std_error(&ref.pub);
    ref.pub.error_exit = ReferenceError;
    ref.pub.emit_message = ReferenceMessage;
    jpeg_create_decompress(&c);
    const bool ok = RunReference(c, bytes, ref, out);
    jpeg_destroy_decompress(&c);
    endedEarly = ref.endedEarly;
    return ok;
}

// The decoder with fresh storage and with storage a batch has used before, against the
// reference: the same pixels, or both fail; a scan that ends early fails here.
void ExpectSameAsReference(const Bytes& file, DecodeBuffers& used, Bitmap& usedOut) {
    Bitmap expected;
    bool endedEarly = false;
    // A reference decode that only warned of an early end counts as a failure, because the decoder
    // must fail on such files.
    const bool referenceOk = ReferenceDecode(file, expected, endedEarly) && !endedEarly;
    Bitmap fresh;
    // The first decode gets fresh storage. The second reuses buffers and a bitmap shared by the
    // whole batch, so state left over from an earlier file would show as a difference.
    const DecodeResult r = DecodeJpegMemory(file, fresh);
    const DecodeResult reused = DecodeJpegMemory(file, usedOut, used);
    ASSERT_EQ(r.ok, referenceOk) << r.error;
    ASSERT_EQ(reused.ok, referenceOk) << reused.error;
    // When both decoders fail there are no pixels to compare, but the decoder must give a reason.
    if (!referenceOk) {
        EXPECT_FALSE(r.error.empty());
        return;
    }
    // Both outputs are compared against the same reference bitmap.
    for (const Bitmap* got : {&fresh, &usedOut}) {
        ASSERT_EQ(got->width, expected.width);
        ASSERT_EQ(got->height, expected.height);
        ASSERT_TRUE(got->pixels == expected.pixels);
    }
}

// Pixels of one of three kinds: noise, smooth ramps and flat areas with a few edges.
Bytes Pixels(int w, int h, int components, int kind, std::mt19937& rng) {
    // Kind 0 fills each byte at random. Kind 1 is a ramp offset by 40 per channel that wraps in
    // `uint8_t`: at x 100, y 0, channel 2 it gives 380, stored as 124. Any other kind gives blocks
    // of 9 by 5 pixels alternating between 200 and 30.
    Bytes p(size_t(w) * size_t(h) * size_t(components));
    for (size_t i = 0; i < p.size(); ++i) {
        // Byte index to pixel: with w 7 and 3 components, i 25 is pixel 8, which is x 1, y 1.
        const size_t pixel = i / size_t(components);
        const int x = int(pixel % size_t(w));
        const int y = int(pixel / size_t(w));
        p[i] = kind == 0   ? uint8_t(rng())
               : kind == 1 ? uint8_t(x * 3 + y * 2 + int(i % size_t(components)) * 40)
                           : uint8_t((x / 9 + y / 5) % 2 ? 200 : 30);
    }
    return p;
}

TEST(JpegDecoder, GeneratedPicturesDecodeAsLibjpegDecodesThem) {
    const int sizes[] = {1, 2, 7, 8, 9, 16, 17, 33, 63, 130};
    const int qualities[] = {5, 50, 75, 90, 100};
    struct Sampling {
        int h;
        int v;
    };
    const Sampling samplings[] = {{0, 0}, {1, 1}, {2, 1}, {1, 2}, {2, 2}, {4, 1}};
    // A fixed seed makes the 400 pictures the same on every run, so the picture number in the
    // trace finds a failure again.
    std::mt19937 rng(1216);
    DecodeBuffers used;
    Bitmap usedOut;
    for (int i = 0; i < 400; ++i) {
        JpegSpec spec;
        spec.width = sizes[rng() % std::size(sizes)];
        spec.height = sizes[rng() % std::size(sizes)];
        // 3 appears twice, so colour pictures are drawn half the time.
        const int components[] = {1, 3, 3, 4};
        spec.components = components[rng() % 4];
        spec.pixels = Pixels(spec.width, spec.height, spec.components, int(rng() % 3), rng);
        spec.quality = qualities[rng() % std::size(qualities)];
        spec.progressive = rng() % 3 == 0;
        // Scans per component are only asked for when the picture is not progressive.
        spec.componentScans = !spec.progressive && rng() % 5 == 0;
        spec.optimize = rng() % 2 == 0;
        spec.storeRgb = rng() % 4 == 0;
        spec.storeYcck = rng() % 2 == 0;
        const Sampling s = spec.storeRgb ? Sampling{0, 0} : samplings[rng() % std::size(samplings)];
        spec.hSampling = s.h;
        spec.vSampling = s.v;
        // A restart interval of 1 to 3 is used in about a quarter of the pictures, otherwise 0.
        spec.restartInterval = rng() % 4 == 0 ? 1 + int(rng() % 3) : 0;
        spec.restartRows = rng() % 5 == 0 ? 1 : 0;
        spec.smoothing = rng() % 6 == 0 && s.h == s.v ? 30 : 0;  // smoothing takes only these ratios
        SCOPED_TRACE(::testing::Message()
                     << "picture " << i << ": " << spec.width << " x " << spec.height << " "
                     << spec.components << " components, quality " << spec.quality << " progressive "
                     << spec.progressive << " sampling " << s.h << "x" << s.v << " optimised "
                     << spec.optimize << " restarts " << spec.restartInterval << "/" << spec.restartRows);
        ExpectSameAsReference(EncodeJpeg(spec), used, usedOut);
        // An ASSERT inside ExpectSameAsReference only leaves that helper, so the loop checks here
        // and stops at the first picture that failed.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// Where the n-th marker with this code starts (its 0xFF), or the file's size.
size_t FindMarker(const Bytes& file, uint8_t code, int n = 1) {
    // The search starts at 2 to pass the start-of-image marker, and `i + 1 < size` keeps the read
    // of `i + 1` inside the file. `n` only counts down on a match, so n = 3 finds the third
    // marker.
    for (size_t i = 2; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == code && --n == 0) {
            return i;
        }
    }
    // When no such marker exists, the returned file size makes Cut keep the whole file.
    return file.size();
}

// Where the data of the scan whose header starts at `sos` begins.
size_t ScanData(const Bytes& file, size_t sos) {
    // The two-byte big-endian length after the marker counts itself but not the marker. For
    // example, sos 600 with length 12 gives 614.
    return sos + 2 + (size_t(file[sos + 2]) << 8 | file[sos + 3]);
}

// Keeps the bytes before `end` and optionally appends an end-of-image marker (FF D9).
Bytes Cut(const Bytes& file, size_t end, bool withEndMarker) {
    Bytes out(file.begin(), file.begin() + std::ptrdiff_t(end));
    if (withEndMarker) {
        out.insert(out.end(), {0xFF, 0xD9});
    }
    return out;
}

TEST(JpegDecoder, DamagedFilesDecodeAsLibjpegDecodesThemUnlessAScanEndsEarly) {
    std::mt19937 rng(5);
    JpegSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.pixels = Pixels(64, 48, 3, 0, rng);
    spec.quality = 90;
    // A restart interval of 1 in the baseline file puts restart markers in its scan for the damage
    // cases to work on.
    spec.restartInterval = 1;
    const Bytes baseline = EncodeJpeg(spec);
    spec.restartInterval = 0;
    spec.progressive = true;
    const Bytes progressive = EncodeJpeg(spec);
    const size_t data = ScanData(baseline, FindMarker(baseline, 0xDA));
    const size_t end = FindMarker(baseline, 0xD9);
    const size_t restart = FindMarker(baseline, 0xD0);
    // The restart cases only damage the scan if a restart marker was found before the end marker.
    ASSERT_LT(restart, end);
    auto erased = [](Bytes b, size_t at, size_t count) {
        b.erase(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + count));
        return b;
    };
    auto changed = [](Bytes b, size_t at, uint8_t value) {
        b[at] = value;
        return b;
    };
    auto inserted = [](Bytes b, size_t at, const Bytes& more) {
        b.insert(b.begin() + std::ptrdiff_t(at), more.begin(), more.end());
        return b;
    };
    const size_t thirdScan = FindMarker(progressive, 0xDA, 3);
    // `middle` is halfway through the baseline scan data, the place where cut and damage cases
    // strike.
    const size_t middle = data + (end - data) / 2;
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"baseline as written", baseline},
        {"progressive as written", progressive},
        {"a restart marker missing", erased(baseline, restart, 2)},
        {"a restart marker out of turn", changed(baseline, restart + 1, 0xD3)},
        {"a damaged byte inside the scan",
         changed(baseline, middle, uint8_t(baseline[middle] == 0x55 ? 0x2A : 0x55))},
        {"scan cut, end marker added", Cut(baseline, middle, true)},
        {"scan cut, no end marker", Cut(baseline, middle, false)},
        {"no end marker", Cut(baseline, end, false)},
        {"bytes after the end marker", inserted(baseline, baseline.size(), {0x12, 0x34, 0xFF})},
        {"stray bytes before a marker", inserted(baseline, FindMarker(baseline, 0xDA), {0x00, 0x01, 0x02})},
        {"progressive cut between scans, end marker added", Cut(progressive, thirdScan, true)},
        {"progressive cut inside a later scan, end marker added",
         Cut(progressive, ScanData(progressive, thirdScan) + 40, true)},
        {"progressive cut in a later scan, no end marker",
         Cut(progressive, ScanData(progressive, thirdScan) + 40, false)},
    };
    // One set of buffers serves every case in turn, as in a batch.
    DecodeBuffers used;
    Bitmap usedOut;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameAsReference(c.file, used, usedOut);
    }
}

}  // namespace
}  // namespace korvix::picture
