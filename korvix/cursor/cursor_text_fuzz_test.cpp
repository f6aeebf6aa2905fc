// The import scan against a plain model of its rules, on random texts with a fixed seed.
#include "korvix/cursor/cursor_bin.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace korvix::cursor {
namespace {

int DigitValue(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return 0;
}

// The text cut into lines at LF, CR or CR LF; in each line an x or X takes the next two
// characters (those the line lacks count 0) and the scan goes on behind them; 256 bytes at most.
CursorBin ModelScan(const std::string& text) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            lines.back() += text[i];
            continue;
        }
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        }
        lines.emplace_back();
    }
    CursorBin bin{};
    size_t count = 0;
    for (const std::string& line : lines) {
        for (size_t i = 0; i < line.size() && count < bin.size();) {
            if (line[i] != 'x' && line[i] != 'X') {
                ++i;
                continue;
            }
            const int high = i + 1 < line.size() ? DigitValue(line[i + 1]) : 0;
            const int low = i + 2 < line.size() ? DigitValue(line[i + 2]) : 0;
            bin[count++] = static_cast<uint8_t>(high * 16 + low);
            i += 3;
        }
    }
    return bin;
}

TEST(CursorTextFuzz, ScanMatchesTheRules) {
    const std::string alphabet = "xX0123456789abcdefABCDEFgG,; \r\n\t\x80\xB5\xFF";
    std::mt19937 random(20261216);
    for (int round = 0; round < 3000; ++round) {
        std::string text(random() % 1200, ' ');
        for (char& c : text) {
            c = alphabet[random() % alphabet.size()];
        }
        ASSERT_EQ(ReadCursorText(text), ModelScan(text)) << "round " << round;
    }
}

}  // namespace
}  // namespace korvix::cursor
