// The PNG decoder against a plain libpng decode of the same files: many generated pictures (every
// colour type and depth, tRNS, interlacing, row filters, zlib settings, chunk sizes) and damaged
// ones must give the same result, pixel for pixel, whichever road the decoder takes.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <random>

#include "korvix/picture/picture_decode.h"
#include "korvix/picture/picture_fixtures.h"
#include "korvix/picture/png_rows.h"

namespace korvix::picture {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::EncodePng;
using testing::PngSpec;

// The reference: libpng alone, the whole image read at once into its own rows, 16-bit samples cut,
// grey below 8 bits widened to 0-255, palette indices unpacked, no tRNS or gamma handling; a
// palette of 256 entries, those the file does not give black. Warnings are ignored, errors fail.
struct Reference {
    // The file being read, not owned; `at` is how much of it ReferenceRead has handed to libpng so
    // far.
    const Bytes* bytes = nullptr;
    size_t at = 0;
    // Set by RunReference's setjmp; ReferenceError jumps here, so the reference never uses
    // libpng's own jmpbuf.
    jmp_buf jump;
    // Every decoded row back to back; `rows` holds pointers into it, so it must not be reallocated
    // once they are taken.
    Bytes image;
    std::vector<png_bytep> rows;
};

// libpng's read callback: copies the next `length` bytes of the file, or raises a libpng error
// when fewer remain, which ends in ReferenceError's longjmp.
void ReferenceRead(png_structp png, png_bytep data, size_t length) {
    auto* r = static_cast<Reference*>(png_get_io_ptr(png));
    if (length > r->bytes->size() - r->at) {
        png_error(png, "end");
    }
    std::memcpy(data, r->bytes->data() + r->at, length);
    r->at += length;
}

// Drops libpng's message: for the reference only success or failure and the pixels are compared.
void ReferenceError(png_structp png, png_const_charp) {
    std::longjmp(static_cast<Reference*>(png_get_error_ptr(png))->jump, 1);
}

void ReferenceWarning(png_structp, png_const_charp) {}

// Sets the reference transforms, reads the whole image with png_read_image, then converts each
// pixel to the planes the decoder fills: palette lookup, the first three bytes as RGB for three or
// more channels, else the grey byte repeated, and alpha from the last byte.
void ReadReference(png_structp png, png_infop info, Reference& ref, DecodedPng& out) {
    png_set_read_fn(png, &ref, ReferenceRead);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    const int type = png_get_color_type(png, info);
    png_set_strip_16(png);
    // The grey expansion is asked for at every grey depth, and libpng applies it only below 8
    // bits; packing for every other type changes only palette pictures, the one other type with
    // depths below 8.
    if (type == PNG_COLOR_TYPE_GRAY) {
        png_set_expand_gray_1_2_4_to_8(png);
    } else {
        png_set_packing(png);
    }
    // The pass count is not needed, because png_read_image runs every pass itself.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    const int channels = png_get_channels(png, info);
    ref.image.assign(rowBytes * h, 0);
    ref.rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) {
        ref.rows[y] = ref.image.data() + rowBytes * y;
    }
    png_read_image(png, ref.rows.data());
    // Entries the file does not give stay zero (black), so an index past the palette's end still
    // yields a colour.
    Colour palette[256] = {};
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &entries, &count) != 0) {
        for (int i = 0; i < count; ++i) {
            palette[i] = MakeColour(entries[i].red, entries[i].green, entries[i].blue);
        }
    }
    // `out` is written only after png_read_image has returned, so a libpng failure leaves it as it
    // was.
    out.colourType = type;
    out.hasAlpha = (type & PNG_COLOR_MASK_ALPHA) != 0;
    out.colour = Bitmap(int(w), int(h));
    // The alpha plane is empty for types without an alpha channel, since a tRNS chunk is not
    // turned into alpha.
    out.alpha.assign(out.hasAlpha ? size_t(w) * h : 0, 0);
    for (png_uint_32 y = 0; y < h; ++y) {
        for (png_uint_32 x = 0; x < w; ++x) {
            const uint8_t* p = ref.rows[y] + size_t(x) * size_t(channels);
            const size_t i = size_t(y) * w + x;
            // Example: grey with alpha has 2 channels, so the pixel at x = 3 starts at byte 6, its
            // colour is byte 6 repeated and its alpha byte 7; RGBA has 4 channels, takes bytes 12
            // to 14 as RGB and byte 15 as alpha.
            out.colour.pixels[i] = type == PNG_COLOR_TYPE_PALETTE ? palette[p[0]]
                                   : channels >= 3                ? MakeColour(p[0], p[1], p[2])
                                                                  : MakeColour(p[0], p[0], p[0]);
            if (out.hasAlpha) {
                out.alpha[i] = p[channels - 1];
            }
        }
    }
}

// The only frame with a setjmp; all it keeps lives in `ref` and `out`.
bool RunReference(png_structp png, png_infop info, Reference& ref, DecodedPng& out) {
    // A nonzero return means ReferenceError jumped here from inside libpng.
    if (setjmp(ref.jump) != 0) {
        return false;
    }
    ReadReference(png, info, ref, out);
    return true;
}

bool ReferenceDecode(const Bytes& bytes, DecodedPng& out) {
    Reference ref;
    ref.bytes = &bytes;
    // The io and error pointers both point to `ref`, which ReferenceRead and ReferenceError cast
    // back.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ref, ReferenceError, ReferenceWarning);
    png_infop info = png_create_info_struct(png);
    const bool ok = RunReference(png, info, ref, out);
    // Both structures are freed on success and on failure alike.
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

// Where the first chunk of the type starts (its length field), or 0.
size_t FindChunk(const Bytes& file, const char* type) {
    // Starts just past the 8-byte signature; each chunk takes 12 bytes plus its declared length
    // (length, type, data, CRC). Example: a 13-byte IHDR at 8 puts the next chunk at 33.
    for (size_t at = 8; at + 8 <= file.size();) {
        if (std::memcmp(file.data() + at + 4, type, 4) == 0) {
            return at;
        }
        at += 12 + size_t(BigEndian32(file.data() + at));
    }
    // 0 can never be a chunk start, since the signature fills bytes 0 to 7.
    return 0;
}

// The decoder, once with fresh storage and once with storage a batch has used before, against
// the reference: both succeed with the same planes, or both fail.
void ExpectSameAsReference(const Bytes& file, DecodeBuffers& used, DecodedPng& usedOut) {
    // Three decodes of the same file: the reference, the decoder with new storage, and the decoder
    // with `used` and `usedOut`, which carry storage from every earlier file of the test.
    DecodedPng expected;
    const bool referenceOk = ReferenceDecode(file, expected);
    DecodedPng fresh;
    const DecodeResult r = DecodePngMemory(file, fresh);
    const DecodeResult reused = DecodePngMemory(file, usedOut, used);
    // Success must agree; a mismatch shows the decoder's error text.
    ASSERT_EQ(r.ok, referenceOk) << r.error;
    ASSERT_EQ(reused.ok, referenceOk) << reused.error;
    // When all fail, only the fresh decode must give a reason; the planes of failed decodes are
    // not compared.
    if (!referenceOk) {
        EXPECT_FALSE(r.error.empty());
        return;
    }
    // usedOut is checked too, so nothing left by an earlier, larger or differently typed picture
    // may show through in the result.
    for (const DecodedPng* got : {&fresh, &usedOut}) {
        ASSERT_EQ(got->colour.width, expected.colour.width);
        ASSERT_EQ(got->colour.height, expected.colour.height);
        EXPECT_EQ(got->colourType, expected.colourType);
        EXPECT_EQ(got->hasAlpha, expected.hasAlpha);
        // Whole planes are compared with ASSERT_TRUE, which reports only that they differ, not
        // where.
        ASSERT_TRUE(got->colour.pixels == expected.colour.pixels);
        ASSERT_TRUE(got->alpha == expected.alpha);
    }
}

// Samples of one of three kinds: noise, smooth ramps (which the filters predict well) and long
// flat runs (which zlib codes as matches).
std::vector<uint16_t> Samples(int w, int h, int type, int depth, int kind, std::mt19937& rng) {
    // Each value is masked to the depth: for depth 4 `top` is 15, so a ramp value of 40 becomes 8.
    const int n = w * h * SamplesPerPixel(type);
    const uint32_t top = (1u << depth) - 1;
    std::vector<uint16_t> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Kind 1 example with w = 7: i = 20 gives 20 * 37 / 8 + 20 % 7 = 92 + 6 = 98. Kind 2 steps
        // through 0, 90 and 180, each for 97 samples.
        const uint32_t v = kind == 0   ? rng()
                           : kind == 1 ? uint32_t(i * 37 / (w + 1) + i % 7)
                                       : uint32_t(i / 97 % 3 * 90);
        values[size_t(i)] = uint16_t(v & top);
    }
    return values;
}

// The 700 pictures come from a fixed seed, so a failure repeats; each draws format, size, filters,
// level, strategy, window and chunk size.
TEST(PngDecoder, GeneratedPicturesDecodeAsLibpngDecodesThem) {
    struct Format {
        int type;
        int depth;
    };
    // Every colour type and bit depth pair the PNG format allows: 0 grey, 2 RGB, 3 palette, 4 grey
    // with alpha, 6 RGB with alpha.
    const Format formats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                              {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    const Format eightBit[] = {{0, 8}, {2, 8}, {3, 8}, {4, 8}, {6, 8}};
    const int widths[] = {1, 2, 3, 5, 7, 13, 31, 64, 129, 257};
    const int heights[] = {1, 2, 3, 9, 40, 101};
    const int filters[] = {
        -1, PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};
    const int strategies[] = {-1, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    const int chunkSizes[] = {0, 7, 64, 1000, 1 << 22};
    std::mt19937 rng(20261216);
    DecodeBuffers used;
    DecodedPng usedOut;
    int fullWindow = 0;  // 8-bit, not interlaced, full zlib window: what the one-piece road takes
    for (int i = 0; i < 700; ++i) {
        // Every fourth picture has 8-bit samples and is tall enough for zlib to keep its full window.
        const bool tall = i % 4 == 0;
        const Format f = tall ? eightBit[rng() % std::size(eightBit)] : formats[rng() % std::size(formats)];
        const int w = widths[rng() % std::size(widths)];
        // Tall pictures have over 20000 pixels: for w = 257, h = 20000 / 257 + 60 = 77 + 60 = 137.
        const int h = tall ? 20000 / w + 60 : heights[rng() % std::size(heights)];
        std::vector<uint8_t> palette;
        // One random entry per possible index: 2 for depth 1, 256 for depth 8.
        if (f.type == 3) {
            for (int e = 0; e < (1 << f.depth); ++e) {
                palette.insert(palette.end(), {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
            }
        }
        // The first flag is never set for types 4 and 6, which carry alpha; each flag is set for
        // about a quarter of the pictures.
        PngSpec spec{w,
                     h,
                     f.type,
                     f.depth,
                     Samples(w, h, f.type, f.depth, int(rng() % 3), rng),
                     palette,
                     rng() % 4 == 0 && f.type != 4 && f.type != 6,
                     rng() % 4 == 0};
        // A third of the pictures use filterSeed instead of one fixed filter; `| 1` keeps the seed
        // odd, so never zero.
        if (rng() % 3 == 0) {
            spec.filterSeed = rng() | 1;
        } else {
            spec.filter = filters[rng() % std::size(filters)];
        }
        // Compression levels from -1 to 9.
        spec.level = int(rng() % 11) - 1;
        spec.strategy = strategies[rng() % std::size(strategies)];
        // A third of the pictures get a window of 9 to 14 bits, below zlib's largest of 15.
        spec.windowBits = rng() % 3 == 0 ? 9 + int(rng() % 6) : 15;
        spec.chunkBytes = chunkSizes[rng() % std::size(chunkSizes)];
        SCOPED_TRACE(::testing::Message()
                     << "picture " << i << ": type " << f.type << " depth " << f.depth << " " << w << " x "
                     << h << " interlaced " << spec.interlaced << " trns " << spec.withTrns << " level "
                     << spec.level << " window " << spec.windowBits << " chunk " << spec.chunkBytes);
        const Bytes file = EncodePng(spec);
        const size_t idat = FindChunk(file, "IDAT");
        // file[idat + 8] is the first data byte after the chunk's length and type; 0x78 there is
        // the zlib header of a full 32 KB window.
        fullWindow += f.depth == 8 && !spec.interlaced && idat > 0 && file[idat + 8] == 0x78 ? 1 : 0;
        ExpectSameAsReference(file, used, usedOut);
        // The ASSERTs in ExpectSameAsReference only leave that helper; this check stops the loop
        // at the first failing picture.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
    // 175 of the pictures are tall, and about two thirds keep the 15-bit window and three quarters
    // are not interlaced, so far more than 60 should qualify.
    EXPECT_GT(fullWindow, 60);
}

// A PNG as its chunks, written back with fresh checksums.
struct Chunk {
    std::string type;
    Bytes data;
};

// Big-endian, as PNG stores every length and checksum.
void Put32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(uint8_t(v >> shift));
    }
}

// The chunks without their checksums, which JoinChunks computes afresh.
std::vector<Chunk> SplitChunks(const Bytes& file) {
    std::vector<Chunk> chunks;
    for (size_t at = 8; at + 12 <= file.size();) {
        const size_t length = BigEndian32(file.data() + at);
        chunks.push_back(
            {std::string(file.begin() + std::ptrdiff_t(at + 4), file.begin() + std::ptrdiff_t(at + 8)),
             Bytes(file.begin() + std::ptrdiff_t(at + 8), file.begin() + std::ptrdiff_t(at + 8 + length))});
        at += 12 + length;
    }
    return chunks;
}

Bytes JoinChunks(const std::vector<Chunk>& chunks) {
    // The 8-byte PNG signature.
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Chunk& c : chunks) {
        Put32(out, uint32_t(c.data.size()));
        const size_t start = out.size();
        out.insert(out.end(), c.type.begin(), c.type.end());
        out.insert(out.end(), c.data.begin(), c.data.end());
        // The CRC covers type and data but not the length; `start` marks where the type begins.
        Put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
    }
    return out;
}

// The image data of all IDAT chunks in one piece, and the chunks with those taken out; `at` is
// where the first one stood.
Bytes TakeImageData(std::vector<Chunk>& chunks, size_t& at) {
    Bytes packed;
    at = 0;
    std::vector<Chunk> rest;
    for (Chunk& c : chunks) {
        if (c.type == "IDAT") {
            // `at` counts chunks, not bytes. Example: IHDR, IDAT, IDAT, IEND gives at = 1 and
            // leaves IHDR, IEND.
            at = at == 0 ? rest.size() : at;
            packed.insert(packed.end(), c.data.begin(), c.data.end());
        } else {
            rest.push_back(std::move(c));
        }
    }
    chunks = std::move(rest);
    return packed;
}

// The file with its image data replaced by `packed` cut into chunks of `piece` bytes.
Bytes WithImageData(const Bytes& file, const Bytes& packed, size_t piece = 1u << 20) {
    std::vector<Chunk> chunks = SplitChunks(file);
    size_t at = 0;
    TakeImageData(chunks, at);
    std::vector<Chunk> idats;
    // With piece 1 each byte gets its own chunk; an empty `packed` adds no IDAT chunk at all.
    for (size_t i = 0; i < packed.size(); i += piece) {
        idats.push_back({"IDAT", Bytes(packed.begin() + std::ptrdiff_t(i),
                                       packed.begin() + std::ptrdiff_t(std::min(packed.size(), i + piece)))});
    }
    // Put back where the first IDAT stood, so the other chunks keep their order around the image
    // data.
    chunks.insert(chunks.begin() + std::ptrdiff_t(at), idats.begin(), idats.end());
    return JoinChunks(chunks);
}

// A level 9 zlib stream; a failing EXPECT_EQ records the failure and the test goes on.
Bytes Compress(const Bytes& raw) {
    Bytes packed(compressBound(uLong(raw.size())));
    uLongf size = packed.size();
    EXPECT_EQ(compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 9), Z_OK);
    packed.resize(size);
    return packed;
}

// The buffer is exactly `rawSize` bytes, so a stream inflating to more fails the expectation.
Bytes Inflate(const Bytes& packed, size_t rawSize) {
    Bytes raw(rawSize);
    uLongf size = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &size, packed.data(), uLong(packed.size())), Z_OK);
    return raw;
}

// Damaged and unusual files, each built from a good one with valid checksums unless the damage is
// the checksum: the decoder's result equals the reference's, success or failure.
TEST(PngDecoder, DamagedAndUnusualFilesDecodeAsLibpngDecodesThem) {
    constexpr int w = 97;
    constexpr int h = 211;
    std::mt19937 rng(7);
    PngSpec spec{w, h, 2, 8, Samples(w, h, 2, 8, 0, rng)};
    spec.chunkBytes = 4096;
    const Bytes good = EncodePng(spec);
    std::vector<Chunk> chunks = SplitChunks(good);
    size_t idatAt = 0;
    const Bytes packed = TakeImageData(chunks, idatAt);
    ASSERT_EQ(packed[0], 0x78) << "the full window, so the one-piece road is tried";
    // More than two chunks beyond those left were taken out, so the image data spans at least
    // three IDAT chunks.
    ASSERT_GT(SplitChunks(good).size(), chunks.size() + 2) << "image data in several chunks";
    // Each row is 1 filter byte plus 3 * 97 = 291 sample bytes, 292 in all; 211 rows give 61612
    // raw bytes.
    const Bytes raw = Inflate(packed, size_t(h) * (1 + 3 * w));
    // Each edit starts from a fresh split of `good`, so cases never affect one another, and
    // rejoins with new checksums.
    auto edit = [&](auto change) {
        std::vector<Chunk> c = SplitChunks(good);
        change(c);
        return JoinChunks(c);
    };
    auto plus = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // `longer` and `shorter` are compressed again below, so the stream stays valid and only the
    // amount of row data is wrong.
    Bytes longer = plus(raw, Bytes(1000, 0));
    Bytes shorter(raw.begin(), raw.end() - 100);
    Bytes badAdler = packed;
    // Flips the low bit of the Adler-32 check value, the stream's last byte.
    badAdler.back() ^= 1;
    Bytes lengthLie = good;
    lengthLie[FindChunk(good, "IDAT")] = 0x7F;  // claims about 2 GB, checksum left as it was
    Bytes lastFilter = raw;
    // The first byte of a row is its filter type, which PNG defines as 0 to 4; the last row starts
    // at 61612 - 292 = 61320.
    lastFilter[raw.size() - (1 + 3 * w)] = 5;
    Bytes dictionary = packed;
    dictionary[1] = 0xBB;  // 0x78BB: a preset dictionary, header check still right
    // Three rows of random 8-bit indices with a full 768-byte palette; the cut below leaves most
    // indices without an entry.
    std::vector<Chunk> palette =
        SplitChunks(EncodePng({w, 3, 3, 8, Samples(w, 3, 3, 8, 0, rng), Bytes(768, 9)}));
    palette[1].data.resize(6);  // two entries left for indices up to 255
    // Compressed, it keeps the iCCP case's file small while the profile inflates to 9 million
    // bytes.
    const Bytes big(9 * 1000 * 1000, 0);
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"as written", good},
        {"zero-length image data chunks around and between", edit([](std::vector<Chunk>& c) {
             // Walks backwards so an inserted chunk does not shift the IDATs still to visit; each
             // IDAT gets an empty one before it.
             for (size_t i = c.size(); i-- > 0;) {
                 if (c[i].type == "IDAT") {
                     c.insert(c.begin() + std::ptrdiff_t(i), Chunk{"IDAT", {}});
                 }
             }
         })},
        {"only zero-length image data", WithImageData(good, {}, 1)},
        {"image data after the end chunk", edit([&](std::vector<Chunk>& c) {
             c.push_back({"IDAT", packed});
         })},
        {"image data only after the end chunk",
         [&] {
             // `chunks` has its IDATs taken out already, so this file's only image data follows
             // IEND.
             std::vector<Chunk> c = chunks;
             c.push_back({"IDAT", packed});
             return JoinChunks(c);
         }()},
        {"a chunk between image data chunks", edit([](std::vector<Chunk>& c) {
             for (size_t i = 0; i < c.size(); ++i) {
                 if (c[i].type == "IDAT") {
                     // Only after the first IDAT; the loop stops there.
                     c.insert(c.begin() + std::ptrdiff_t(i + 1), Chunk{"tEXt", {'a', 0, 'b'}});
                     break;
                 }
             }
         })},
        {"chunk length claims more than the file", lengthLie},
        {"image data in one-byte chunks", WithImageData(good, packed, 1)},
        {"image data in one chunk", WithImageData(good, packed)},
        {"stream ends before the rows", WithImageData(good, Compress(shorter))},
        {"stream runs past the rows", WithImageData(good, Compress(longer))},
        {"bytes after the stream", WithImageData(good, plus(packed, Bytes(16, 0xA5)))},
        {"a second stream after the first", WithImageData(good, plus(packed, packed))},
        {"stream without its check value", WithImageData(good, Bytes(packed.begin(), packed.end() - 4))},
        {"bad check value", WithImageData(good, badAdler)},
        {"preset dictionary", WithImageData(good, dictionary)},
        {"filter type 5 in the last row", WithImageData(good, Compress(lastFilter))},
        {"file cut inside the image data",
         Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2))},
        {"end chunk with a bad checksum",
         plus(Bytes(good.begin(), good.end() - 1), {uint8_t(good.back() ^ 1)})},
        {"palette shorter than the indices", JoinChunks(palette)},
        {"large unknown chunk", edit([&](std::vector<Chunk>& c) {
             // A 1 MiB chunk of an unregistered type, placed right after IHDR.
             c.insert(c.begin() + 1, Chunk{"prVt", Bytes(1 << 20, 1)});
         })},
        {"unknown chunk above the chunk limit", edit([&](std::vector<Chunk>& c) {
             c.insert(c.begin() + 1, Chunk{"prVt", big});
         })},
        {"colour profile inflating above the chunk limit", edit([&](std::vector<Chunk>& c) {
             // An iCCP body is a profile name, a zero byte, compression method 0, then the zlib
             // stream.
             c.insert(c.begin() + 1, Chunk{"iCCP", plus({'p', 0, 0}, Compress(big))});
         })},
        {"every ancillary chunk libpng reads", edit([&](std::vector<Chunk>& c) {
             // Each body well formed for its type, all placed right after IHDR, ahead of the image
             // data.
             const std::vector<Chunk> extra = {
                 {"gAMA", {0, 0, 0xB1, 0x8F}},
                 {"cHRM", Bytes(32, 1)},
                 {"sRGB", {0}},
                 {"sBIT", {5, 6, 5}},
                 {"bKGD", {0, 1, 0, 2, 0, 3}},
                 {"pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}},
                 {"oFFs", {0, 0, 0, 1, 0, 0, 0, 2, 0}},
                 {"pCAL", plus({'c', 'a', 'l', 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 1, 'm'}, {0, '1'})},
                 {"sCAL", {1, '1', 0, '2'}},
                 {"sTER", {0}},
                 {"tIME", {0x07, 0xE9, 1, 2, 3, 4, 5}},
                 {"sPLT", {'s', 0, 8, 1, 2, 3, 4, 0, 5, 6, 7, 8, 0, 9}},
                 {"eXIf", {'M', 'M', 0, 42, 0, 0, 0, 8}},
                 {"hIST", {0, 1}},
                 {"tEXt", {'k', 0, 'v'}},
                 {"iTXt", {'k', 0, 0, 0, 0, 0, 'v'}},
             };
             c.insert(c.begin() + 1, extra.begin(), extra.end());
         })},
        {"ancillary chunks of the wrong length", edit([&](std::vector<Chunk>& c) {
             // The same kinds of chunk with bodies too short or too long for their type; the
             // decoder must still agree with the reference.
             const std::vector<Chunk> extra = {
                 {"gAMA", {0, 1, 2}}, {"cHRM", Bytes(5, 1)}, {"sRGB", {0, 0}},    {"sBIT", Bytes(9, 1)},
                 {"bKGD", {1}},       {"pHYs", {1}},         {"tIME", {1, 2}},    {"sPLT", {'s'}},
                 {"pCAL", {'c', 0}},  {"sCAL", {1}},         {"eXIf", {'M'}},     {"oFFs", {1, 2}},
             };
             c.insert(c.begin() + 1, extra.begin(), extra.end());
         })},
    };
    // One pair of reused buffers for every case, so each case also runs on storage left by the one
    // before, failed ones included.
    DecodeBuffers used;
    DecodedPng usedOut;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameAsReference(c.file, used, usedOut);
    }
}

}  // namespace
}  // namespace korvix::picture
