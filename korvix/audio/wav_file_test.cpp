/*
 * Checks ReadWavHeader and LoadWavFile against WAV files built byte by byte with the fixtures. A
 * table of layouts checks where the data chunk is found, which channel and sample-size presets and
 * boxes the reading picks, and the exact messages it returns. One test checks the raw header
 * fields as stored. Another checks that a failed load leaves the previous reading untouched. A
 * seeded random test damages three seed files in 4000 rounds and compares the reader with
 * WalkByTheRules, a separate model of the chunk walk.
 */
#include "korvix/audio/wav_file.h"

#include "korvix/audio/wav_fixtures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace korvix::audio;
using namespace korvix::audio::test;

// Format's defaults: tag 1, 2 channels, 22050 Hz, 16 bits and a 16-byte fmt chunk.
const Format kStereo16{};
const Format kMono8{.channels = 1, .bits = 8};

// Shortens a copy to `size` bytes so a file can end inside its header; a larger size would pad
// with zero bytes instead.
Bytes Cut(Bytes b, size_t size) {
    b.resize(size);
    return b;
}

using Messages = std::vector<std::string>;
// Expected messages are compared as whole strings, in order.
const std::string kBits24 = "Can't support 24 BitsPerSample wav files";
const std::string kChannels6 = "Can't support 6 channels wav files";

// The expected hasData, dataStart and dataSize of a reading.
struct Data {
    bool found;
    uint64_t start;
    uint64_t size;
};
// When no data chunk is found, start and size are expected to stay 0.
const Data kNoData{false, 0, 0};

// The expected supported flag, presets and enabled state of the two boxes.
struct Choices {
    bool supported;
    std::optional<int> channelPreset;
    int sampleSizePreset;
    bool channelBox;
    bool sampleSizeBox;
};
const Choices kStereo16Choices{true, kTwoChannel, k16Bits, true, true};

TEST(WavHeader, ReadingTable) {
    struct Case {
        const char* name;
        Bytes file;
        Data data;
        Choices choices;
        Messages messages;
    };
    const Bytes data8 = Chunk("data", Pattern(8));
    const Bytes head = WavHead(kStereo16);
    // Offsets come from the layout: RIFF header 12 bytes plus fmt chunk 8+16 puts the walk at 36,
    // so the data payload starts at 44; an 18-byte fmt chunk moves it to 46; a LIST of 10 bytes
    // adds 18, giving 62; a fact of 4 adds 12, giving 56. An unknown id before data stops the walk
    // with kMsgErrorChunk, so the data is never reached.
    const Case cases[] = {
        {"canonical 44-byte header", Concat({head, data8}), {true, 44, 8}, kStereo16Choices, {}},
        {"18-byte fmt chunk: the walk starts at 38",
         Concat({WavHead({.fmtSize = 18}), data8}),
         {true, 46, 8},
         kStereo16Choices,
         {}},
        {"LIST before data",
         Concat({head, Chunk("LIST", Bytes(10, 'x')), data8}),
         {true, 62, 8},
         kStereo16Choices,
         {}},
        {"fact before, LIST after data",
         Concat({head, Chunk("fact", Bytes(4, 1)), data8, Chunk("LIST", Bytes(6, 'x'))}),
         {true, 56, 8},
         kStereo16Choices,
         {}},
        {"JUNK before data ends the walk",
         Concat({head, Chunk("JUNK", Bytes(4)), data8}),
         kNoData,
         kStereo16Choices,
         {kMsgErrorChunk}},
        {"JUNK after data keeps the data",
         Concat({head, data8, Chunk("JUNK", Bytes(4))}),
         {true, 44, 8},
         kStereo16Choices,
         {kMsgErrorChunk}},
        {"ids are case-sensitive",
         Concat({head, Chunk("Data", Bytes(4))}),
         kNoData,
         kStereo16Choices,
         {kMsgErrorChunk}},
        {"8-bit mono, odd sample count and its pad byte",
         Concat({WavHead(kMono8), Chunk("data", Pattern(5)), Chunk("LIST", Bytes(6, 'x'))}),
         {true, 44, 5},
         {true, kLeftChannel, k8Bits, true, true},
         {}},
        {"24-bit stereo",
         Concat({WavHead({.bits = 24}), Chunk("data", Pattern(12))}),
         {true, 44, 12},
         {false, kTwoChannel, kUnknownBits, true, false},
         {kBits24}},
        {"6 channels, 24 bits: both messages, channel first",
         Concat({WavHead({.channels = 6, .bits = 24}), data8}),
         {true, 44, 8},
         {false, std::nullopt, kUnknownBits, false, false},
         {kChannels6, kBits24}},
        {"6 channels, 16 bits",
         Concat({WavHead({.channels = 6}), data8}),
         {true, 44, 8},
         {false, std::nullopt, k16Bits, false, true},
         {kChannels6}},
        {"A-law tag 6, 8 bits: plain samples",
         Concat({WavHead({.tag = 6, .bits = 8}), data8}),
         {true, 44, 8},
         {true, kTwoChannel, k8Bits, true, true},
         {}},
        {"empty file",
         {},
         kNoData,
         {false, std::nullopt, kUnknownBits, false, false},
         {"Can't support 0 channels wav files", "Can't support 0 BitsPerSample wav files"}},
        {"cut inside the fmt record: missing bytes are 0",
         Cut(Concat({head, data8}), 24),
         kNoData,
         {false, kTwoChannel, kUnknownBits, true, false},
         {"Can't support 0 BitsPerSample wav files"}},
        {"chunk size 0xFFFFFFF8 ends the walk",
         Concat({head, Chunk("LIST", Bytes(4), 0xFFFFFFF8), data8}),
         kNoData,
         kStereo16Choices,
         {}},
        {"data size past the end is cut to the bytes present",
         Concat({head, Chunk("data", Pattern(8), 0xFFFFFFF8)}),
         {true, 44, 8},
         kStereo16Choices,
         {}},
        {"fewer than 8 bytes left end the walk quietly",
         Concat({head, data8, Bytes{'J', 'U', 'N', 'K', 1}}),
         {true, 44, 8},
         kStereo16Choices,
         {}},
        {"no data chunk", Concat({head, Chunk("LIST", Bytes(6))}), kNoData, kStereo16Choices, {}},
    };
    // SCOPED_TRACE names the failing case; fileSize must always be the input's length, whether or
    // not a data chunk is found.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WavReading r = ReadWavHeader(c.file);
        EXPECT_EQ(r.fileSize, c.file.size());
        EXPECT_EQ(r.hasData, c.data.found);
        EXPECT_EQ(r.dataStart, c.data.start);
        EXPECT_EQ(r.dataSize, c.data.size);
        EXPECT_EQ(r.supported, c.choices.supported);
        EXPECT_EQ(r.channelPreset, c.choices.channelPreset);
        EXPECT_EQ(r.sampleSizePreset, c.choices.sampleSizePreset);
        EXPECT_EQ(r.channelBoxEnabled, c.choices.channelBox);
        EXPECT_EQ(r.sampleSizeBoxEnabled, c.choices.sampleSizeBox);
        EXPECT_EQ(r.messages, c.messages);
    }
}

TEST(WavHeader, FieldsAsTheFileStoresThem) {
    // 16-bit stereo at 44100 Hz, a fact and a LIST chunk around the data.
    const Bytes file = Concat({WavHead({.rate = 44100}), Chunk("fact", Bytes(4)), Chunk("data", Pattern(12)),
                               Chunk("LIST", Bytes(7))});
    const WavReading r = ReadWavHeader(file);
    const FmtRecord& fmt = r.header.fmt;
    EXPECT_EQ(std::string(r.header.riff.chunkId.data(), 4), "RIFF");
    EXPECT_EQ(std::string(r.header.riff.formType.data(), 4), "WAVE");
    EXPECT_EQ(std::string(fmt.chunkId.data(), 4), "fmt ");
    EXPECT_EQ(fmt.chunkSize, 16u);
    EXPECT_EQ(fmt.formatTag, 1);
    EXPECT_EQ(fmt.channels, 2);
    EXPECT_EQ(fmt.samplesPerSec, 44100u);
    // 44100 Hz times blockAlign 4 (2 channels × 16 bits / 8) gives 176400.
    EXPECT_EQ(fmt.avgBytesPerSec, 176400u);
    EXPECT_EQ(fmt.blockAlign, 4);
    EXPECT_EQ(fmt.bitsPerSample, 16);
    // A 16-byte fmt chunk lends the extra size from the next chunk's id: "fa" little-endian.
    EXPECT_EQ(fmt.extraSize, 'f' | 'a' << 8);
    EXPECT_EQ(r.header.fact.size, 4u);
    EXPECT_EQ(std::string(r.header.data.id.data(), 4), "data");
    EXPECT_EQ(r.header.data.size, 12u);
    EXPECT_EQ(r.header.list.size, 7u);
    // 36, plus the 12-byte fact chunk, plus the data chunk's 8-byte head.
    EXPECT_EQ(r.dataStart, 56u);
}

// A good load fills the reading; the two failing loads that follow must return kLoadFailed and
// keep its earlier values.
TEST(WavHeader, LoadWavFileReadsTheFileOrLeavesTheReading) {
    const TempDir dir;
    WavReading reading;
    ASSERT_EQ(LoadWavFile(dir.Write("a.wav", WavFile(kMono8, Pattern(9))), reading), kLoadOk);
    // 44 bytes up to the samples, 9 samples plus 1 pad byte, then the 14-byte LIST chunk: 68 in
    // all.
    EXPECT_EQ(reading.fileSize, 44u + 10 + 14);
    EXPECT_EQ(reading.dataSize, 9u);
    for (const std::string& path : {dir.File("missing.wav"), dir.File("")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(LoadWavFile(path, reading), kLoadFailed);
        EXPECT_EQ(reading.dataSize, 9u);
        EXPECT_TRUE(reading.hasData);
    }
}

// The chunk walk read apart from the reader: where the data chunk lies and whether the walk met
// another id, on the rules alone (little-endian sizes, pad byte after an odd size, the walk ends
// when fewer than 8 bytes remain, a data size cut to the bytes present).
struct ModelWalk {
    bool found = false;
    uint64_t start = 0;
    uint64_t size = 0;
    // Set when the walk meets an id other than data, fact or LIST; the walk stops there.
    bool errorChunk = false;
};
// `at` reads 0 past the end, so a file cut inside the fmt size still yields a size. The walk
// starts at 20 plus that size: 12 RIFF bytes and the fmt chunk's 8-byte head.
ModelWalk WalkByTheRules(const Bytes& f) {
    const auto at = [&f](uint64_t i) -> uint64_t { return i < f.size() ? f[i] : 0; };
    const auto u32 = [&at](uint64_t i) { return at(i) | at(i + 1) << 8 | at(i + 2) << 16 | at(i + 3) << 24; };
    ModelWalk w;
    // 64-bit positions keep pos + 8 + size from wrapping, so a size near 2^32 moves pos past the
    // end and ends the walk instead of looping.
    for (uint64_t pos = 20 + u32(16); pos + 8 <= f.size();) {
        const std::string id(f.begin() + static_cast<std::ptrdiff_t>(pos),
                             f.begin() + static_cast<std::ptrdiff_t>(pos + 4));
        const uint64_t size = u32(pos + 4);
        if (id == "data") {
            // A later data chunk replaces an earlier one; the size is cut to what remains, so a
            // stated 0xFFFFFFF8 with 8 bytes present gives 8.
            w = {true, pos + 8, std::min(size, f.size() - pos - 8), false};
        } else if (id != "fact" && id != "LIST") {
            w.errorChunk = true;
            break;
        }
        // An odd size skips its pad byte too: a 5-byte chunk advances pos by 14.
        pos += 8 + size + size % 2;
    }
    return w;
}

TEST(WavHeader, DamagedFilesAreReadSafelyAndByTheRules) {
    // A fixed seed makes every round, and any failing round number, reproducible.
    std::mt19937 rng(7);
    const auto pick = [&rng](uint32_t lo, uint32_t hi) {
        return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
    };
    const Bytes seeds[] = {
        WavFile(kStereo16, Pattern(64)),
        WavFile(kMono8, Pattern(33)),
        Concat({WavHead({.fmtSize = 18}), Chunk("fact", Bytes(4)), Chunk("LIST", Bytes(5)),
                Chunk("data", Pattern(7))}),
    };
    // Sizes at and near 2^32 and 2^31, where 32-bit sums of a position and a size would wrap or
    // change sign.
    const uint32_t hugeSizes[] = {0xFFFFFFFF, 0xFFFFFFF8, 0xFFFFFFF7, 0x80000000, 0x7FFFFFFF};
    for (int round = 0; round < 4000; ++round) {
        Bytes f = seeds[pick(0, 2)];
        switch (pick(0, 3)) {
            case 0:  // truncated
                f.resize(pick(0, static_cast<uint32_t>(f.size())));
                break;
            case 1:  // bytes flipped
                for (uint32_t n = pick(1, 6); n > 0; --n) {
                    f[pick(0, static_cast<uint32_t>(f.size() - 1))] ^= static_cast<uint8_t>(pick(1, 255));
                }
                break;
            case 2:  // a chunk or fmt size made odd, or off by a little
                // Offset 16 holds the fmt size; 40 holds the size of the chunk that follows a
                // 16-byte fmt chunk.
                for (size_t at : {size_t(16), size_t(40), size_t(48)}) {
                    if (pick(0, 1) == 1 && at + 4 <= f.size()) {
                        // Changes only the low byte, wrapping modulo 256, and only when the whole
                        // 4-byte field is present.
                        f[at] = static_cast<uint8_t>(f[at] + pick(1, 5));
                    }
                }
                break;
            default: {  // a huge size
                const size_t at = pick(0, 1) == 1 ? 16 : 40;
                const uint32_t v = hugeSizes[pick(0, 4)];
                for (int i = 0; i < 4; ++i) {
                    // Stores v little-endian, as the format reads its sizes.
                    f[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
                }
                break;
            }
        }
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << f.size() << " bytes");
        const WavReading r = ReadWavHeader(f);
        const ModelWalk w = WalkByTheRules(f);
        ASSERT_EQ(r.hasData, w.found);
        ASSERT_EQ(r.dataStart, w.start);
        ASSERT_EQ(r.dataSize, w.size);
        // Whatever the damage, the data never reaches past the file's end.
        ASSERT_LE(r.dataStart + r.dataSize, f.size());
        // The unknown-chunk message, when given, is the last message.
        ASSERT_EQ(!r.messages.empty() && r.messages.back() == kMsgErrorChunk, w.errorChunk);
        const unsigned channels = r.header.fmt.channels;
        const unsigned bits = r.header.fmt.bitsPerSample;
        // Support depends only on the fmt fields as read: 1 or 2 channels and 8 or 16 bits.
        ASSERT_EQ(r.supported, (channels == 1 || channels == 2) && (bits == 8 || bits == 16));
    }
}

}  // namespace
