// Throughput of the pixel scans on a full-HD picture, in pixels per second.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "korvix/picture/picture_decode.h"
#include "korvix/picture/pixel_formats.h"

namespace {

using namespace korvix::picture;

// Only the width varies between rows, taken from range(0); every picture keeps this height.
constexpr int kHeight = 1080;

// The fixed seed gives every run the same pixels: each one is a random 24-bit colour, and about
// one in eight (when the low three bits of a draw are zero) is set to black.
Bitmap NoisePicture(int width, int height) {
    Bitmap b(width, height);
    std::mt19937 rng(1234);
    for (Colour& c : b.pixels) {
        c = rng() & 0xFFFFFF;
        if ((rng() & 7) == 0) {
            c = 0;  // some black, so one-bit rows set bits
        }
    }
    return b;
}

// range(1) turns row padding on, and range(2) turns both reverses on together, so no row reverses
// only X or only Y.
ScanOptions Options(const benchmark::State& state) {
    ScanOptions o;
    o.rowPadding = state.range(1) != 0;
    o.reverseX = state.range(2) != 0;
    o.reverseY = state.range(2) != 0;
    return o;
}

// The scan function and its pixel format are template arguments together, so the block is sized by
// BlockSize for the same format the scan writes.
template <bool (*Convert)(const Bitmap&, const ScanOptions&, std::span<uint8_t>, ProgressSink), PixelFormat kFormat>
void BM_Scan(benchmark::State& state) {
    const Bitmap picture = NoisePicture(int(state.range(0)), kHeight);
    const ScanOptions options = Options(state);
    // The block is allocated once, outside the loop, so the timed part is the scan alone.
    std::vector<uint8_t> block(size_t(BlockSize(kFormat, picture.width, picture.height, options.rowPadding)));
    int last = 0;
    // The sink keeps the last progress value, and reading `last` after the loop stops its writes
    // from being dropped.
    auto sink = [&](int p) { last = p; };
    for (auto _ : state) {
        benchmark::DoNotOptimize(Convert(picture, options, block, sink));
        // This makes the block's bytes count as used, so the scan's stores are not optimised away.
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(last);
    // Each iteration scans width x height pixels: 1920 x 1080 = 2,073,600, or 1917 x 1080 =
    // 2,070,360.
    state.SetItemsProcessed(state.iterations() * int64_t(picture.width) * picture.height);
}

// Width 1920 (rows need no fill) and 1917 (every row filled); padding off/on; reverses off/on.
void Variants(benchmark::internal::Benchmark* b) {
    // Two widths, two paddings and two reverse settings give 8 rows for each scan.
    for (int width : {1920, 1917}) {
        for (int padding : {0, 1}) {
            for (int reverse : {0, 1}) {
                b->Args({width, padding, reverse});
            }
        }
    }
    b->ArgNames({"width", "padding", "reverse"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Scan<ConvertR5G6B5, PixelFormat::R5G6B5>)->Name("ConvertR5G6B5")->Apply(Variants);
BENCHMARK(BM_Scan<ConvertR8G8B8, PixelFormat::R8G8B8>)->Name("ConvertR8G8B8")->Apply(Variants);
BENCHMARK(BM_Scan<ConvertBlackWhite, PixelFormat::BlackWhite>)->Name("ConvertBlackWhite")->Apply(Variants);

// This is libpng's write callback: a short write calls png_error, which jumps back to the setjmp
// in RgbaPngFile.
void AppendBytes(png_structp png, png_bytep data, size_t length) {
    std::FILE* f = static_cast<std::FILE*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, f) != length) {
        png_error(png, "write failed");
    }
}

void FlushNothing(png_structp) {}

// A 1920 x 1080 RGBA PNG of noise under /tmp/picture, written once.
std::string RgbaPngFile() {
    // The static lambda runs on the first call only; later calls get the same path without writing
    // again.
    static const std::string path = [] {
        std::filesystem::create_directories("/tmp/picture");
        const std::string p = "/tmp/picture/bench-1920x1080-rgba.png";
        std::vector<uint8_t> pixels(size_t(1920) * kHeight * 4);
        std::mt19937 rng(99);
        for (uint8_t& v : pixels) {
            // The top 8 bits of each 32-bit draw become one byte, so all four channels, alpha
            // included, are noise.
            v = uint8_t(rng() >> 24);
        }
        std::vector<png_bytep> rows(kHeight);
        for (int y = 0; y < kHeight; ++y) {
            rows[size_t(y)] = pixels.data() + size_t(y) * 1920 * 4;
        }
        std::FILE* f = std::fopen(p.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // setjmp returns zero on the first pass; after png_error it returns non-zero, the
        // remaining writes are skipped, and the struct is still destroyed.
        if (setjmp(png_jmpbuf(png)) == 0) {
            png_set_write_fn(png, f, AppendBytes, FlushNothing);
            png_set_IHDR(png, info, 1920, kHeight, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            png_write_image(png, rows.data());
            png_write_end(png, nullptr);
        }
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return p;
    }();
    return path;
}

// ConvertArgb4444 as the batch calls it: decode the PNG file, then scan.
void BM_Argb4444File(benchmark::State& state) {
    // The block's width is fixed at 1920, so range(0) only labels the row; padding and reverse
    // come from range(1) and range(2).
    const std::string path = RgbaPngFile();
    const ScanOptions options = Options(state);
    std::vector<uint8_t> block(size_t(BlockSize(PixelFormat::A4R4G4B4, 1920, kHeight, options.rowPadding)));
    for (auto _ : state) {
        // The path form reads and decodes the PNG inside every iteration, so each timing includes
        // the decode.
        Argb4444Result r = ConvertArgb4444(path, "150", 0, options, block);
        benchmark::DoNotOptimize(r.status);
    }
    state.SetItemsProcessed(state.iterations() * 1920 * kHeight);
}
BENCHMARK(BM_Argb4444File)->Name("ConvertArgb4444File")->Args({1920, 0, 0})->Args({1920, 1, 1})
    ->ArgNames({"width", "padding", "reverse"})->Unit(benchmark::kMillisecond);

// The scan alone on the decoded PNG, without and with a quarter turn.
void BM_Argb4444Decoded(benchmark::State& state) {
    // Decoding once before the loop leaves only the scan in the timing.
    DecodedPng png;
    if (!DecodePngFile(RgbaPngFile(), png)) {
        state.SkipWithError("PNG not decoded");
        return;
    }
    const int rotation = int(state.range(0));
    // With a quarter turn, the block is 1080 wide and 1920 high, and the pixel count stays
    // 2,073,600.
    const int w = rotation == 0 ? png.colour.width : png.colour.height;
    const int h = rotation == 0 ? png.colour.height : png.colour.width;
    std::vector<uint8_t> block(size_t(BlockSize(PixelFormat::A4R4G4B4, w, h, false)));
    for (auto _ : state) {
        Argb4444Result r = ConvertArgb4444(png, rotation, {}, block);
        benchmark::DoNotOptimize(r.status);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}
BENCHMARK(BM_Argb4444Decoded)->Name("ConvertArgb4444Decoded")->Arg(0)->Arg(1)->ArgName("rotation")
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which parses Google Benchmark's flags and runs the registered benchmarks.
BENCHMARK_MAIN();
