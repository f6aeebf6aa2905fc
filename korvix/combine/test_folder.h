// For the combiner's tests: a fresh temporary folder with small byte files in it.
#pragma once

#include "platform/files/files.h"

#include <cstdint>
#include <filesystem>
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

class TestFolder {
  public:
    TestFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "combine_XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        path_ = pattern;
    }
    ~TestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    std::string File(const std::string& name) const { return path_ + "/" + name; }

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

  private:
    std::string path_;
};

}  // namespace korvix::combine::testing
