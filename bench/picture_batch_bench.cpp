// The picture batch over folders of generated 1920 x 1080 pictures (photo-like PNGs, noise PNGs,
// photo-like JPEGs) into one R5G6B5 bin: the converter with a headless window, no timer waits,
// beside the same work done by ffmpeg when it is installed. Each row reports pictures per second
// and page faults per picture. With libspng, two more rows run the batch's steps (read, decode,
// scan, append) over the photo-like PNGs with our PNG decoder and with libspng in its place.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "korvix/picture/batch.h"
#include "korvix/picture/output_file.h"
#include "korvix/picture/picture_decode.h"
#include "korvix/picture/pixel_formats.h"

#ifdef KORVIX_BENCH_SPNG
#include <spng.h>
#endif

extern char** environ;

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
        const bool ok = set == kPhotoJpeg ? WriteJpeg(PicturePath(set, i), rgb) : WritePng(PicturePath(set, i), rgb);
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

// The main window without a window: the list, the memo and the timer are plain members.
class HeadlessHost : public ConverterHost {
public:
    std::vector<std::string> entries;
    int selected = -1;
    std::string memo;
    std::string output;
    bool timerArmed = false;
    bool failed = false;

    PictureSettings Settings() override { return {}; }
    void SetEntries(const std::vector<std::string>& e) override { entries = e; }
    int EntryCount() override { return int(entries.size()); }
    std::string Entry(int index) override { return entries.at(size_t(index)); }
    int SelectedEntry() override { return selected; }
    void SelectEntry(int index) override { selected = index; }
    void ExchangeEntries(int, int) override {}
    void ShowPreview(const Bitmap&) override {}
    void ClearMemo() override { memo.clear(); }
    void AddMemoLine(const std::string& line) override {
        failed = failed || line.rfind(kFailToConvert, 0) == 0;
        memo += line + "\n";
    }
    std::string MemoText() override { return memo; }
    void SetProgress(int) override {}
    void ProcessMessages() override {}
    void ShowMessage(const std::string&) override {}
    void ShowErrorBox(const std::string&) override { failed = true; }
    std::optional<std::string> AskOutputFile(const std::string&, const std::string&) override { return output; }
    void StartTimer(int) override { timerArmed = true; }
    void StopTimer() override { timerArmed = false; }
};

std::string OutputPath(const char* what) { return kRoot + "/out-" + what + ".bin"; }

void SetCounters(benchmark::State& state, long faults) {
    const double pictures = double(state.iterations()) * kPictures;
    state.counters["pictures_per_s"] = benchmark::Counter(pictures, benchmark::Counter::kIsRate);
    state.counters["faults_per_picture"] = double(faults) / pictures;
}

// "All Convert" over the set's folder, every tick run at once.
void BM_Batch(benchmark::State& state) {
    const int set = int(state.range(0));
    if (!EnsureSet(set)) {
        state.SkipWithError("pictures not written");
        return;
    }
    HeadlessHost host;
    host.output = OutputPath(kSetNames[set]);
    PictureConverter converter(host, nullptr);
    converter.InputPicture(PicturePath(set, 0));
    long faults = 0;
    for (auto _ : state) {
        const long before = MinorFaults();
        converter.AllConvert();
        while (host.timerArmed) {
            converter.Tick();
        }
        faults += MinorFaults() - before;
    }
    if (host.failed || std::count(host.memo.begin(), host.memo.end(), '\n') != kPictures) {
        state.SkipWithError("the batch failed");
        return;
    }
    SetCounters(state, faults);
}
BENCHMARK(BM_Batch)->Name("Batch")->DenseRange(0, 2)->ArgName("set")->UseRealTime()->Unit(benchmark::kMillisecond)
    ->MinTime(3);

bool HaveProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        if (access((dirs.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// One ffmpeg run over the set; its page faults come from wait4. False when it failed.
bool RunFfmpeg(int set, const std::string& out, long& faults) {
    const std::string input = Folder(set) + "/%03d" + Extension(set);
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-threads", "1",
                                     "-i", input, "-vf", "scale=flags=neighbor", "-f", "rawvideo", "-pix_fmt",
                                     "rgb565le", "-y", out};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        return false;
    }
    faults += usage.ru_minflt + usage.ru_majflt;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The same pictures through ffmpeg, one thread, as a whole process. For the PNG sets,
// "identical" tells whether its bytes equal the bin the batch row wrote.
void BM_Ffmpeg(benchmark::State& state) {
    const int set = int(state.range(0));
    if (!HaveProgram("ffmpeg")) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    if (!EnsureSet(set)) {
        state.SkipWithError("pictures not written");
        return;
    }
    const std::string out = OutputPath("ffmpeg");
    long faults = 0;
    for (auto _ : state) {
        if (!RunFfmpeg(set, out, faults)) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    SetCounters(state, faults);
    if (set != kPhotoJpeg) {
        state.counters["identical"] = FileBytes(out) == FileBytes(OutputPath(kSetNames[set])) ? 1 : 0;
    }
}
BENCHMARK(BM_Ffmpeg)->Name("Ffmpeg")->DenseRange(0, 2)->ArgName("set")->UseRealTime()
    ->Unit(benchmark::kMillisecond)->MinTime(3);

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
            const bool decoded = kSpng ? DecodeWithSpng(bytes, png) : bool(DecodePngMemory(bytes, png, buffers));
            block.resize(size_t(BlockSize(PixelFormat::R5G6B5, png.colour.width, png.colour.height, false)));
            if (!decoded || !ConvertR5G6B5(png.colour, {}, block) || output.AppendToOutputFile(block).code != 0) {
                state.SkipWithError("picture failed");
                return;
            }
        }
        faults += MinorFaults() - before;
    }
    SetCounters(state, faults);
    if (kSpng) {
        state.counters["identical"] = FileBytes(OutputPath("spng")) == FileBytes(OutputPath("decoder")) ? 1 : 0;
    }
}
BENCHMARK(BM_Steps<false>)->Name("StepsDecoder")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Steps<true>)->Name("StepsLibspng")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);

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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveOutputs();
    return 0;
}
