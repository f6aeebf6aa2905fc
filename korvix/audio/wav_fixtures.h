// Small WAV files built byte by byte for the audio tests.
#pragma once

#include "korvix/picture/picture_fixtures.h"
#include "platform/files/files.h"

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace korvix::audio::test {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void PutId(Bytes& b, std::string_view id) { b.insert(b.end(), id.begin(), id.end()); }

// A chunk: id, the stated size (by default the payload's), the payload and its pad byte when odd.
inline Bytes Chunk(std::string_view id, const Bytes& payload, int64_t statedSize = -1) {
    Bytes b;
    PutId(b, id);
    Put32(b, statedSize < 0 ? static_cast<uint32_t>(payload.size()) : static_cast<uint32_t>(statedSize));
    b.insert(b.end(), payload.begin(), payload.end());
    if (payload.size() % 2 == 1) {
        b.push_back(0);
    }
    return b;
}

struct Format {
    uint16_t tag = 1;
    uint16_t channels = 2;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    uint32_t fmtSize = 16;  // 18 adds an extra-size field of 0
};

// RIFF header and fmt chunk; the caller appends the other chunks.
inline Bytes WavHead(const Format& f) {
    Bytes fmt;
    Put16(fmt, f.tag);
    Put16(fmt, f.channels);
    Put32(fmt, f.rate);
    const uint32_t align = f.channels * f.bits / 8u;
    Put32(fmt, f.rate * align);
    Put16(fmt, align);
    Put16(fmt, f.bits);
    while (fmt.size() < f.fmtSize) {
        fmt.push_back(0);
    }
    Bytes b;
    PutId(b, "RIFF");
    Put32(b, 0);  // the RIFF size is never read
    PutId(b, "WAVE");
    const Bytes chunk = Chunk("fmt ", fmt);
    b.insert(b.end(), chunk.begin(), chunk.end());
    return b;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) {
        b.insert(b.end(), p.begin(), p.end());
    }
    return b;
}

// Data bytes 0, 1, 2 ... (mod 256): every byte names its own offset in the data chunk.
inline Bytes Pattern(size_t size) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) {
        b[i] = static_cast<uint8_t>(i);
    }
    return b;
}

// A canonical file: header, then the data chunk, then a LIST chunk of 0xEE bytes that no sample
// may pick up.
inline Bytes WavFile(const Format& f, const Bytes& data) {
    return Concat({WavHead(f), Chunk("data", data), Chunk("LIST", Bytes(6, 0xEE))});
}

// The picture tests' temporary folder, with the audio tests' file helpers.
class TempDir : public picture::testing::TempFolder {
  public:
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const std::string path = File(name);
        EXPECT_TRUE(platform::WriteNewFile(
            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
        return path;
    }
    static Bytes Read(const std::string& path) {
        Bytes bytes;
        EXPECT_TRUE(platform::ReadWholeFile(path, bytes)) << path;
        return bytes;
    }
    static std::string ReadText(const std::string& path) {
        const Bytes bytes = Read(path);
        return std::string(bytes.begin(), bytes.end());
    }
};

}  // namespace korvix::audio::test
