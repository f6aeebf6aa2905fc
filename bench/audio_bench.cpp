// The audio converter on a 10-minute 44.1 kHz 16-bit stereo WAV file (105.8 MB of samples) at a
// normal level (tones and a little noise peaking near -6 dBFS, so that no side clips): the sample
// converters on the file's bytes; ConvertWav with the file read again into storage that the
// earlier Converts used, as the window's Converts do; and, as whole processes timed alike, our
// "Input wav file" and "Convert" (bench/audio_driver.cpp) beside sox picking the same channel at the
// same sample size without dither, each with its peak memory; the sox row fails when sox reports
// clipped samples. Rows run interleaved, five times.
#include "bench/bench_process.h"
#include "korvix/audio/audio_convert.h"
#include "korvix/audio/wav_file.h"
#include "platform/files/files.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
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

// One second of a channel: three tones of whole hertz, so that the second repeats seamlessly.
std::vector<double> ToneSecond(const std::array<double, 3>& hertz, const std::array<double, 3>& amplitude) {
    const double kTau = 6.283185307179586;
    std::vector<double> second(kRate);
    for (uint32_t i = 0; i < kRate; ++i) {
        for (size_t k = 0; k < hertz.size(); ++k) {
            second[i] += amplitude[k] * std::sin(kTau * hertz[k] * i / kRate + double(k));
        }
    }
    return second;
}

// A canonical 44-byte header and samples at a normal level: per channel three tones (peak 0.47 of
// full scale) and uniform noise of +-256, below 16,000 in all: no sample is near full scale.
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
        const std::array<std::vector<double>, 2> tones = {ToneSecond({440, 1250, 3300}, {0.30, 0.12, 0.05}),
                                                          ToneSecond({330, 2010, 5120}, {0.28, 0.14, 0.05})};
        std::mt19937 rng(99);
        std::uniform_int_distribution<int> noise(-256, 256);
        size_t at = 44;
        for (uint64_t frame = 0; frame < kDataSize / 4; ++frame) {
            for (const std::vector<double>& tone : tones) {
                const long sample = std::lround(tone[frame % kRate] * 32767) + noise(rng);
                Put(b, at, uint32_t(sample), 2);
                at += 2;
            }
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

const std::string kWavPath = (std::filesystem::temp_directory_path() / "korvix-audio-bench.wav").string();
const std::string kBinPath = (std::filesystem::temp_directory_path() / "korvix-audio-bench.bin").string();

// The WAV file on disk, written once and removed when the program ends.
bool WavOnDisk() {
    static const bool written = [] {
        const std::vector<uint8_t>& file = TenMinuteWav();
        return bool(platform::WriteNewFile(
            kWavPath, std::string_view(reinterpret_cast<const char*>(file.data()), file.size())));
    }();
    return written;
}

// The conversion step of every Convert after the first: the file read again into the storage the
// last Convert used, then 16-bit stereo to 8-bit left into the bin it filled.
void BM_ConvertWav(benchmark::State& state) {
    if (!WavOnDisk()) {
        state.SkipWithError("cannot write the WAV file");
        return;
    }
    AudioStorage storage;
    WavReading wav;
    if (LoadWavFile(kWavPath, wav, storage.file) != kLoadOk) {
        state.SkipWithError("cannot read the WAV file");
        return;
    }
    const BinDataSize size = CalcBinDataSize(wav, kLeftChannel, k8Bits, 1);
    for (auto _ : state) {
        PrepareStorage(storage.bin, size.size);
        storage.bin.assign(size.size, 0);
        FramePump pump([] {});
        benchmark::DoNotOptimize(
            ConvertWav(kWavPath, wav, kLeftChannel, k8Bits, 1, storage.bin, pump, storage.file).code);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TenMinuteWav().size()));
}
BENCHMARK(BM_ConvertWav)->UseRealTime()->Unit(benchmark::kMillisecond);

// Empty when sox converts the file without failing or clipping, otherwise what it said.
std::string SoxComplaint(const std::vector<std::string>& args) {
    std::string errors;
    if (!bench::RunProgramReading(args, STDERR_FILENO, errors)) {
        return "sox failed: " + errors;
    }
    return errors.find("clipped") != std::string::npos ? "sox clipped samples: " + errors : std::string();
}

// Left channel, 8-bit samples, full rate, as whole processes: our driver ("Input wav file", then
// "Convert": the file read twice) and sox reading the file once. "peak_MB" is the process's peak
// resident memory, "cpu_ms" its processor time in a run (less moved by other work on the machine
// than the real time). A sox that reports clipping did other work than ours: the row fails.
void BM_Process(benchmark::State& state, bool sox) {
    if (sox && !bench::HaveProgram("sox")) {
        state.SkipWithError("sox is not installed");
        return;
    }
    if (!WavOnDisk()) {
        state.SkipWithError("cannot write the WAV file");
        return;
    }
    const std::vector<std::string> args =
        sox ? std::vector<std::string>{"sox", "-D", kWavPath, "-t",    "raw", "-e", "signed-integer",
                                       "-b",  "8",  kBinPath, "remix", "1"}
            : std::vector<std::string>{bench::BesideThisProgram("audio_driver"),
                                       kWavPath,
                                       kBinPath,
                                       std::to_string(kLeftChannel),
                                       std::to_string(k8Bits),
                                       "0"};
    if (sox) {
        static const std::string complaint = SoxComplaint(args);  // sox sees the same file each time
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
    state.counters["cpu_ms"] = usage.cpuSeconds * 1e3 / double(state.iterations());
    state.counters["peak_MB"] = double(bench::PeakMemoryKb(args)) * 1024 / 1e6;
}
BENCHMARK_CAPTURE(BM_Process, ours, false)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Process, sox, true)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const int code = bench::RunInterleaved(argc, argv, 5);
    (void)platform::DeletePath(kWavPath);
    (void)platform::DeletePath(kBinPath);
    (void)platform::DeletePath(kBinPath.substr(0, kBinPath.size() - 4) + "-Addr.txt");
    return code;
}
