#include "korvix/audio/wav_file.h"

#include "platform/files/files.h"

#include <algorithm>
#include <cstring>

namespace korvix::audio {

namespace {

constexpr uint64_t kRiffOffset = 0;
constexpr uint64_t kFmtOffset = 12;
constexpr uint64_t kChunkHeaderSize = 8;

// Little-endian fields at fixed offsets; a byte past the end of the file reads as 0.
class ByteReader {
  public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint8_t U8(uint64_t at) const { return at < bytes_.size() ? bytes_[at] : 0; }
    uint16_t U16(uint64_t at) const { return static_cast<uint16_t>(U8(at) | U8(at + 1) << 8); }
    uint32_t U32(uint64_t at) const { return U16(at) | static_cast<uint32_t>(U16(at + 2)) << 16; }
    ChunkId Id(uint64_t at) const {
        return {char(U8(at)), char(U8(at + 1)), char(U8(at + 2)), char(U8(at + 3))};
    }
    ChunkHeader Chunk(uint64_t at) const { return {Id(at), U32(at + 4)}; }

  private:
    std::span<const uint8_t> bytes_;
};

bool IdIs(const ChunkId& id, const char (&name)[5]) { return std::memcmp(id.data(), name, 4) == 0; }

FmtRecord ReadFmtRecord(const ByteReader& in, uint64_t at) {
    FmtRecord fmt;
    fmt.chunkId = in.Id(at);
    fmt.chunkSize = in.U32(at + 4);
    fmt.formatTag = in.U16(at + 8);
    fmt.channels = in.U16(at + 10);
    fmt.samplesPerSec = in.U32(at + 12);
    fmt.avgBytesPerSec = in.U32(at + 16);
    fmt.blockAlign = in.U16(at + 20);
    fmt.bitsPerSample = in.U16(at + 22);
    fmt.extraSize = in.U16(at + 24);
    return fmt;
}

// The two support checks, channels first; each sets its preset and whether its box is enabled.
void CheckSupport(WavReading& r) {
    const unsigned channels = r.header.fmt.channels;
    if (channels == 1) {
        r.channelPreset = kLeftChannel;
    } else if (channels == 2) {
        r.channelPreset = kTwoChannel;
        r.channelBoxEnabled = true;
    } else {
        r.supported = false;
        r.messages.push_back("Can't support " + std::to_string(channels) + " channels wav files");
    }
    const unsigned bits = r.header.fmt.bitsPerSample;
    if (bits == 8) {
        r.sampleSizePreset = k8Bits;
    } else if (bits == 16) {
        r.sampleSizePreset = k16Bits;
        r.sampleSizeBoxEnabled = true;
    } else {
        r.supported = false;
        r.sampleSizePreset = kUnknownBits;
        r.messages.push_back("Can't support " + std::to_string(bits) + " BitsPerSample wav files");
    }
}

// Walks the chunks behind the fmt chunk. Positions are 64-bit, so no chunk size can wrap the walk
// back; a chunk of odd size is followed by one pad byte.
void WalkChunks(const ByteReader& in, uint64_t fileSize, WavReading& r) {
    uint64_t position = kFmtOffset + r.header.fmt.chunkSize + kChunkHeaderSize;
    while (position + kChunkHeaderSize <= fileSize) {
        const ChunkHeader chunk = in.Chunk(position);
        if (IdIs(chunk.id, "fact")) {
            r.header.fact = chunk;
        } else if (IdIs(chunk.id, "data")) {
            r.header.data = chunk;
            r.hasData = true;
            r.dataStart = position + kChunkHeaderSize;
            r.dataSize = std::min<uint64_t>(chunk.size, fileSize - r.dataStart);
        } else if (IdIs(chunk.id, "LIST")) {
            r.header.list = chunk;
        } else {
            r.messages.push_back(kMsgErrorChunk);
            return;
        }
        position += kChunkHeaderSize + chunk.size + (chunk.size & 1u);
    }
}

}  // namespace

WavReading ReadWavHeader(std::span<const uint8_t> bytes) {
    const ByteReader in(bytes);
    WavReading r;
    r.fileSize = bytes.size();
    r.header.riff = {in.Id(kRiffOffset), in.U32(kRiffOffset + 4), in.Id(kRiffOffset + 8)};
    r.header.fmt = ReadFmtRecord(in, kFmtOffset);
    r.supported = true;
    CheckSupport(r);
    WalkChunks(in, r.fileSize, r);
    if (r.supported) {
        r.channelBoxEnabled = true;
        r.sampleSizeBoxEnabled = true;
    }
    return r;
}

void PrepareStorage(std::vector<uint8_t>& bytes, uint64_t size) {
    // Every byte of the storage was written by its last use, so all of it stays resident: storage
    // kept for a smaller file or bin would raise what a Convert holds above its file and bin.
    if (bytes.capacity() < size || bytes.capacity() - size > size / 8) {
        std::vector<uint8_t>().swap(bytes);
        platform::ReserveBytes(bytes, static_cast<size_t>(size));
    }
}

bool ReadWavBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    const int64_t size = platform::RegularFileSize(path);
    PrepareStorage(bytes, static_cast<uint64_t>(std::max<int64_t>(size, 0)));
    return bool(platform::ReadWholeFile(path, bytes));
}

int LoadWavFile(const std::string& path, WavReading& reading, std::vector<uint8_t>& bytes) {
    if (!ReadWavBytes(path, bytes)) {
        return kLoadFailed;
    }
    reading = ReadWavHeader(bytes);
    return kLoadOk;
}

int LoadWavFile(const std::string& path, WavReading& reading) {
    std::vector<uint8_t> bytes;
    return LoadWavFile(path, reading, bytes);
}

}  // namespace korvix::audio
