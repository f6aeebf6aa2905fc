// The audio converter on a 10-minute 44.1 kHz 16-bit stereo WAV file (105.8 MB of samples): the
// sample converters on the file's bytes, and the whole ConvertWav (the file read again from disk).
#include "korvix/audio/audio_convert.h"
#include "korvix/audio/wav_file.h"
#include "platform/files/files.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace korvix::audio;

constexpr uint32_t kRate = 44100;
constexpr uint64_t kDataSize = uint64_t(kRate) * 600 * 4;

void Put(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
}

// A canonical 44-byte header and noise samples.
const std::vector<uint8_t>& TenMinuteWav() {
    static const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> b(44 + kDataSize);
        std::copy_n("RIFF    WAVEfmt ", 16, b.begin());
        Put(b, 4, uint32_t(36 + kDataSize), 4);
        Put(b, 16, 16, 4);  // fmt chunk size
        Put(b, 20, 1, 2);   // PCM
        Put(b, 22, 2, 2);   // stereo
        Put(b, 24, kRate, 4);
        Put(b, 28, kRate * 4, 4);  // bytes per second
        Put(b, 32, 4, 2);          // block align
        Put(b, 34, 16, 2);         // bits per sample
        std::copy_n("data", 4, b.begin() + 36);
        Put(b, 40, uint32_t(kDataSize), 4);
        std::mt19937 rng(99);
        for (size_t i = 44; i < b.size(); ++i) {
            b[i] = uint8_t(rng());
        }
        return b;
    }();
    return file;
}

using Converter = int (*)(const SampleSource&, int, int, std::span<uint8_t>, FramePump&);

// Args: converter (0 16To16, 1 16To8), channel choice, rate divisor.
void BM_Convert(benchmark::State& state) {
    const Converter convert = state.range(0) == 0 ? Convert16To16 : Convert16To8;
    const int channel = int(state.range(1));
    const int divisor = int(state.range(2));
    const WavReading wav = ReadWavHeader(TenMinuteWav());
    const BinDataSize size = CalcBinDataSize(wav, channel, state.range(0) == 0 ? k16Bits : k8Bits, divisor);
    std::vector<uint8_t> bin(size.size);
    const SampleSource in{TenMinuteWav(), wav.dataStart, wav.dataSize, 2};
    int pumped = 0;
    for (auto _ : state) {
        FramePump pump([&pumped] { ++pumped; });
        benchmark::DoNotOptimize(convert(in, channel, divisor, bin, pump));
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(pumped);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDataSize));
}
BENCHMARK(BM_Convert)
    ->Args({0, kTwoChannel, 1})
    ->Args({0, kLeftChannel, 1})
    ->Args({1, kTwoChannel, 1})
    ->Args({1, kRightChannel, 4})
    ->Unit(benchmark::kMillisecond);

// The whole conversion step of "Convert": the file read again, then 16-bit stereo to 8-bit left.
void BM_ConvertWav(benchmark::State& state) {
    const std::string path = (std::filesystem::temp_directory_path() / "audio_bench.wav").string();
    const std::vector<uint8_t>& file = TenMinuteWav();
    if (!platform::WriteNewFile(path,
                                std::string_view(reinterpret_cast<const char*>(file.data()), file.size()))) {
        state.SkipWithError("cannot write the WAV file");
        return;
    }
    const WavReading wav = ReadWavHeader(file);
    const BinDataSize size = CalcBinDataSize(wav, kLeftChannel, k8Bits, 1);
    for (auto _ : state) {
        std::vector<uint8_t> bin(size.size);
        FramePump pump([] {});
        benchmark::DoNotOptimize(ConvertWav(path, wav, kLeftChannel, k8Bits, 1, bin, pump).code);
        benchmark::ClobberMemory();
    }
    platform::DeletePath(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_ConvertWav)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
