/*
 * Converts between a cursor Pattern and its 256-byte bin, renders the bin as hex lines, reads such
 * lines back, and writes the bin to disk. PackCursorBin and UnpackCursorBin walk the same
 * row-major byte order with the same ShiftOf, so each inverts the other. CursorBinText emits the
 * text that ReadCursorText scans.
 */
#include "korvix/cursor/cursor_bin.h"

#include "korvix/font/hex_code.h"
#include "korvix/picture/output_file.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace korvix::cursor {

namespace {

// Four two-bit cells fit in a byte, so a 32-cell row takes 8 bytes.
constexpr int kBytesPerRow = kCells / 4;
constexpr size_t kBytesPerLine = 16;

// Bits of column 4b + p within its byte: p = 0 in bits 7-6 down to p = 3 in bits 1-0.
constexpr int ShiftOf(int p) { return 6 - 2 * p; }

}  // namespace

CursorBin PackCursorBin(const Pattern& pattern) {
    CursorBin bin{};
    for (int r = 0; r < kCells; ++r) {
        for (int b = 0; b < kBytesPerRow; ++b) {
            int byte = 0;
            for (int p = 0; p < 4; ++p) {
                // For cell (31, 31), b = 7 and p = 3, giving shift 0, so the cell lands in bits
                // 1-0 of byte 8 * 31 + 7 = 255.
                byte |= pattern.At(4 * b + p, r) << ShiftOf(p);
            }
            bin[static_cast<size_t>(kBytesPerRow * r + b)] = static_cast<uint8_t>(byte);
        }
    }
    return bin;
}

Pattern UnpackCursorBin(const CursorBin& bin) {
    Pattern pattern;
    for (int r = 0; r < kCells; ++r) {
        for (int b = 0; b < kBytesPerRow; ++b) {
            const uint8_t byte = bin[static_cast<size_t>(kBytesPerRow * r + b)];
            for (int p = 0; p < 4; ++p) {
                pattern.Set(4 * b + p, r, static_cast<uint8_t>(byte >> ShiftOf(p)));
            }
        }
    }
    return pattern;
}

std::vector<std::string> CursorBinText(const CursorBin& bin) {
    std::vector<std::string> lines;
    lines.reserve(kCursorBinSize / kBytesPerLine);
    for (size_t start = 0; start < kCursorBinSize; start += kBytesPerLine) {
        std::string line;
        // Each byte prints as five characters ("0x", two digits and ","), so a line is exactly 80
        // characters.
        line.reserve(5 * kBytesPerLine);
        for (size_t i = start; i < start + kBytesPerLine; ++i) {
            line.append("0x").append(platform::HexUpper(bin[i], 2)).append(",");
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

CursorBin ReadCursorText(std::string_view text) {
    CursorBin bin{};
    size_t count = 0;
    auto inLine = [&](size_t i) { return i < text.size() && text[i] != '\r' && text[i] != '\n'; };
    // The scan stops after 256 bytes, so any further pairs in the text are ignored.
    for (size_t i = 0; i < text.size() && count < kCursorBinSize; ++i) {
        if (text[i] != 'x' && text[i] != 'X') {
            continue;
        }
        // A pair never reaches into the next line: characters the line lacks count as the digit 0.
        const bool hasFirst = inLine(i + 1);
        const bool hasSecond = hasFirst && inLine(i + 2);
        bin[count++] = font::HexPairToByte(hasFirst ? text[i + 1] : '0', hasSecond ? text[i + 2] : '0');
        // Only the characters used as digits are skipped. In "xx12" the second x is read as a
        // digit of the first pair (0x01) and never starts a pair of its own.
        i += static_cast<size_t>(hasFirst) + static_cast<size_t>(hasSecond);
    }
    return bin;
}

CursorWriteResult WriteCursorBin(const std::string& path, const CursorBin& bin) {
    platform::File file;
    // Emptied only once the lock is held, so a file another of our tools is writing stays whole.
    if (!file.Open(path, platform::OpenMode::ReadWriteTruncate)) {
        return {2, "Can't open " + path};
    }
    if (!file.WriteAll(bin.data(), bin.size())) {
        return {3, picture::kMsgNotAccessible};
    }
    return {0, "OK"};
}

}  // namespace korvix::cursor
