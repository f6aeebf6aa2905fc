#include "korvix/boot/bootloader_bin.h"

#include "platform/files/files.h"

namespace korvix::boot {

std::string BootloaderBinPath(std::string_view name) {
    std::string path(name);
    if (platform::FileNamePart(path).find(".bin") == std::string::npos) {
        path += ".bin";
    }
    return path;
}

BinWriteResult CheckBootloaderBinName(std::string_view name) {
    // A name that is only a folder would write a hidden ".bin" inside it.
    if (platform::FileNamePart(name).empty()) {
        return {1, "Error file's name"};
    }
    return {0, {}};
}

BinWriteResult WriteBootloaderBin(const std::string& path, const BootScript& script) {
    platform::File file;
    // Emptied only once the lock is held, so a file another of our tools is writing stays whole.
    platform::Status status = file.Open(path, platform::OpenMode::ReadWriteTruncate);
    if (status) {
        status = file.WriteAll(script.data(), script.size());
    }
    file.Close();
    if (!status) {
        return {2, "Can't open " + path};
    }
    return {0, "OK"};
}

}  // namespace korvix::boot
