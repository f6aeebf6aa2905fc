// Encoders for the test fixtures (no tests here).
#include "korvix/picture/picture_fixtures.h"

#include <jpeglib.h>
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace korvix::picture::testing {

namespace {

// The libpng write callback. Its io pointer is the output vector handed to png_set_write_fn in
// EncodePng, and each block libpng produces is appended to it in order.
void AppendToVector(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The bytes already sit in the vector, so a flush has nothing to do.
void FlushNothing(png_structp) {}

// Installed as libpng's warning handler so that fixtures print nothing. Errors still go to
// libpng's default handler, which jumps back to the setjmp in EncodePng.
void WarnNothing(png_structp, png_const_charp) {}

// Samples per pixel for a PNG colour type. Grey (0) and palette (3) both fall to the default of 1,
// since a palette pixel is one index.
int ChannelsOf(int colourType) {
    switch (colourType) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 1;
    }
}

// Row bytes as libpng takes them: 16-bit samples big-endian, narrow samples one a byte (packed by
// png_set_packing).
std::vector<uint8_t> RowBytes(const PngSpec& spec, int y) {
    // The row's samples start at y x n in the flat sample list. `at` throws std::out_of_range when
    // the spec holds too few samples.
    const int n = spec.width * ChannelsOf(spec.colourType);
    std::vector<uint8_t> row;
    for (int i = 0; i < n; ++i) {
        const uint16_t v = spec.samples.at(size_t(y) * size_t(n) + size_t(i));
        // PNG stores 16-bit samples high byte first. Narrower samples keep one byte each, and
        // png_set_packing packs them later.
        if (spec.bitDepth == 16) {
            row.push_back(uint8_t(v >> 8));
        }
        row.push_back(uint8_t(v));
    }
    return row;
}

// For a palette picture, one alpha of 0 is set for each palette entry, so the whole palette is
// marked transparent. For other types the key colour is taken from the first pixel: its first
// sample as grey, or its first three samples as red, green and blue.
void SetTrns(png_structp png, png_infop info, const PngSpec& spec) {
    if (spec.colourType == 3) {
        std::vector<png_byte> alpha(spec.palette.size() / 3, 0);
        png_set_tRNS(png, info, alpha.data(), int(alpha.size()), nullptr);
        return;
    }
    png_color_16 colour{};
    colour.gray = spec.samples.at(0);
    if (spec.colourType == 2) {
        colour.red = spec.samples.at(0);
        colour.green = spec.samples.at(1);
        colour.blue = spec.samples.at(2);
    }
    png_set_tRNS(png, info, nullptr, 0, &colour);
}

// The rows of every pass; with a seed, each row is written with a filter drawn from it.
void WriteRows(png_structp png, uint32_t filterSeed, std::vector<png_bytep>& rows) {
    // With no seed, png_write_image writes every row and handles the interlace passes itself.
    if (filterSeed == 0) {
        png_write_image(png, rows.data());
        return;
    }
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};
    std::mt19937 rng(filterSeed);
    // png_set_interlace_handling returns the number of passes: 7 for Adam7, otherwise 1. In each
    // pass every full row is handed over, and libpng keeps the pixels that belong to that pass.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (png_bytep row : rows) {
            // mt19937 is deterministic for a given seed, so the same spec always yields the same
            // filters and the same bytes.
            png_set_filter(png, 0, filters[rng() % 5]);
            png_write_row(png, row);
        }
    }
}

}  // namespace

// No samples gives a file of signature and header chunks alone, with no image data and no end
// chunk, which is how oversized headers are made without allocating their pixels.
std::vector<uint8_t> EncodePng(const PngSpec& spec) {
    std::vector<uint8_t> out;
    std::vector<std::vector<uint8_t>> rows;
    // The rows are built before any libpng object exists, so an out_of_range thrown by a short
    // sample list leaves nothing to destroy.
    for (int y = 0; y < spec.height && !spec.samples.empty(); ++y) {  // no samples: the header alone
        rows.push_back(RowBytes(spec, y));
    }
    std::vector<png_bytep> rowPointers;
    for (auto& r : rows) {
        rowPointers.push_back(r.data());
    }
    std::vector<png_color> palette;
    // The palette bytes are read in triples, and a trailing incomplete triple is dropped.
    for (size_t i = 0; i + 2 < spec.palette.size(); i += 3) {
        palette.push_back({spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, WarnNothing);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here. The structs are freed and the failure becomes a
    // C++ exception.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("PNG fixture could not be encoded");
    }
    png_set_write_fn(png, &out, AppendToVector, FlushNothing);
    png_set_IHDR(png, info, png_uint_32(spec.width), png_uint_32(spec.height), spec.bitDepth, spec.colourType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) {
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    }
    if (spec.withTrns) {
        SetTrns(png, info, spec);
    }
    if (spec.filterSeed != 0) {
        png_set_filter(png, 0, PNG_ALL_FILTERS);  // every filter's buffers exist from the first row on
    } else if (spec.filter >= 0) {
        png_set_filter(png, 0, spec.filter);
    }
    // The window size is always set, 15 by default, unlike level, strategy and chunk size, which
    // keep libpng's defaults when negative or zero.
    png_set_compression_window_bits(png, spec.windowBits);
    if (spec.level >= 0) {
        png_set_compression_level(png, spec.level);
    }
    if (spec.strategy >= 0) {
        png_set_compression_strategy(png, spec.strategy);
    }
    if (spec.chunkBytes > 0) {
        png_set_compression_buffer_size(png, size_t(spec.chunkBytes));
    }
    // The info chunks go out first, and the packing transform is set only afterwards, before any
    // rows are written.
    png_write_info(png, info);
    if (spec.bitDepth < 8) {
        png_set_packing(png);
    }
    // With no pixels or samples, no rows and no end chunk are written, so the output stops after
    // the header chunks.
    if (spec.height > 0 && spec.width > 0 && !spec.samples.empty()) {
        WriteRows(png, spec.filterSeed, rowPointers);
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    return out;
}

// Forwards to the JpegSpec form, leaving every further setting at its default.
std::vector<uint8_t> EncodeJpeg(int width, int height, int components, const std::vector<uint8_t>& pixels,
                                int quality, bool progressive, bool arithmetic) {
    JpegSpec spec;
    spec.width = width;
    spec.height = height;
    spec.components = components;
    spec.pixels = pixels;
    spec.quality = quality;
    spec.progressive = progressive;
    spec.arithmetic = arithmetic;
    return EncodeJpeg(spec);
}

// jpeg_mem_dest lets libjpeg allocate `buffer` and set `size` when compression finishes. The bytes
// are copied out before the buffer is freed.
std::vector<uint8_t> EncodeJpeg(const JpegSpec& spec) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);  // fixtures are valid; an error here ends the test program
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(spec.width);
    c.image_height = JDIMENSION(spec.height);
    c.input_components = spec.components;
    // The input colour space must be set before jpeg_set_defaults, which derives the stored colour
    // space and component setup from it. jpeg_set_colorspace then overrides the stored one when
    // asked to.
    c.in_color_space = spec.components == 1 ? JCS_GRAYSCALE : spec.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    if (spec.storeRgb && spec.components == 3) {
        jpeg_set_colorspace(&c, JCS_RGB);
    }
    if (spec.storeYcck && spec.components == 4) {
        jpeg_set_colorspace(&c, JCS_YCCK);
    }
    // With force_baseline TRUE, the quantizer values are kept within the 8-bit range that baseline
    // JPEG allows.
    jpeg_set_quality(&c, spec.quality, TRUE);
    // Only the first component gets the given sampling factors, and every other component stays at
    // 1 x 1.
    if (spec.hSampling > 0) {
        for (int i = 0; i < c.num_components; ++i) {
            c.comp_info[i].h_samp_factor = i == 0 ? spec.hSampling : 1;
            c.comp_info[i].v_samp_factor = i == 0 ? spec.vSampling : 1;
        }
    }
    // The scan list must stay alive until compression ends, because libjpeg keeps only the
    // pointer. It is declared at function scope for that reason.
    std::vector<jpeg_scan_info> scans;
    if (spec.progressive) {
        jpeg_simple_progression(&c);
    } else if (spec.componentScans) {
        for (int i = 0; i < c.num_components; ++i) {
            // One component per scan, coefficients 0 to 63 at full precision (Ah = Al = 0): each
            // scan is a complete sequential scan of a single component.
            scans.push_back({1, {i, 0, 0, 0}, 0, 63, 0, 0});
        }
        c.scan_info = scans.data();
        c.num_scans = int(scans.size());
    }
    c.arith_code = spec.arithmetic ? TRUE : FALSE;
    c.optimize_coding = spec.optimize ? TRUE : FALSE;
    // When restart_in_rows is not 0, libjpeg computes the restart interval from it, overriding
    // restart_interval.
    c.restart_in_rows = spec.restartRows;
    c.restart_interval = unsigned(spec.restartInterval);
    c.smoothing_factor = spec.smoothing;
    jpeg_start_compress(&c, TRUE);
    const size_t rowBytes = size_t(spec.width) * size_t(spec.components);
    // Feeds one scanline per call at the row libjpeg asks for next, rowBytes = width x components
    // bytes apart.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(spec.pixels.data() + size_t(c.next_scanline) * rowBytes);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    free(buffer);
    return out;
}

namespace {

// Writes the low `bytes` bytes of v, lowest first. For example, v = 0x00112233 with 3 bytes gives
// 33 22 11.
void PutLittle(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(uint8_t(v >> (8 * i)));
    }
}

}  // namespace

// Builds a 14-byte file header, the info header with its masks and colour table, then the data as
// given. The 12-byte core header uses 16-bit width and height and has no compression field.
std::vector<uint8_t> EncodeBmp(const BmpSpec& spec) {
    const bool core = spec.infoSize == 12;
    std::vector<uint8_t> info;
    PutLittle(info, uint32_t(spec.infoSize), 4);
    if (core) {
        PutLittle(info, uint32_t(spec.width), 2);
        PutLittle(info, uint32_t(spec.height), 2);
        PutLittle(info, 1, 2);
        PutLittle(info, uint32_t(spec.bitCount), 2);
    } else {
        PutLittle(info, uint32_t(spec.width), 4);
        PutLittle(info, uint32_t(spec.height), 4);
        PutLittle(info, 1, 2);
        PutLittle(info, uint32_t(spec.bitCount), 2);
        PutLittle(info, uint32_t(spec.compression), 4);
        // The image size field is set to the data's length, and the colours-used field to the
        // palette's entry count.
        PutLittle(info, uint32_t(spec.data.size()), 4);
        PutLittle(info, 2835, 4);
        PutLittle(info, 2835, 4);
        PutLittle(info, uint32_t(spec.palette.size()), 4);
        PutLittle(info, 0, 4);
        // The masks follow a 40 or 64-byte header; a longer one holds them after its first 40
        // bytes (a 52-byte one three of them, the fourth following it).
        if (spec.infoSize == 64) {
            // A 64-byte header is padded to its full size first, so its masks follow it. For 40
            // bytes they follow directly, and for longer headers they land at offset 40, inside
            // the header, before the padding below.
            info.resize(64, 0);
        }
        for (uint32_t mask : spec.masks) {
            PutLittle(info, mask, 4);
        }
        info.resize(std::max(info.size(), size_t(spec.infoSize)), 0);
    }
    for (uint32_t c : spec.palette) {
        PutLittle(info, c, core ? 3 : 4);  // stored blue, green, red (and a zero byte)
    }
    std::vector<uint8_t> out = {'B', 'M'};
    // The colour table has already been appended to `info`, so both the file size and the pixel
    // data offset count it. With a 40-byte header and no palette, the offset is 54.
    PutLittle(out, uint32_t(14 + info.size() + spec.data.size()), 4);
    PutLittle(out, 0, 4);
    PutLittle(out, uint32_t(14 + info.size()), 4);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), spec.data.begin(), spec.data.end());
    return out;
}

// Rows are emitted bottom first unless `topDown` is set. Below 8 bits, the leftmost pixel takes
// the highest bits: at 4 bits, pixel 0 is shifted by 4 and pixel 1 by 0.
std::vector<uint8_t> BmpRows(int bitCount, const std::vector<std::vector<uint32_t>>& rows, bool topDown) {
    std::vector<uint8_t> out;
    for (size_t k = 0; k < rows.size(); ++k) {
        const std::vector<uint32_t>& row = rows[topDown ? k : rows.size() - 1 - k];
        const size_t start = out.size();
        if (bitCount >= 8) {
            for (uint32_t v : row) {
                PutLittle(out, v, bitCount / 8);
            }
        } else {
            const int perByte = 8 / bitCount;
            for (size_t x = 0; x < row.size(); x += size_t(perByte)) {
                uint8_t b = 0;
                for (int i = 0; i < perByte && x + size_t(i) < row.size(); ++i) {
                    b = uint8_t(b | row[x + size_t(i)] << (8 - bitCount * (i + 1)));
                }
                out.push_back(b);
            }
        }
        // Pads the row to a multiple of 4 bytes. For example, 3 pixels at 24 bits are 9 bytes and
        // round up to (72 + 31) / 32 x 4 = 12.
        out.resize(start + (row.size() * size_t(bitCount) + 31) / 32 * 4, 0);
    }
    return out;
}

// Walks the rows from last to first. At each position it measures a run of equal values and a
// literal stretch up to the next equal pair, each capped at 255.
std::vector<uint8_t> RunLengthRows(int bitCount, const std::vector<std::vector<uint32_t>>& rows, bool lastEndOfLine) {
    const bool nibbles = bitCount == 4;
    std::vector<uint8_t> out;
    for (size_t k = rows.size(); k-- > 0;) {
        const std::vector<uint32_t>& row = rows[k];
        for (size_t i = 0; i < row.size();) {
            size_t run = 1;
            while (i + run < row.size() && run < 255 && row[i + run] == row[i]) {
                ++run;
            }
            // A literal run takes the pixels up to the next pair of equal ones.
            size_t literal = 1;
            while (i + literal < row.size() && literal < 255 &&
                   !(i + literal + 1 < row.size() && row[i + literal] == row[i + literal + 1])) {
                ++literal;
            }
            // Absolute mode needs at least 3 pixels, because counts 0, 1 and 2 after a zero byte
            // are escapes. Example row 5 5 5 7 8 9 4 4 gives a run "3 5", a literal "0 3 7 8 9 0"
            // (one pad byte), then a run "2 4".
            if (run >= 2 || literal < 3) {
                const uint8_t v = uint8_t(row[i]);
                // In RLE4 a run byte carries the value in both nibbles, so the alternating pixels
                // it expands to are all the same.
                out.insert(out.end(), {uint8_t(run), nibbles ? uint8_t(v << 4 | v) : v});
                i += run;
                continue;
            }
            out.insert(out.end(), {0, uint8_t(literal)});
            const size_t start = out.size();
            for (size_t j = 0; j < literal; ++j) {
                const uint8_t v = uint8_t(row[i + j]);
                if (!nibbles) {
                    out.push_back(v);
                } else if (j % 2 == 0) {
                    out.push_back(uint8_t(v << 4));
                } else {
                    out.back() = uint8_t(out.back() | v);
                }
            }
            // A literal's bytes are padded to an even count. In RLE4 a literal of 3 pixels fills 2
            // bytes and needs no pad.
            if ((out.size() - start) % 2 != 0) {
                out.push_back(0);
            }
            i += literal;
        }
        // Row index 0 is written last, so `lastEndOfLine` only decides whether that final row gets
        // its end-of-line marker.
        if (k > 0 || lastEndOfLine) {
            out.insert(out.end(), {0, 0});
        }
    }
    out.insert(out.end(), {0, 1});
    return out;
}

// A linear congruential step per byte, keeping bits 23 to 30 of the state. The same seed always
// gives the same bytes.
std::vector<uint8_t> NoiseBytes(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    uint32_t v = seed;
    for (uint8_t& b : bytes) {
        v = v * 1103515245u + 12345u;
        b = uint8_t(v >> 23);
    }
    return bytes;
}

// Starts past the start marker. The big-endian segment length after 0xFF 0xDA counts its own two
// bytes, so `data` is where the scan's entropy-coded bytes begin. A quarter of everything from
// there to the file's end is kept, and no start-of-scan marker gives an empty vector.
std::vector<uint8_t> CutFirstScan(const std::vector<uint8_t>& jpeg) {
    for (size_t i = 2; i + 4 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            const size_t data = i + 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
            std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(data + (jpeg.size() - data) / 4));
            cut.insert(cut.end(), {0xFF, 0xD9});
            return cut;
        }
    }
    return {};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads the whole file. A file that cannot be opened leaves the stream failed, which yields an
// empty vector.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// mkdtemp replaces the XXXXXX with a unique name and creates that folder, but not its parents, so
// /tmp/picture is made first.
TempFolder::TempFolder() {
    char pattern[] = "/tmp/picture/test-XXXXXX";
    std::filesystem::create_directories("/tmp/picture");
    if (mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("no temporary folder");
    }
    path_ = pattern;
}

// The error_code form keeps the destructor from throwing when removal fails.
TempFolder::~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// Bins are named "<typed>.bin" and lists "<typed>-Addr.txt". The long-name case creates no folder,
// because its list name cannot exist as a file.
std::vector<BlockedList> MakeBlockedLists(const TempFolder& dir) {
    // 248 characters: the bin's name has 252, the list's 257, past the 255 a name may have.
    const std::string longStem(248, 'n');
    std::vector<BlockedList> cases = {
        {"a folder under the list's name", dir.File("dir"), dir.File("dir.bin"), {1, 2, 3},
         dir.File("dir-Addr.txt")},
        {"the same with no bin", dir.File("nobin"), dir.File("nobin.bin"), {}, dir.File("nobin-Addr.txt")},
        {"a list name too long", dir.File(longStem), dir.File(longStem + ".bin"), {9, 8, 7}, ""},
    };
    // An empty oldBin means the case has no bin, so none is written.
    for (const BlockedList& c : cases) {
        if (!c.oldBin.empty()) {
            WriteBytes(c.bin, c.oldBin);
        }
        if (!c.listFolder.empty()) {
            std::filesystem::create_directory(c.listFolder);
        }
    }
    return cases;
}

bool LeftAsTheyWere(const BlockedList& blocked) {
    std::error_code ec;
    // With no old bin, the bin must still be missing. Otherwise its bytes must equal the old ones,
    // and a bin that cannot be read gives an empty vector and so fails the comparison.
    const bool binAsItWas = blocked.oldBin.empty() ? !std::filesystem::exists(blocked.bin, ec)
                                                   : ReadBytes(blocked.bin) == blocked.oldBin;
    const bool listAsItWas =
        blocked.listFolder.empty() || std::filesystem::is_directory(blocked.listFolder, ec);
    return binAsItWas && listAsItWas;
}

}  // namespace korvix::picture::testing
