// The bin combiner: six slot files with 0xFF gaps between them combined into one bin, in wall time
// and bytes of combined bin per second, beside the same layout written by cat and head through a
// shell (a 0xFF file cut to each gap). Rows run interleaved, five times each; compare the medians.
#include "korvix/combine/combined_bin.h"

#include "bench/bench_process.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace korvix::combine;

const std::string kRoot = (fs::temp_directory_path() / "korvix-combine-bench").string();

void WriteBytes(const std::string& path, int64_t count, char value) {
    const std::vector<char> bytes(size_t(std::min<int64_t>(count, 1 << 20)), value);
    std::ofstream out(path, std::ios::binary);
    for (int64_t left = count; left > 0; left -= int64_t(bytes.size())) {
        out.write(bytes.data(), std::streamsize(std::min<int64_t>(left, int64_t(bytes.size()))));
    }
}

// Slot files of `slotBytes` each, each started `gapBytes` behind the end of the one before, and a
// 0xFF file of one gap for the shell. Written once per layout and kept until the program ends, so
// that the interleaved rows find them in the page cache.
struct Fixture {
    Fixture(int64_t slotBytes, int64_t gapBytes)
        : folder(kRoot + "/" + std::to_string(slotBytes) + "-" + std::to_string(gapBytes)), gap(gapBytes) {
        fs::create_directories(folder);
        int64_t end = 0;
        for (int i = 0; i < kSlotCount; ++i) {
            const std::string path = folder + "/slot" + std::to_string(i) + ".bin";
            WriteBytes(path, slotBytes, char(0x5A + i));
            const int64_t start = i == 0 ? 0 : end + gapBytes;
            copy[i] = {path, int32_t(start), int32_t(slotBytes)};
            end = start + slotBytes;
        }
        WriteBytes(folder + "/ff.bin", gapBytes, char(0xFF));
        total = end;
    }

    // The same layout as one shell command line.
    std::string ShellLayout(const std::string& out) const {
        std::string script = "{";
        for (int i = 0; i < kSlotCount; ++i) {
            if (i > 0 && gap > 0) {
                script += " head -c " + std::to_string(gap) + " '" + folder + "/ff.bin';";
            }
            script += " cat '" + copy[i].path + "';";
        }
        return script + " } > '" + out + "'";
    }

    std::string folder;
    int64_t gap = 0;
    WorkingCopy copy;
    int64_t total = 0;
};

const Fixture& FixtureFor(int64_t slotBytes, int64_t gapBytes) {
    static std::map<std::pair<int64_t, int64_t>, std::unique_ptr<Fixture>> fixtures;
    std::unique_ptr<Fixture>& fixture = fixtures[{slotBytes, gapBytes}];
    if (!fixture) {
        fixture = std::make_unique<Fixture>(slotBytes, gapBytes);
    }
    return *fixture;
}

// Args: slot bytes, gap bytes, and 0 for the kernel copy of slot bytes or 1 for the buffer alone.
void BM_CombineBins(benchmark::State& state) {
    const Fixture& fixture = FixtureFor(state.range(0), state.range(1));
    const SlotCopy slotCopy = state.range(2) == 0 ? SlotCopy::Kernel : SlotCopy::Buffer;
    const std::string output = fixture.folder + "/out.bin";
    for (auto _ : state) {
        const CombineResult result = CombineBins(fixture.copy, output, {}, slotCopy);
        if (result.messages.size() != 1 || result.messages[0] != kMsgCombineOver) {
            state.SkipWithError("combine failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fixture.total);
}

bool SameBytes(const std::string& a, const std::string& b) {
    std::ifstream x(a, std::ios::binary);
    std::ifstream y(b, std::ios::binary);
    std::vector<char> bx(1 << 20);
    std::vector<char> by(1 << 20);
    while (x && y) {
        x.read(bx.data(), std::streamsize(bx.size()));
        y.read(by.data(), std::streamsize(by.size()));
        if (x.gcount() != y.gcount() || !std::equal(bx.begin(), bx.begin() + x.gcount(), by.begin())) {
            return false;
        }
    }
    return x.eof() && y.eof();
}

// The same layout by cat and head, as a whole shell process; "identical" tells whether its bytes
// equal the combined bin's.
void BM_Cat(benchmark::State& state) {
    const Fixture& fixture = FixtureFor(state.range(0), state.range(1));
    const std::string output = fixture.folder + "/cat.bin";
    for (auto _ : state) {
        if (!bench::RunProgram({"sh", "-c", fixture.ShellLayout(output)})) {
            state.SkipWithError("the shell failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fixture.total);
    const std::string combined = fixture.folder + "/check.bin";
    CombineBins(fixture.copy, combined);
    state.counters["identical"] = SameBytes(output, combined) ? 1 : 0;
    fs::remove(combined);
}

// Small bins with small gaps, large slots with gaps of many buffers, and 1,025 MiB of six 160 MiB
// slots with 13 MiB gaps.
void Layouts(benchmark::internal::Benchmark* b, bool withCopyChoice) {
    const std::vector<std::pair<int64_t, int64_t>> layouts = {
        {4 << 10, 4 << 10}, {4 << 20, 1 << 20}, {1 << 20, 32 << 20}, {160 << 20, 13 << 20}};
    for (const auto& [slot, gap] : layouts) {
        b->Args({slot, gap, 0});
        if (withCopyChoice) {
            b->Args({slot, gap, 1});
        }
    }
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_CombineBins)->Apply([](benchmark::internal::Benchmark* b) { Layouts(b, true); });
BENCHMARK(BM_Cat)->Apply([](benchmark::internal::Benchmark* b) { Layouts(b, false); });

}  // namespace

int main(int argc, char** argv) {
    const int code = bench::RunInterleaved(argc, argv, 5);
    std::error_code ignored;
    fs::remove_all(kRoot, ignored);
    return code;
}
