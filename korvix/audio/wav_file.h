// Reading a WAV file's header: the RIFF header and fmt record at fixed offsets, then a walk over
// the "fact", "data" and "LIST" chunks. The values decide which conversions the window offers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvix::audio {

inline constexpr const char* kMsgOpenFileFailed = "打开文件失败!";
inline constexpr const char* kMsgErrorChunk = "Error Chunk!";

// Result codes of LoadWavFile.
inline constexpr int kLoadOk = 0;
inline constexpr int kLoadFailed = 1;  // the file cannot be opened or read

// Items of the channel box ("Left Channel", "Right Channel", "Two Channel"); -1 when none is chosen.
inline constexpr int kNoChannel = -1;
inline constexpr int kLeftChannel = 0;
inline constexpr int kRightChannel = 1;
inline constexpr int kTwoChannel = 2;
// Items of the sample-size box ("8bits", "16bits", "??bits").
inline constexpr int k8Bits = 0;
inline constexpr int k16Bits = 1;
inline constexpr int kUnknownBits = 2;

using ChunkId = std::array<char, 4>;

struct RiffHeader {
    ChunkId chunkId{};
    uint32_t riffSize = 0;
    ChunkId formType{};
};

// The 26 bytes at offset 12, taken whatever they hold: a 16-byte fmt chunk lends its extra size
// from the next chunk's first two bytes.
struct FmtRecord {
    ChunkId chunkId{};
    uint32_t chunkSize = 0;
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};

struct ChunkHeader {
    ChunkId id{};
    uint32_t size = 0;
};

// The header fields as the file stores them (little-endian in the file).
struct WavHeader {
    RiffHeader riff;
    FmtRecord fmt;
    ChunkHeader fact;
    ChunkHeader data;
    ChunkHeader list;
};

// What one reading of a WAV file gives the window. Nothing is taken from an earlier file: a file
// without a "data" chunk has no data start and no data size.
struct WavReading {
    WavHeader header;
    uint64_t fileSize = 0;
    bool hasData = false;
    uint64_t dataStart = 0;  // offset of the data chunk's first content byte
    uint64_t dataSize = 0;   // the data chunk's size, cut to the bytes the file holds
    // 1 or 2 channels and 8 or 16 bits per sample: the file can be converted.
    bool supported = false;
    // The choices the reading presets; nullopt leaves a box as it is.
    std::optional<int> channelPreset;
    int sampleSizePreset = 0;
    bool channelBoxEnabled = false;
    bool sampleSizeBoxEnabled = false;
    // The messages of the reading in the order they are shown: channels, bits, chunk walk.
    std::vector<std::string> messages;
};

// Reads the header from the file's bytes. Missing header bytes count as 0; the walk never reads
// outside the bytes and ends when fewer than 8 remain.
WavReading ReadWavHeader(std::span<const uint8_t> bytes);

// Where the window's readings and Converts keep their bytes: the WAV file's bytes and the audio bin,
// reused from one to the next, so that a Convert reads the file into memory already in use and
// fills a bin it already holds. Storage larger than the next file or bin needs is given back first.
struct AudioStorage {
    std::vector<uint8_t> file;
    std::vector<uint8_t> bin;
};

// Makes `bytes` ready to take `size` bytes without growing, so nothing held is ever copied: storage
// too small, or more than an eighth larger than the size, is given back and taken anew.
void PrepareStorage(std::vector<uint8_t>& bytes, uint64_t size);

// Reads the whole file into `bytes` (storage prepared for the file's size). False when it cannot
// be opened or read.
bool ReadWavBytes(const std::string& path, std::vector<uint8_t>& bytes);

// Reads the file into `bytes` and its header into `reading`. kLoadFailed (reading unchanged) when
// the file cannot be opened or read.
int LoadWavFile(const std::string& path, WavReading& reading, std::vector<uint8_t>& bytes);
// The same with storage of its own, given back when it returns.
int LoadWavFile(const std::string& path, WavReading& reading);

}  // namespace korvix::audio
