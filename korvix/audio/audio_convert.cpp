#include "korvix/audio/audio_convert.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace korvix::audio {

namespace {

constexpr std::array<int, 5> kDivisors = {1, 2, 4, 8, 16};

// The bytes a converter takes from each kept frame, as offsets into the frame.
struct FrameBytes {
    uint64_t frameSize = 1;
    std::array<uint8_t, 4> offsets{};
    size_t count = 0;
};

enum class Kind { k16To16, k16To8, k8To8 };

// Row: converter and input layout; columns: "Left Channel", "Right Channel", "Two Channel", none.
// An empty cell is a choice the input does not allow. 16-bit samples are little-endian, so the
// high byte of a sample is the second one.
std::optional<FrameBytes> FrameBytesFor(Kind kind, bool stereo, int channelChoice) {
    using Cell = std::optional<FrameBytes>;
    using Row = std::array<Cell, 4>;
    static const Row k16To16Stereo = {FrameBytes{4, {0, 1}, 2}, FrameBytes{4, {2, 3}, 2},
                                      FrameBytes{4, {0, 1, 2, 3}, 4}, std::nullopt};
    static const Row k16To16Mono = {FrameBytes{2, {0, 1}, 2}, FrameBytes{2, {0, 1}, 2}, std::nullopt,
                                    FrameBytes{2, {0, 1}, 2}};
    static const Row k16To8Stereo = {FrameBytes{4, {1}, 1}, FrameBytes{4, {3}, 1}, FrameBytes{4, {1, 3}, 2},
                                     std::nullopt};
    static const Row k16To8Mono = {FrameBytes{2, {1}, 1}, FrameBytes{2, {1}, 1}, std::nullopt,
                                   FrameBytes{2, {1}, 1}};
    static const Row k8To8Stereo = {FrameBytes{2, {0}, 1}, FrameBytes{2, {1}, 1}, FrameBytes{2, {0, 1}, 2},
                                    std::nullopt};
    static const Row k8To8Mono = {FrameBytes{1, {0}, 1}, FrameBytes{1, {0}, 1}, std::nullopt,
                                  FrameBytes{1, {0}, 1}};

    const int column = channelChoice >= kLeftChannel && channelChoice <= kTwoChannel ? channelChoice : 3;
    switch (kind) {
        case Kind::k16To16:
            return (stereo ? k16To16Stereo : k16To16Mono)[column];
        case Kind::k16To8:
            return (stereo ? k16To8Stereo : k16To8Mono)[column];
        case Kind::k8To8:
            return (stereo ? k8To8Stereo : k8To8Mono)[column];
    }
    return std::nullopt;
}

// The converter that the file's sample size and the sample-size choice select, or the refusal of a
// choice the file does not allow.
struct ConverterChoice {
    Kind kind = Kind::k8To8;
    ConvertResult refusal;
};

ConverterChoice ChooseConverter(const WavReading& wav, int channelChoice, int sampleSizeChoice) {
    ConverterChoice choice;
    if (wav.header.fmt.bitsPerSample == 16 && sampleSizeChoice == k8Bits) {
        choice.kind = Kind::k16To8;
    } else if (wav.header.fmt.bitsPerSample == 16 && sampleSizeChoice == k16Bits) {
        choice.kind = Kind::k16To16;
    } else if (wav.header.fmt.bitsPerSample != 8) {
        choice.refusal = {kConvertRefused, kMsgCantSupportBits};
        return choice;
    }
    if (!FrameBytesFor(choice.kind, wav.header.fmt.channels == 2, channelChoice)) {
        choice.refusal = {kConvertRefused, kMsgFormatNotSupported};
    }
    return choice;
}

// Frames whose bytes all lie inside the data and the bin, `frames` of them from `frame` on: a plain
// copy when the frames are taken whole and back to back, else the frame's bytes one by one.
template <size_t kCount>
void CopyWholeFrames(const FrameBytes& take, const uint8_t* frame, uint64_t step, uint8_t* out, uint64_t frames) {
    const bool contiguous = step == kCount && take.offsets[kCount - 1] == kCount - 1;
    if (contiguous) {
        std::memcpy(out, frame, static_cast<size_t>(frames * kCount));
        return;
    }
    std::array<uint8_t, kCount> offsets{};
    std::copy_n(take.offsets.begin(), kCount, offsets.begin());
    for (uint64_t f = 0; f < frames; ++f, frame += step, out += kCount) {
        for (size_t k = 0; k < kCount; ++k) {
            out[k] = frame[offsets[k]];
        }
    }
}

void CopyWholeFrames(const FrameBytes& take, const uint8_t* frame, uint64_t step, uint8_t* out, uint64_t frames) {
    switch (take.count) {
        case 1:
            return CopyWholeFrames<1>(take, frame, step, out, frames);
        case 2:
            return CopyWholeFrames<2>(take, frame, step, out, frames);
        default:
            return CopyWholeFrames<4>(take, frame, step, out, frames);
    }
}

// The one loop of the converters: the frame at the data start is always taken; after each frame
// the loop stops once the bin is full or the next frame lies outside the data size, and otherwise
// ticks the pump. A last frame cut by the data chunk's or the bin's end contributes only the bytes
// inside them. Frames that lie wholly inside both are copied in runs between the pump's ticks.
int ConvertFrames(Kind kind, const SampleSource& in, int channelChoice, int divisor, std::span<uint8_t> bin,
                  FramePump& pump) {
    const std::optional<FrameBytes> take = FrameBytesFor(kind, in.channels == 2, channelChoice);
    if (!take) {
        return kConvertRefused;
    }
    const uint64_t start = std::min<uint64_t>(in.dataStart, in.file.size());
    const uint64_t present = std::min<uint64_t>(in.dataSize, in.file.size() - start);
    const uint8_t* data = in.file.data() + start;
    const uint64_t step = take->frameSize * static_cast<uint64_t>(std::max(divisor, 1));
    const uint64_t size = bin.size();
    const uint64_t count = take->count;
    // The frames taken: up to the first that fills the bin or whose successor starts outside the
    // data size; and of them, those whose bytes all lie inside the data and the bin.
    const uint64_t frames =
        std::max<uint64_t>(1, std::min((size + count - 1) / count, (in.dataSize + step - 1) / step));
    const uint64_t lastOffset = take->offsets[count - 1];
    const uint64_t presentFrames = present > lastOffset ? (present - lastOffset - 1) / step + 1 : 0;
    const uint64_t whole = std::min({frames, size / count, presentFrames});

    constexpr uint64_t kFramesPerRun = 4096;
    uint64_t f = 0;
    while (f < whole) {
        const uint64_t end = std::min(whole, f + kFramesPerRun);
        CopyWholeFrames(*take, data + f * step, step, bin.data() + f * count, end - f);
        pump.Ticks(std::min(end, frames - 1) - f);
        f = end;
    }
    for (; f < frames; ++f) {
        for (uint64_t k = 0; k < count; ++k) {
            const uint64_t o = f * count + k;
            const uint64_t at = f * step + take->offsets[k];
            if (o < size && at < present) {
                bin[o] = data[at];
            }
        }
        if (f + 1 < frames) {
            pump.Tick();
        }
    }
    return kConvertOk;
}

}  // namespace

int RateDivisor(int speedItemIndex) {
    if (speedItemIndex < 0 || speedItemIndex >= static_cast<int>(kDivisors.size())) {
        return 1;
    }
    return kDivisors[static_cast<size_t>(speedItemIndex)];
}

BinDataSize CalcBinDataSize(const WavReading& wav, int channelChoice, int sampleSizeChoice, int divisor) {
    const bool oneOfTwoChannels = wav.header.fmt.channels == 2 && channelChoice != kTwoChannel;
    uint64_t base = oneOfTwoChannels ? wav.dataSize / 2 : wav.dataSize;
    BinDataSize result;
    if (wav.header.fmt.bitsPerSample == 16) {
        if (sampleSizeChoice == k8Bits) {
            base /= 2;
        }
    } else if (sampleSizeChoice != k8Bits) {
        // Any other sample size counts as 8-bit input, also the empty reading before any file.
        result.warn8Bit = true;
        base *= 2;
    }
    result.size = base / static_cast<uint64_t>(std::max(divisor, 1));
    return result;
}

FramePump::FramePump(std::function<void()> pump, std::chrono::nanoseconds interval)
    : pump_(std::move(pump)), interval_(interval), lastRun_(std::chrono::steady_clock::now()) {}

void FramePump::Check() {
    countdown_ = kTicksPerClockRead;
    if (!pump_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - lastRun_ >= interval_) {
        pump_();
        ++runs_;
        lastRun_ = std::chrono::steady_clock::now();
    }
}

int Convert16To16(const SampleSource& in, int channelChoice, int divisor, std::span<uint8_t> bin,
                  FramePump& pump) {
    return ConvertFrames(Kind::k16To16, in, channelChoice, divisor, bin, pump);
}

int Convert16To8(const SampleSource& in, int channelChoice, int divisor, std::span<uint8_t> bin,
                 FramePump& pump) {
    return ConvertFrames(Kind::k16To8, in, channelChoice, divisor, bin, pump);
}

int Convert8To8(const SampleSource& in, int channelChoice, int divisor, std::span<uint8_t> bin,
                FramePump& pump) {
    return ConvertFrames(Kind::k8To8, in, channelChoice, divisor, bin, pump);
}

ConvertResult ConvertWav(const std::string& wavPath, const WavReading& wav, int channelChoice,
                         int sampleSizeChoice, int divisor, std::span<uint8_t> bin, FramePump& pump) {
    std::vector<uint8_t> file;
    return ConvertWav(wavPath, wav, channelChoice, sampleSizeChoice, divisor, bin, pump, file);
}

ConvertResult CheckConvertChoices(const WavReading& wav, int channelChoice, int sampleSizeChoice) {
    return ChooseConverter(wav, channelChoice, sampleSizeChoice).refusal;
}

ConvertResult ConvertWav(const std::string& wavPath, const WavReading& wav, int channelChoice,
                         int sampleSizeChoice, int divisor, std::span<uint8_t> bin, FramePump& pump,
                         std::vector<uint8_t>& file) {
    const ConverterChoice choice = ChooseConverter(wav, channelChoice, sampleSizeChoice);
    if (choice.refusal.code != kConvertOk) {
        return choice.refusal;
    }
    if (!ReadWavBytes(wavPath, file)) {
        return {kConvertRefused, kMsgOpenFileFailed};
    }
    const SampleSource in{file, wav.dataStart, wav.dataSize, wav.header.fmt.channels};
    const int code = ConvertFrames(choice.kind, in, channelChoice, divisor, bin, pump);
    return code == kConvertOk ? ConvertResult{} : ConvertResult{code, kMsgFormatNotSupported};
}

}  // namespace korvix::audio
