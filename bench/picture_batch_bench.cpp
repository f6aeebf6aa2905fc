// The picture batch over folders of generated 1920 x 1080 pictures (photo-like PNGs, noise PNGs,
// photo-like JPEGs) into one R5G6B5 bin: the converter with a headless window, no timer waits.
// Compared with ffmpeg (when installed) like with like: both sides as whole processes over the
// same cached pictures, rows interleaved, five runs each; compare the medians. Each row reports
// pictures per second and page faults per picture. With libspng, two more rows run the batch's steps (read,
// decode, scan, append) over the photo-like PNGs with our PNG decoder and with libspng in its place.
#include "bench/bench_process.h"
#include "bench/headless_picture_host.h"
#include "korvix/picture/batch.h"
#include "korvix/picture/output_file.h"
#include "korvix/picture/picture_decode.h"
#include "korvix/picture/pixel_formats.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <jpeglib.h>
#include <png.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

#ifdef KORVIX_BENCH_SPNG
#include <spng.h>
#endif

namespace {

using namespace korvix::picture;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPictures = 50;
const std::string kRoot = "/tmp/korvix-batch-bench";

enum Set : int { kPhotoPng = 0, kNoisePng = 1, kPhotoJpeg = 2 };
const char* const kSetNames[] = {"photo_png", "noise_png", "photo_jpeg"};

std::string Folder(int set) { return kRoot + "/" + kSetNames[set]; }
std::string Extension(int set) { return set == kPhotoJpeg ? ".jpg" : ".png"; }
std::string PicturePath(int set, int i) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d", i);
    return Folder(set) + "/" + name + Extension(set);
}

// Smooth colour fields with a little grain, each picture with its own phases: compresses like a
// photograph (a few MB as PNG), not like a flat drawing.
std::vector<uint8_t> PhotoPixels(int index) {
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    std::mt19937 rng(uint32_t(1000 + index));
    std::uniform_int_distribution<int> grain(-5, 5);
    const double phase = index * 0.37;
    size_t at = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int c = 0; c < 3; ++c) {
                const double v = 120 + 60 * std::sin(x * 0.004 * (c + 1) + y * 0.003 + phase) +
                                 45 * std::cos(y * 0.006 - x * 0.002 * (c + 2) + phase * 2) + grain(rng);
                rgb[at++] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    return rgb;
}

std::vector<uint8_t> NoisePixels(int index) {
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    std::mt19937 rng(uint32_t(5000 + index));
    for (uint8_t& v : rgb) {
        v = uint8_t(rng() >> 24);
    }
    return rgb;
}

void WriteToFile(png_structp png, png_bytep data, size_t length) {
    if (std::fwrite(data, 1, length, static_cast<std::FILE*>(png_get_io_ptr(png))) != length) {
        png_error(png, "write failed");
    }
}

void FlushNothing(png_structp) {}

bool WritePng(const std::string& path, const std::vector<uint8_t>& rgb) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    std::vector<png_bytep> rows(kHeight);
    for (int y = 0; y < kHeight; ++y) {
        rows[size_t(y)] = const_cast<uint8_t*>(rgb.data()) + size_t(y) * kWidth * 3;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, f, WriteToFile, FlushNothing);
        png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0 && ok;
}

bool WriteJpeg(const std::string& path, const std::vector<uint8_t>& rgb) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(rgb.data()) + size_t(c.next_scanline) * kWidth * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

// The set's pictures, generated once and kept under /tmp between runs.
bool EnsureSet(int set) {
    const std::string done = Folder(set) + "/complete";
    if (std::filesystem::exists(done)) {
        return true;
    }
    std::filesystem::create_directories(Folder(set));
    for (int i = 0; i < kPictures; ++i) {
        const std::vector<uint8_t> rgb = set == kNoisePng ? NoisePixels(i) : PhotoPixels(i);
        const bool ok =
            set == kPhotoJpeg ? WriteJpeg(PicturePath(set, i), rgb) : WritePng(PicturePath(set, i), rgb);
        if (!ok) {
            return false;
        }
    }
    std::ofstream(done) << "ok\n";
    return true;
}

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

std::string OutputPath(const char* what) { return kRoot + "/out-" + what + ".bin"; }

void SetCounters(benchmark::State& state, long faults) {
    const double pictures = double(state.iterations()) * kPictures;
    state.counters["pictures_per_s"] = benchmark::Counter(pictures, benchmark::Counter::kIsRate);
    state.counters["faults_per_picture"] = double(faults) / pictures;
}

// "All Convert" over the set's folder inside this process, every tick run at once: where the
// batch's own time goes, without a process start. Not a row to compare with ffmpeg.
void BM_Batch(benchmark::State& state) {
    const int set = int(state.range(0));
    if (!EnsureSet(set)) {
        state.SkipWithError("pictures not written");
        return;
    }
    bench::HeadlessHost host;
    host.output = OutputPath(kSetNames[set]);
    PictureConverter converter(host, nullptr);
    converter.InputPicture(PicturePath(set, 0));
    long faults = 0;
    for (auto _ : state) {
        const long before = MinorFaults();
        if (!bench::RunAllConvert(converter, host)) {
            state.SkipWithError("the batch failed");
            return;
        }
        faults += MinorFaults() - before;
    }
    SetCounters(state, faults);
}
BENCHMARK(BM_Batch)->Name("Batch")->DenseRange(0, 2)->ArgName("set")->UseRealTime()->Unit(
    benchmark::kMillisecond);

// The two sides of the comparison, each a whole process over the same pictures, already in the
// page cache: ffmpeg cannot run inside this process, so ours runs as a process too, the batch core
// driven over the folder by bench/picture_batch_driver.cpp.
std::vector<std::string> DriverArgs(int set, const std::string& out) {
    return {bench::BesideThisProgram("picture_batch_driver"), PicturePath(set, 0), out};
}

std::vector<std::string> FfmpegArgs(int set, const std::string& out) {
    return {"ffmpeg",
            "-nostdin",
            "-hide_banner",
            "-loglevel",
            "error",
            "-threads",
            "1",
            "-i",
            Folder(set) + "/%03d" + Extension(set),
            "-vf",
            "scale=flags=neighbor",
            "-f",
            "rawvideo",
            "-pix_fmt",
            "rgb565le",
            "-y",
            out};
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One side as whole processes, one thread each; page faults come from wait4. For the PNG sets,
// the ffmpeg row's "identical" tells whether its bytes equal our bin (a JPEG decoder may round
// differently).
void BM_Process(benchmark::State& state, bool ffmpeg) {
    const int set = int(state.range(0));
    if (ffmpeg && !bench::HaveProgram("ffmpeg")) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    if (!EnsureSet(set)) {
        state.SkipWithError("pictures not written");
        return;
    }
    const std::string out = OutputPath(ffmpeg ? "ffmpeg" : "process");
    const std::vector<std::string> args = ffmpeg ? FfmpegArgs(set, out) : DriverArgs(set, out);
    bench::ProcessUsage usage;
    for (auto _ : state) {
        if (!bench::RunProgram(args, &usage)) {
            state.SkipWithError("the program failed");
            return;
        }
    }
    SetCounters(state, usage.faults);
    if (ffmpeg && set != kPhotoJpeg) {
        const std::string ours = OutputPath("check");
        state.counters["identical"] =
            bench::RunProgram(DriverArgs(set, ours)) && FileBytes(out) == FileBytes(ours) ? 1 : 0;
    }
}
BENCHMARK_CAPTURE(BM_Process, ours, false)
    ->DenseRange(0, 2)
    ->ArgName("set")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Process, ffmpeg, true)
    ->DenseRange(0, 2)
    ->ArgName("set")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

#ifdef KORVIX_BENCH_SPNG

// A libspng decoder with the output of DecodePngMemory for 8-bit RGB pictures: RGBA8 straight
// into the colour plane, the alpha byte then cleared.
bool DecodeWithSpng(const std::vector<uint8_t>& bytes, DecodedPng& out) {
    spng_ctx* ctx = spng_ctx_new(0);
    if (ctx == nullptr) {
        return false;
    }
    spng_set_png_buffer(ctx, bytes.data(), bytes.size());
    spng_ihdr ihdr{};
    size_t size = 0;
    bool ok = spng_get_ihdr(ctx, &ihdr) == 0 && ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR &&
              spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
    if (ok) {
        out.colour.width = int(ihdr.width);
        out.colour.height = int(ihdr.height);
        out.colour.pixels.resize(size / 4);
        out.colourType = 2;
        out.hasAlpha = false;
        out.alpha.clear();
        ok = spng_decode_image(ctx, out.colour.pixels.data(), size, SPNG_FMT_RGBA8, 0) == 0;
        for (Colour& c : out.colour.pixels) {
            c &= 0xFFFFFF;
        }
    }
    spng_ctx_free(ctx);
    return ok;
}

// The batch's steps for every picture of the photo set with our PNG decoder or with libspng.
template <bool kSpng>
void BM_Steps(benchmark::State& state) {
    if (!EnsureSet(kPhotoPng)) {
        state.SkipWithError("pictures not written");
        return;
    }
    OutputFile output;
    output.SetPath(OutputPath(kSpng ? "spng" : "decoder"));
    DecodeBuffers buffers;
    std::vector<uint8_t>& bytes = buffers.file;
    DecodedPng png;
    std::vector<uint8_t> block;
    long faults = 0;
    for (auto _ : state) {
        const long before = MinorFaults();
        output.BeginRun();
        for (int i = 0; i < kPictures; ++i) {
            if (!ReadPictureFile(PicturePath(kPhotoPng, i), bytes)) {
                state.SkipWithError("read failed");
                return;
            }
            const bool decoded =
                kSpng ? DecodeWithSpng(bytes, png) : bool(DecodePngMemory(bytes, png, buffers));
            block.resize(size_t(BlockSize(PixelFormat::R5G6B5, png.colour.width, png.colour.height, false)));
            if (!decoded || !ConvertR5G6B5(png.colour, {}, block) ||
                output.AppendToOutputFile(block).code != 0) {
                state.SkipWithError("picture failed");
                return;
            }
        }
        faults += MinorFaults() - before;
    }
    SetCounters(state, faults);
    if (kSpng) {
        state.counters["identical"] =
            FileBytes(OutputPath("spng")) == FileBytes(OutputPath("decoder")) ? 1 : 0;
    }
}
BENCHMARK(BM_Steps<false>)->Name("StepsDecoder")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Steps<true>)->Name("StepsLibspng")->UseRealTime()->Unit(benchmark::kMillisecond);

#endif

// The bins the rows wrote (hundreds of MB) go once every row has run; the generated pictures stay
// for the next run.
void RemoveOutputs() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kRoot, error)) {
        if (entry.path().filename().string().rfind("out-", 0) == 0) {
            std::filesystem::remove(entry.path(), error);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int code = bench::RunInterleaved(argc, argv, 5);
    RemoveOutputs();
    return code;
}
