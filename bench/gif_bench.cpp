// Throughput of the GIF converter on a 20-frame 800 x 480 animation of noise (the LZW worst case),
// in pixels per second: decoding alone, and whole runs (check, decode, draw, turn, scan, write).
// Compared, when they are installed, with ffmpeg decoding every frame to raw R5G6B5 pixels without
// dither (the same work as ours: one frame of 2-byte pixels after another) and with gifsicle
// --explode (which encodes every frame again as a GIF of its own): "All Convert" over a folder of
// such GIFs and each program over the same files, all as whole processes (ours is
// bench/gif_driver.cpp), rows interleaved, five runs each; compare the medians. "cpu_ms" is the
// processor time of a run, which is more than its real time when a program works on several cores.
#include "bench/bench_process.h"
#include "korvix/gif/gif_converter.h"
#include "korvix/gif/gif_decoder.h"
#include "korvix/gif/gif_fixtures.h"
#include "korvix/picture/fake_batch_host.h"
#include "platform/files/files.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <random>
#include <vector>

namespace {

using namespace korvix;

constexpr int kWidth = 800;
constexpr int kHeight = 480;
constexpr int kFrames = 20;

std::vector<uint8_t> NoiseGif() {
    gif::testing::GifSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    std::mt19937 rng(1234);
    for (int i = 0; i < 256; ++i) {
        spec.globalPalette.push_back(rng() & 0xFFFFFF);
    }
    for (int f = 0; f < kFrames; ++f) {
        std::vector<uint8_t> indexes(size_t(kWidth) * kHeight);
        for (uint8_t& index : indexes) {
            index = uint8_t(rng());
        }
        gif::testing::FrameSpec frame(0, 0, kWidth, kHeight, std::move(indexes));
        frame.transparent = f == 0 ? -1 : 7;
        spec.frames.push_back(std::move(frame));
    }
    return gif::testing::EncodeGif(spec);
}

const std::vector<uint8_t>& Gif() {
    static const std::vector<uint8_t> bytes = NoiseGif();
    return bytes;
}

void BM_Decode(benchmark::State& state) {
    gif::GifReader reader;
    gif::GifFrame frame;
    for (auto _ : state) {
        if (!reader.OpenMemory(Gif())) {
            state.SkipWithError("not decoded");
            return;
        }
        for (int i = 0; i < reader.FrameCount(); ++i) {
            benchmark::DoNotOptimize(reader.NextFrame(frame));
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight * kFrames);
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

class Host : public picture::testing::FakeBatchHost<gif::GifHost> {
  public:
    gif::GifSettings settings;
    gif::GifSettings Settings() override { return settings; }
};

// One GIF per run: range(0) is the format item, range(1) the rotation.
void BM_Run(benchmark::State& state) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "gif_bench";
    std::filesystem::create_directories(folder);
    if (!platform::WriteNewFile(
            (folder / "noise.gif").string(),
            std::string_view(reinterpret_cast<const char*>(Gif().data()), Gif().size()))) {
        state.SkipWithError("no temporary folder");
        return;
    }
    Host host;
    host.settings.formatItemIndex = int(state.range(0));
    host.settings.rotationIndex = int(state.range(1));
    host.outputAnswer = (folder / "Gif-noise").string();
    gif::GifConverter converter(host);
    converter.InputGif((folder / "noise.gif").string());
    for (auto _ : state) {
        converter.SingleConvert();
        converter.Tick();
        if (host.messages.back() != "Convert ok") {
            state.SkipWithError("run failed");
            break;
        }
        host.messages.clear();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight * kFrames);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_Run)->Args({0, 0})->Args({1, 0})->Args({0, 1})->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr int kFolderGifs = 5;
const std::filesystem::path kFolder = std::filesystem::temp_directory_path() / "korvix-gif-bench";

// The folder of GIFs both sides convert, written once and removed when the program ends.
bool FolderWritten() {
    static const bool written = [] {
        std::filesystem::create_directories(kFolder / "explode");
        for (int i = 0; i < kFolderGifs; ++i) {
            const std::string path = (kFolder / ("noise" + std::to_string(i) + ".gif")).string();
            if (!platform::WriteNewFile(
                    path, std::string_view(reinterpret_cast<const char*>(Gif().data()), Gif().size()))) {
                return false;
            }
        }
        return true;
    }();
    return written;
}

enum class Peer { Ours, Ffmpeg, Gifsicle };

// The command of a peer: a shell loop over the folder's GIFs, one output file (or one per frame)
// for each.
std::vector<std::string> PeerLoop(const std::string& folder, const std::string& command) {
    return {"sh", "-c", "for f in '" + folder + "'/*.gif; do " + command + " || exit 1; done"};
}

std::vector<std::string> ProcessArgs(Peer peer) {
    const std::string folder = kFolder.string();
    const std::string output = "'" + folder + "/explode/'\"${f##*/}\"";
    switch (peer) {
    case Peer::Ffmpeg:
        return PeerLoop(folder, "ffmpeg -v error -nostdin -y -i \"$f\" -f rawvideo -pix_fmt rgb565le "
                                "-sws_dither none -fps_mode passthrough " + output + ".raw");
    case Peer::Gifsicle:
        return PeerLoop(folder, "gifsicle --explode -o " + output + " \"$f\"");
    case Peer::Ours:
        break;
    }
    return {bench::BesideThisProgram("gif_driver"), folder + "/noise0.gif", folder + "/explode/Gif-all"};
}

// Empty when ffmpeg's raw files hold what our bin holds: every frame of every GIF, 2 bytes a pixel.
std::string FfmpegSizeComplaint() {
    constexpr uintmax_t kFrameBytes = uintmax_t(kWidth) * kHeight * 2;
    std::error_code error;
    const uintmax_t ours = std::filesystem::file_size(kFolder / "explode" / "Gif-all.bin", error);
    if (error || ours != kFrameBytes * kFrames * kFolderGifs) {
        return "our bin is not " + std::to_string(kFolderGifs * kFrames) + " frames";
    }
    for (int i = 0; i < kFolderGifs; ++i) {
        const std::string name = "noise" + std::to_string(i) + ".gif.raw";
        if (std::filesystem::file_size(kFolder / "explode" / name, error) != kFrameBytes * kFrames || error) {
            return "ffmpeg's " + name + " is not " + std::to_string(kFrames) + " frames";
        }
    }
    return {};
}

// Every frame of every GIF of the folder: ours into one R5G6B5 bin, ffmpeg into one raw file of
// R5G6B5 frames per GIF, gifsicle into one GIF file per frame.
void BM_Process(benchmark::State& state, Peer peer) {
    const char* program = peer == Peer::Ffmpeg ? "ffmpeg" : "gifsicle";
    if (peer != Peer::Ours && !bench::HaveProgram(program)) {
        state.SkipWithError((std::string(program) + " is not installed").c_str());
        return;
    }
    if (!FolderWritten()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::vector<std::string> args = ProcessArgs(peer);
    if (peer == Peer::Ffmpeg) {
        // Both outputs once, before any timing, so that the frames compared are the same.
        static const std::string complaint =
            bench::RunProgram(ProcessArgs(Peer::Ours)) && bench::RunProgram(args) ? FfmpegSizeComplaint()
                                                                                  : "a program failed";
        if (!complaint.empty()) {
            state.SkipWithError(complaint.c_str());
            return;
        }
    }
    bench::ProcessUsage usage;
    for (auto _ : state) {
        if (!bench::RunProgram(args, &usage)) {
            state.SkipWithError("the program failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight * kFrames * kFolderGifs);
    state.counters["cpu_ms"] = usage.cpuSeconds * 1e3 / double(state.iterations());
}
BENCHMARK_CAPTURE(BM_Process, ours, Peer::Ours)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Process, ffmpeg_rgb565le, Peer::Ffmpeg)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Process, gifsicle, Peer::Gifsicle)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const int code = bench::RunInterleaved(argc, argv, 5);
    std::error_code ignored;
    std::filesystem::remove_all(kFolder, ignored);
    return code;
}
