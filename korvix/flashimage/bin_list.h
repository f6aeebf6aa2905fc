// The bin folder: the folder of the bin the user picked, and the kind bins it holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/files.h"

namespace korvix::flashimage {

// Message texts for the window to show, in the order they arose.
using MessageList = std::vector<std::string>;

// Kind words, at the very start of a bin's name and case-sensitive; the first six in the order the
// flash image holds the bins.
inline constexpr std::string_view kPictureKind = "Picture";
inline constexpr std::string_view kGifKind = "Gif";
inline constexpr std::string_view kNumberKind = "Number";
inline constexpr std::string_view kFontKind = "Font";
inline constexpr std::string_view kWavKind = "Wav";
inline constexpr std::string_view kCursorKind = "Cursor";
inline constexpr std::string_view kBootloaderKind = "Bootloader";
inline constexpr std::string_view kImageKinds[] = {kPictureKind, kGifKind, kNumberKind,
                                                   kFontKind,    kWavKind, kCursorKind};

// The folder up to and including its last "/" (a file in the root gives "/").
using platform::FolderOfPath;

// The bin folder and the names (without folder) of its bins, in the order the user arranges.
struct BinSet {
    std::string folder;              // ends with "/", or empty
    std::vector<std::string> names;
    std::string PathOf(const std::string& name) const { return folder + name; }
};

// True when the text after the name's first "." is exactly "bin".
bool HasBinExtension(std::string_view name);
// True when the name begins with the kind word.
bool IsOfKind(std::string_view name, std::string_view kindWord);

// Bin folder := FolderOfPath(chosenPath); lists every entry whose extension is "bin", in the
// folder's sorted order. Entries that are no regular file (a folder or FIFO named x.bin) are
// listed too; their size reads as -1. `ok` is false when the folder cannot be read.
BinSet ListBinFiles(std::string_view chosenPath, bool* ok = nullptr);

// Size of a bin that can be opened for reading; -1 when it cannot (missing, unreadable, or no
// regular file). Never blocks.
int64_t BinFileSize(const std::string& path);

}  // namespace korvix::flashimage
