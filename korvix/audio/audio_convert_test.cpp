/*
 * Tests of the conversion module. They cover the speed-item divisor table, bin sizes from a
 * reading, and the byte each converter puts in each bin slot. They also check refusals, cut
 * frames, reads that stop at the data chunk and the file's end, how often the pump runs, and how
 * ConvertWav dispatches. Synthetic WAV bytes come from the fixture helpers, and Converted wraps
 * each converter call with a zeroed bin and a pump without a callback. The last test checks
 * CalcBinDataSize and the converters against ModelBin, which is written apart from them, on
 * thousands of random inputs.
 */
#include "korvix/audio/audio_convert.h"

#include "korvix/audio/wav_fixtures.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace korvix::audio;
using namespace korvix::audio::test;

using Converter = int (*)(const SampleSource&, int, int, std::span<uint8_t>, FramePump&);

// Only the format fields, hasData and dataSize are set here; dataStart keeps its default, so tests
// that read a file set it themselves.
WavReading Reading(uint16_t channels, uint16_t bits, uint64_t dataSize) {
    WavReading r;
    r.header.fmt.channels = channels;
    r.header.fmt.bitsPerSample = bits;
    r.hasData = true;
    r.dataSize = dataSize;
    return r;
}

TEST(AudioConvert, RateDivisorOfTheSpeedItem) {
    // Indices -1 and 5 lie outside the five divisors and fall back to 1; 0 to 4 give 1, 2, 4, 8
    // and 16.
    const std::pair<int, int> cases[] = {{-1, 1}, {0, 1}, {1, 2}, {2, 4}, {3, 8}, {4, 16}, {5, 1}};
    for (const auto& [item, divisor] : cases) {
        EXPECT_EQ(RateDivisor(item), divisor) << item;
    }
}

TEST(AudioConvert, BinDataSize) {
    struct Case {
        uint16_t channels;
        uint16_t bits;
        uint64_t dataSize;
        int channel;
        int sampleSize;
        int divisor;
        uint64_t size;
        bool warning;
    };
    // Worked example: stereo, 40000 bytes, left channel halves it to 20000, 16 to 8 bits halves it
    // to 10000, and divisor 2 gives 5000. For 40001 the steps give 20000, 10000, then 625. With
    // zero channels and zero bits the reading counts as 8-bit, so only a non-8-bit choice warns.
    const Case cases[] = {
        {2, 16, 40000, kLeftChannel, k8Bits, 2, 5000, false},  // the worked example
        {2, 16, 40000, kTwoChannel, k16Bits, 1, 40000, false},
        {2, 16, 40000, kRightChannel, k8Bits, 1, 10000, false},
        {2, 16, 40000, kNoChannel, k16Bits, 1, 20000, false},  // none counts as one channel
        {1, 16, 40000, kLeftChannel, k8Bits, 16, 1250, false},
        {1, 16, 40000, kTwoChannel, k16Bits, 1, 40000, false},
        {2, 8, 40000, kLeftChannel, k8Bits, 2, 10000, false},
        {2, 16, 40001, kLeftChannel, k8Bits, 16, 625, false},  // remainders dropped at each step
        {1, 8, 1000, kLeftChannel, k16Bits, 1, 2000, true},    // 8-bit file, "16bits": doubled
        {1, 8, 1000, kLeftChannel, kUnknownBits, 4, 500, true},
        {1, 8, 1000, kLeftChannel, kNoChannel, 1, 2000, true},
        {0, 0, 0, kNoChannel, k8Bits, 1, 0, false},  // no file read yet
        {0, 0, 0, kNoChannel, k16Bits, 1, 0, true},
    };
    for (const Case& c : cases) {
        const BinDataSize s =
            CalcBinDataSize(Reading(c.channels, c.bits, c.dataSize), c.channel, c.sampleSize, c.divisor);
        EXPECT_EQ(s.size, c.size) << c.channels << "ch " << c.bits << "bit D=" << c.dataSize
                                  << " N=" << c.divisor;
        EXPECT_EQ(s.warn8Bit, c.warning) << c.channels << "ch " << c.bits << "bit";
    }
}

// A file with 64 data bytes 0x00 ... 0x3F at offset 44, followed by a LIST chunk of 0xEE bytes.
struct Fixture {
    // The file always holds all 64 pattern bytes; a smaller dataSize only shrinks what
    // SampleSource claims, so the tests can see that bytes past the claimed size are left alone
    // although the file has them.
    explicit Fixture(uint64_t dataSize = 64, uint16_t channels = 2)
        : file(WavFile({.channels = channels}, Pattern(64))), in{file, 44, dataSize, channels} {}
    Bytes file;
    SampleSource in;
};

Bytes Converted(Converter convert, const SampleSource& in, int channel, int divisor, size_t binSize,
                int expectCode = 0) {
    // A zeroed bin makes every byte the converter does not write read as 0 in the expected values.
    Bytes bin(binSize, 0);
    // A pump without a callback returns early from Check, so ticking costs only the countdown.
    FramePump pump;
    // EXPECT rather than ASSERT, so the bin is still returned and compared when the code is wrong.
    EXPECT_EQ(convert(in, channel, divisor, bin, pump), expectCode);
    return bin;
}

TEST(AudioConvert, ByteTable) {
    // Every allowed cell over the first 16 data bytes, at the full rate: bytes named by their offsets.
    struct Case {
        const char* name;
        Converter convert;
        uint16_t channels;
        int channel;
        Bytes expected;
    };
    const Bytes all = Pattern(16);
    const Bytes odd = {1, 3, 5, 7, 9, 11, 13, 15};
    const Bytes even = {0, 2, 4, 6, 8, 10, 12, 14};
    // Each bin is exactly as large as its expected bytes, so the bin fills when the 16 data bytes
    // run out. For example, 16To16 stereo left takes offsets 0 and 1 of 4-byte frames at 0, 4, 8
    // and 12.
    const Case cases[] = {
        {"16To16 stereo left", Convert16To16, 2, kLeftChannel, {0, 1, 4, 5, 8, 9, 12, 13}},
        {"16To16 stereo right", Convert16To16, 2, kRightChannel, {2, 3, 6, 7, 10, 11, 14, 15}},
        {"16To16 stereo two", Convert16To16, 2, kTwoChannel, all},
        {"16To16 mono left", Convert16To16, 1, kLeftChannel, all},
        {"16To16 mono right", Convert16To16, 1, kRightChannel, all},
        {"16To16 mono none", Convert16To16, 1, kNoChannel, all},
        {"16To8 stereo left", Convert16To8, 2, kLeftChannel, {1, 5, 9, 13}},
        {"16To8 stereo right", Convert16To8, 2, kRightChannel, {3, 7, 11, 15}},
        {"16To8 stereo two", Convert16To8, 2, kTwoChannel, odd},
        {"16To8 mono left", Convert16To8, 1, kLeftChannel, odd},
        {"16To8 mono right", Convert16To8, 1, kRightChannel, odd},
        {"16To8 mono none", Convert16To8, 1, kNoChannel, odd},
        {"8To8 stereo left", Convert8To8, 2, kLeftChannel, even},
        {"8To8 stereo right", Convert8To8, 2, kRightChannel, odd},
        {"8To8 stereo two", Convert8To8, 2, kTwoChannel, all},
        {"8To8 mono left", Convert8To8, 1, kLeftChannel, all},
        {"8To8 mono right", Convert8To8, 1, kRightChannel, all},
        {"8To8 mono none", Convert8To8, 1, kNoChannel, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fixture f(16, c.channels);
        EXPECT_EQ(Converted(c.convert, f.in, c.channel, 1, c.expected.size()), c.expected);
    }
}

TEST(AudioConvert, ChoicesTheInputDoesNotAllowWriteNothing) {
    for (Converter convert : {Convert16To16, Convert16To8, Convert8To8}) {
        const Fixture mono(16, 1);
        // FrameBytesFor has no cell for these choices, so ConvertFrames returns before touching
        // the bin and it stays zero.
        EXPECT_EQ(Converted(convert, mono.in, kTwoChannel, 1, 8, kConvertRefused), Bytes(8, 0));
        const Fixture stereo(16, 2);
        EXPECT_EQ(Converted(convert, stereo.in, kNoChannel, 1, 8, kConvertRefused), Bytes(8, 0));
    }
}

TEST(AudioConvert, DecimationAndCuts) {
    struct Case {
        const char* name;
        Converter convert;
        uint16_t channels;
        uint64_t dataSize;
        int channel;
        int divisor;
        size_t binSize;
        Bytes expected;
    };
    // Trace for "1:16, 16-bit mono high bytes": the frame is 2 bytes and the step is 32, so frames
    // = min(ceil(2/1), ceil(64/32)) = 2. Those frames start at 0 and 32, and the high byte at
    // offset 1 gives 1 and 33.
    const Case cases[] = {
        {"1:2, 8-bit stereo left", Convert8To8, 2, 16, kLeftChannel, 2, 4, {0, 4, 8, 12}},
        {"1:16, 16-bit mono high bytes", Convert16To8, 1, 64, kLeftChannel, 16, 2, {1, 33}},
        {"1:16, 16-bit stereo two", Convert16To16, 2, 64, kTwoChannel, 16, 4, {0, 1, 2, 3}},
        // D = 10 is no whole number of 4-byte frames: the frame at 8 is still taken, the bin cut at S.
        {"partial last frame, bin cut",
         Convert16To16,
         2,
         10,
         kTwoChannel,
         1,
         10,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        // The right sample of the frame at 8 lies past the data: never taken from the next chunk.
        {"partial last frame, past the data", Convert16To16, 2, 10, kRightChannel, 1, 5, {2, 3, 6, 7, 0}},
        // An 8-bit file converted to "16bits": the doubled bin's second half stays zero.
        {"8-bit into a 16-bit sized bin",
         Convert8To8,
         1,
         5,
         kLeftChannel,
         1,
         10,
         {0, 1, 2, 3, 4, 0, 0, 0, 0, 0}},
        {"empty bin", Convert16To16, 2, 64, kLeftChannel, 1, 0, {}},
        {"no data", Convert8To8, 1, 0, kLeftChannel, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For "past the data", the frames come to min(3, 3) = 3. Only (10-3-1)/4+1 = 2 of them are
        // whole, and the third frame's byte at 10 is not below D, so slot 4 stays 0. For "no
        // data", one frame is still taken, but it writes nothing.
        const Fixture f(c.dataSize, c.channels);
        EXPECT_EQ(Converted(c.convert, f.in, c.channel, c.divisor, c.binSize), c.expected);
    }
}

TEST(AudioConvert, NeverReadsOutsideTheFile) {
    // A data chunk that claims more than the file holds (a file that shrank after its reading).
    const Bytes file = Concat({WavHead({.channels = 1, .bits = 8}), Chunk("data", Pattern(4))});
    // The data offset is clamped to the bytes the file holds after dataStart, so only four bytes
    // are copied and slots 4 and 5 stay zero.
    const SampleSource past{file, 44, 1000, 1};
    EXPECT_EQ(Converted(Convert8To8, past, kLeftChannel, 1, 6), (Bytes{0, 1, 2, 3, 0, 0}));
    // A dataStart past the end clamps to the file size, so nothing is present and the bin stays
    // zero.
    const SampleSource beyond{file, 5000, 8, 1};
    EXPECT_EQ(Converted(Convert8To8, beyond, kLeftChannel, 1, 3), Bytes(3, 0));
}

// The converters against the rule written out byte by byte: frame k is taken at k * step while the
// bin is not full and k * step is inside the data size; byte j of it goes to k * count + j when
// that is inside the bin and the byte inside the data and the file. Sizes around whole runs of
// frames, cut frames, short files and small bins; the pump ticks after every frame but the last.
TEST(AudioConvert, RunsOfWholeFramesGiveTheBytesOfTheRule) {
    struct Layout {
        Converter convert;
        uint16_t channels;
        int channel;
        uint64_t frameSize;
        std::vector<uint64_t> offsets;
    };
    // The layouts cover take counts of 4, 2 and 1. At divisor 1 the two-channel 16To16 and mono
    // 8To8 layouts are contiguous and take the memcpy path; the others take the byte-by-byte path.
    const Layout layouts[] = {
        {Convert16To16, 2, kTwoChannel, 4, {0, 1, 2, 3}}, {Convert16To16, 2, kRightChannel, 4, {2, 3}},
        {Convert16To8, 2, kTwoChannel, 4, {1, 3}},        {Convert16To8, 1, kLeftChannel, 2, {1}},
        {Convert8To8, 2, kRightChannel, 2, {1}},          {Convert8To8, 1, kNoChannel, 1, {0}},
    };
    std::mt19937 rng(7);
    // Three runs of 4096 four-byte frames plus 37 bytes, so runs split with a remainder and the
    // last frame is cut.
    Bytes data(3 * 4096 * 4 + 37);
    for (uint8_t& b : data) {
        b = uint8_t(rng());
    }
    const Bytes head = WavHead({});
    const Bytes file = Concat({head, data});
    for (const Layout& l : layouts) {
        for (const int divisor : {1, 2, 16}) {
            // The sizes are exact, three short, exactly one run of 4-byte frames, 500 past the
            // file (the file then ends first), tiny, and zero.
            for (const uint64_t dataSize : {uint64_t(data.size()), uint64_t(data.size() - 3), uint64_t(4096 * 4),
                                            uint64_t(data.size() + 500), uint64_t(5), uint64_t(0)}) {
                const uint64_t step = l.frameSize * uint64_t(divisor);
                const uint64_t count = l.offsets.size();
                // The bin sizes are exactly the frames' bytes, three spare bytes that no frame
                // fills, one byte short of 4097 frames' worth (a cut frame past one run), and
                // empty.
                for (const uint64_t binSize : {dataSize / step * count, dataSize / step * count + 3,
                                               uint64_t(4097 * count - 1), uint64_t(0)}) {
                    SCOPED_TRACE(::testing::Message() << l.frameSize << "/" << count << " N=" << divisor
                                                      << " D=" << dataSize << " S=" << binSize);
                    // 0xA5 rather than zero, so a stray zero written by the converter shows up as
                    // a difference.
                    Bytes expected(binSize, 0xA5);
                    uint64_t frames = 0;
                    // The loop follows the same stop rule as ConvertFrames: the first frame is
                    // always taken, and frames counts every frame taken, cut or not.
                    for (uint64_t k = 0;; ++k) {
                        for (uint64_t j = 0; j < count; ++j) {
                            const uint64_t at = k * step + l.offsets[j];
                            if (k * count + j < binSize && at < dataSize && at < data.size()) {
                                expected[k * count + j] = data[at];
                            }
                        }
                        ++frames;
                        if ((k + 1) * count >= binSize || (k + 1) * step >= dataSize) {
                            break;
                        }
                    }
                    const SampleSource in{file, head.size(), dataSize, l.channels};
                    Bytes bin(binSize, 0xA5);
                    int runs = 0;
                    // A zero interval makes every clock read run the pump. A clock read comes once
                    // per 4096 ticks, with frames - 1 ticks in all, so runs are (frames - 1) /
                    // 4096.
                    FramePump pump([&runs] { ++runs; }, std::chrono::nanoseconds(0));
                    ASSERT_EQ(l.convert(in, l.channel, divisor, bin, pump), kConvertOk);
                    const auto diff = std::mismatch(bin.begin(), bin.end(), expected.begin());
                    EXPECT_TRUE(diff.first == bin.end()) << "first difference at " << (diff.first - bin.begin());
                    EXPECT_EQ(uint64_t(runs), (frames - 1) / 4096);
                }
            }
        }
    }
}

TEST(AudioConvert, PumpRunsBetweenFramesOnlyWhenItsTimeHasCome) {
    // Mono 8-bit with a bin as large as the data gives 12298 frames and 12297 ticks, and 12297 /
    // 4096 rounds down to 3 clock reads.
    const Bytes file = WavFile({.channels = 1, .bits = 8}, Bytes(3 * 4096 + 10, 0x80));
    const SampleSource in{file, 44, 3 * 4096 + 10, 1};
    Bytes bin(in.dataSize);
    int runs = 0;
    FramePump eager([&runs] { ++runs; }, std::chrono::nanoseconds(0));
    ASSERT_EQ(Convert8To8(in, kLeftChannel, 1, bin, eager), kConvertOk);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(eager.Runs(), 3);
    // lastRun_ starts at construction, so with an hour's interval every clock read finds too
    // little time passed and runs stays 3.
    FramePump patient([&runs] { ++runs; }, std::chrono::hours(1));
    ASSERT_EQ(Convert8To8(in, kLeftChannel, 1, bin, patient), kConvertOk);
    EXPECT_EQ(runs, 3);
}

TEST(AudioConvert, ConvertWavPicksTheConverterOrRefuses) {
    const TempDir dir;
    const std::string stereo16 = dir.Write("s16.wav", WavFile({}, Pattern(16)));
    const std::string mono8 = dir.Write("m8.wav", WavFile({.channels = 1, .bits = 8}, Pattern(4)));
    struct Case {
        std::string path;
        uint16_t channels;
        uint16_t bits;
        int channel;
        int sampleSize;
        size_t binSize;
        struct {
            int code = kConvertOk;
            const char* message = "";
        } expected;  // not a ConvertResult: its string in a table makes GCC warn in release builds
        Bytes bin;
    };
    // On a 16-bit file, any sample size other than k8Bits or k16Bits is refused with the bits
    // message. An 8-bit file always uses 8To8, so its bin of 8 gets 4 bytes and zeros after them.
    const Case cases[] = {
        {stereo16, 2, 16, kRightChannel, k8Bits, 4, {}, {3, 7, 11, 15}},
        {stereo16, 2, 16, kLeftChannel, k16Bits, 8, {}, {0, 1, 4, 5, 8, 9, 12, 13}},
        {stereo16, 2, 16, kLeftChannel, kUnknownBits, 4, {kConvertRefused, kMsgCantSupportBits}, Bytes(4, 0)},
        {stereo16, 2, 16, kLeftChannel, kNoChannel, 4, {kConvertRefused, kMsgCantSupportBits}, Bytes(4, 0)},
        {stereo16, 2, 16, kNoChannel, k16Bits, 4, {kConvertRefused, kMsgFormatNotSupported}, Bytes(4, 0)},
        {mono8, 1, 8, kLeftChannel, k16Bits, 8, {}, {0, 1, 2, 3, 0, 0, 0, 0}},  // 8-bit, whatever the size
        {mono8, 1, 8, kTwoChannel, k8Bits, 4, {kConvertRefused, kMsgFormatNotSupported}, Bytes(4, 0)},
        {dir.File("gone.wav"),
         1,
         8,
         kLeftChannel,
         k8Bits,
         4,
         {kConvertRefused, kMsgOpenFileFailed},
         Bytes(4, 0)},
        // A choice the reading does not allow is refused before the file is read.
        {dir.File("gone.wav"), 1, 8, kTwoChannel, k8Bits, 4, {kConvertRefused, kMsgFormatNotSupported},
         Bytes(4, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.channel) + "/" + std::to_string(c.sampleSize));
        // The data sizes 16 and 4 match the pattern lengths written into the two temp files.
        WavReading wav = Reading(c.channels, c.bits, c.bits == 16 ? 16 : 4);
        wav.dataStart = 44;
        Bytes bin(c.binSize, 0);
        FramePump pump;
        const ConvertResult r = ConvertWav(c.path, wav, c.channel, c.sampleSize, 1, bin, pump);
        EXPECT_EQ(r.code, c.expected.code);
        EXPECT_EQ(r.message, c.expected.message);
        EXPECT_EQ(bin, c.bin);
    }
}

// A second reading of the rules, written apart from the converters: the bytes each kept frame
// gives, frame after frame, joined and then cut (or zero-filled) to the bin size. A byte past the
// data chunk reads as 0.
Bytes ModelBin(const Bytes& file, uint64_t start, uint64_t dataSize, int channels, bool input16,
               bool output16, int channel, int divisor, uint64_t binSize) {
    const bool stereo = channels == 2;
    // The frame holds 2 bytes per sample for 16-bit input and one otherwise, doubled for stereo.
    const uint64_t frame = (input16 ? 2u : 1u) * (stereo ? 2u : 1u);
    std::vector<uint64_t> offsets;
    if (stereo) {
        const uint64_t left = 0;
        // The right sample follows the left one, at byte 2 for 16-bit frames and byte 1 for 8-bit.
        const uint64_t right = input16 ? 2 : 1;
        if (channel == kLeftChannel || channel == kTwoChannel) {
            offsets.push_back(left);
        }
        if (channel == kRightChannel || channel == kTwoChannel) {
            offsets.push_back(right);
        }
    } else {
        // Mono frames give their one sample for every allowed choice, matching the mono rows where
        // every column but "Two Channel" uses offset 0.
        offsets.push_back(0);
    }
    Bytes stream;
    uint64_t p = 0;
    // do-while, so one frame is taken even with no data, as ConvertFrames does.
    do {
        for (uint64_t sample : offsets) {
            for (uint64_t b = 0; b < (input16 ? 2u : 1u); ++b) {
                if (input16 && !output16 && b == 0) {
                    continue;  // 8-bit output from 16-bit input: the high byte only
                }
                const uint64_t at = p + sample + b;
                // The model writes 0 where the converter leaves a byte untouched; the two agree
                // only because Converted passes a zeroed bin.
                stream.push_back(at < dataSize && start + at < file.size() ? file[start + at] : 0);
            }
        }
        p += frame * static_cast<uint64_t>(divisor);
    } while (p < dataSize && stream.size() < binSize);
    // The cut removes bytes of a last frame past the bin; the zero fill stands for slots no frame
    // reaches.
    stream.resize(binSize, 0);
    return stream;
}

TEST(AudioConvert, MatchesASeparateModelOnRandomInputs) {
    std::mt19937 rng(20240611);
    const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 3000; ++round) {
        const int channels = pick(1, 2);
        const bool input16 = pick(0, 1) == 1;
        const int channel = pick(-1, 2);
        const int sampleSize = pick(-1, 2);
        const int divisor = RateDivisor(pick(0, 4));
        Bytes file(static_cast<size_t>(pick(0, 400)));
        for (uint8_t& b : file) {
            b = static_cast<uint8_t>(rng());
        }
        // Starts up to 420 and sizes up to 450 can pass the file's end (at most 400 bytes), so
        // they exercise both clamps.
        const uint64_t start = static_cast<uint64_t>(pick(0, 420));
        const uint64_t dataSize = static_cast<uint64_t>(pick(0, 450));
        SCOPED_TRACE(testing::Message()
                     << "round " << round << ": " << channels << "ch " << (input16 ? 16 : 8) << "bit choice "
                     << channel << "/" << sampleSize << " N=" << divisor << " start " << start << " D "
                     << dataSize << " file " << file.size());

        // The bin size by the rules: one channel of two halves the data, 16 to 8 bits halves it,
        // 8-bit input with another size doubles it (and warns), then the rate divides it.
        WavReading wav = Reading(static_cast<uint16_t>(channels), input16 ? 16 : 8, dataSize);
        uint64_t expectedSize = channels == 2 && channel != kTwoChannel ? dataSize / 2 : dataSize;
        // The warning comes from the reading alone, not from whether a converter later runs.
        const bool warn = !input16 && sampleSize != k8Bits;
        if (input16 && sampleSize == k8Bits) {
            expectedSize /= 2;
        }
        if (warn) {
            expectedSize *= 2;
        }
        expectedSize /= static_cast<uint64_t>(divisor);
        const BinDataSize size = CalcBinDataSize(wav, channel, sampleSize, divisor);
        ASSERT_EQ(size.size, expectedSize);
        ASSERT_EQ(size.warn8Bit, warn);

        // These rounds are ones ChooseConverter refuses; the converters themselves have no such
        // refusal, so they are not called.
        if (input16 && sampleSize != k8Bits && sampleSize != k16Bits) {
            continue;  // "Can't suport this bits": no converter runs
        }
        // A mono file refuses only "Two Channel" and a stereo file only the none choice, following
        // the empty cells of the frame-byte table.
        const bool allowed = channels == 2 ? channel != kNoChannel : channel != kTwoChannel;
        const bool output16 = input16 && sampleSize == k16Bits;
        const Converter convert = !input16 ? Convert8To8 : output16 ? Convert16To16 : Convert16To8;
        const SampleSource in{file, start, dataSize, channels};
        const Bytes bin =
            Converted(convert, in, channel, divisor, size.size, allowed ? kConvertOk : kConvertRefused);
        if (allowed) {
            ASSERT_EQ(bin, ModelBin(file, start, dataSize, channels, input16, output16, channel, divisor,
                                    size.size));
        } else {
            // A refused conversion writes nothing, so the bin sized by CalcBinDataSize stays all
            // zero.
            ASSERT_EQ(bin, Bytes(size.size, 0));
        }
    }
}

}  // namespace
