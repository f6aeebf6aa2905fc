// Throughput of the bin combiner: six slot files with 0xFF gaps between them combined into one bin,
// in bytes of combined bin per second.
#include "korvix/combine/combined_bin.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace korvix::combine;

// Slot files of `slotBytes` each, each started `gapBytes` behind the end of the one before.
struct Fixture {
    Fixture(int64_t slotBytes, int64_t gapBytes) {
        std::string pattern = (fs::temp_directory_path() / "combine_bench_XXXXXX").string();
        folder = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        const std::vector<char> bytes(size_t(slotBytes), '\x5A');
        int64_t end = 0;
        for (int i = 0; i < kSlotCount; ++i) {
            const std::string path = folder + "/slot" + std::to_string(i) + ".bin";
            std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
            const int64_t start = i == 0 ? 0 : end + gapBytes;
            copy[i] = {path, int32_t(start), int32_t(slotBytes)};
            end = start + slotBytes;
        }
        total = end;
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    std::string folder;
    WorkingCopy copy;
    int64_t total = 0;
};

void BM_CombineBins(benchmark::State& state) {
    Fixture fixture(state.range(0), state.range(1));
    const std::string output = fixture.folder + "/out.bin";
    for (auto _ : state) {
        const CombineResult result = CombineBins(fixture.copy, output);
        if (result.messages.size() != 1 || result.messages[0] != kMsgCombineOver) {
            state.SkipWithError("combine failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fixture.total);
}

// Small bins with small gaps, then large slots with gaps of many buffers.
BENCHMARK(BM_CombineBins)
    ->Args({4 << 10, 4 << 10})
    ->Args({4 << 20, 1 << 20})
    ->Args({1 << 20, 32 << 20})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
