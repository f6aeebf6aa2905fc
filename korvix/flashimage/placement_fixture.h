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
