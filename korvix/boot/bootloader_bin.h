// The bootloader bin: the boot script written unchanged to the file the user names.
#pragma once

#include "korvix/boot/boot_script.h"

#include <string>
#include <string_view>

namespace korvix::boot {

// The save dialog's proposal: the kind word by which the flash image builder finds the bin.
inline constexpr std::string_view kBootloaderProposedName = "Bootloader";
inline constexpr std::string_view kBootloaderFilter = "*.bin";

// A result code and the message the window shows.
struct BinWriteResult {
    int code = 0;  // 0 written, 1 empty name, 2 cannot open or write
    std::string message;
};

// The confirmed name with ".bin" appended when its file-name part does not contain ".bin"
// (case-sensitive; folder names are not looked at).
std::string BootloaderBinPath(std::string_view name);

// "Error file's name" (1) for an empty name or one that names only a folder ("/tmp/out/").
BinWriteResult CheckBootloaderBinName(std::string_view name);

// Writes the script as the whole file: an older, longer file is cut to the script's size. A file
// that cannot be opened or written gives "Can't open " and the path (2), success "OK" (0).
BinWriteResult WriteBootloaderBin(const std::string& path, const BootScript& script);

}  // namespace korvix::boot
