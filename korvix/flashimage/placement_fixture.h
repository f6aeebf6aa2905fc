// Test helpers for the bin placement tests: a temporary bin folder and file writers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace korvix::flashimage::testing {

// A temporary folder, removed with its content at the end of the test.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/placement-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made != nullptr ? std::string(made) + "/" : std::string();
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }

    void Write(const std::string& name, std::string_view bytes) const {
        std::ofstream out(path_ + name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

private:
    std::string path_;
};

}  // namespace korvix::flashimage::testing

#include <cstdio>

namespace korvix::flashimage::testing {

// One pixel block of a picture-like bin, with the comment its address entry carries.
struct Block {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bytes;
    std::string comment;
};

// A block of `size` bytes whose content tells it apart from every other block of a test.
inline Block MakeBlock(int32_t width, int32_t height, size_t size, uint8_t seed, std::string comment) {
    Block block{width, height, std::vector<uint8_t>(size), std::move(comment)};
    for (size_t i = 0; i < size; ++i) {
        block.bytes[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return block;
}

// The bin as the converters write it (blocks back to back) and its address list: CR LF lines, or
// for a GIF frame bin a "//0" heading and frame entries that end LF CR LF.
inline void WritePictureLikeBin(const TempFolder& dir, const std::string& name, const std::vector<Block>& blocks,
                                bool gifStyle = false) {
    std::vector<uint8_t> bin;
    std::string list = gifStyle ? "//0\r\n" : "";
    for (const Block& b : blocks) {
        char entry[80];
        std::snprintf(entry, sizeof entry, "{%d, %d, 0x%08X, 0x%08X},//", b.width, b.height,
                      static_cast<unsigned>(bin.size()), static_cast<unsigned>(b.bytes.size()));
        list += entry + b.comment + (gifStyle ? "\n\r\n" : "\r\n");
        bin.insert(bin.end(), b.bytes.begin(), b.bytes.end());
    }
    dir.Write(name, bin);
    dir.Write(name.substr(0, name.find(".bin")) + "-Addr.txt", list);
}

}  // namespace korvix::flashimage::testing
