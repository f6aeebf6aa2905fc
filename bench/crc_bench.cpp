// Throughput of the two checksums: a UserInfo bin (ARC) and a full upload page (XMODEM).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "serivo/crc.h"

namespace {

std::vector<uint8_t> Bytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    // A fixed seed gives the same bytes on every call and every run.
    uint32_t seed = 1;
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top byte of each step, whose bits vary more than the generator's low bits.
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

void BM_CommandCrc(benchmark::State& state) {
    const auto bytes = Bytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // DoNotOptimize keeps the otherwise unused checksum from being optimised away.
        benchmark::DoNotOptimize(serivo::CommandCrc(bytes));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_FileChecksum(benchmark::State& state) {
    const auto bytes = Bytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(serivo::FileChecksum(bytes));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Sizes of 16 bytes, 4 KiB and 128 KiB.
BENCHMARK(BM_CommandCrc)->Arg(16)->Arg(4096)->Arg(131072);
BENCHMARK(BM_FileChecksum)->Arg(12288)->Arg(131072);

}  // namespace

BENCHMARK_MAIN();
