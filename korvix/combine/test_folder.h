// For the combiner's tests: a fresh temporary folder with small byte files in it.
#pragma once

#include "korvix/picture/picture_fixtures.h"
#include "platform/files/files.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <stdlib.h>
#include <string>
#include <utility>
#include <vector>

namespace korvix::combine::testing {

using Bytes = std::vector<uint8_t>;

// Bytes from runs of (value, count), as the expected content of a combined bin is written out.
inline Bytes Runs(std::initializer_list<std::pair<uint8_t, size_t>> runs) {
    Bytes bytes;
    for (const auto& [value, count] : runs) {
        bytes.insert(bytes.end(), count, value);
    }
    return bytes;
}

// The picture tests' temporary folder, with the combiner's byte-file helpers.
class TestFolder : public picture::testing::TempFolder {
  public:
    // Writes `count` bytes of `value` (a fresh file each time) and returns the path.
    std::string Write(const std::string& name, size_t count, uint8_t value) const {
        return Write(name, Bytes(count, value));
    }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const std::string path = File(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        EXPECT_TRUE(out.good()) << path;
        return path;
    }

    // The file's bytes; empty when it cannot be read.
    static Bytes Read(const std::string& path) {
        Bytes bytes;
        (void)platform::ReadWholeFile(path, bytes);
        return bytes;
    }
    static std::string ReadText(const std::string& path) {
        const Bytes bytes = Read(path);
        return std::string(bytes.begin(), bytes.end());
    }
};

}  // namespace korvix::combine::testing
