// Throughput of the GIF converter on a 20-frame 800 x 480 animation of noise (the LZW worst case),
// in pixels per second: decoding alone, and whole runs (check, decode, draw, turn, scan, write).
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
BENCHMARK(BM_Run)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
