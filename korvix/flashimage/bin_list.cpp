/*
 * Name checks and folder listing for bins: the extension and kind tests, the bins in the chosen
 * path's folder, and a bin's size.
 */
#include "korvix/flashimage/bin_list.h"

namespace korvix::flashimage {

bool HasBinExtension(std::string_view name) {
    // Only the first dot counts, so "a.b.bin" is no bin, because its text after that dot is
    // "b.bin".
    const size_t dot = name.find('.');
    return dot != std::string_view::npos && name.substr(dot + 1) == "bin";
}

bool IsOfKind(std::string_view name, std::string_view kindWord) { return name.starts_with(kindWord); }

BinSet ListBinFiles(std::string_view chosenPath, bool* ok) {
    BinSet bins;
    bins.folder = FolderOfPath(chosenPath);
    // An empty folder text means the current folder, as a path without a folder does.
    const std::string listed = bins.folder.empty() ? std::string("./") : bins.folder;
    for (const platform::FolderEntry& entry : platform::ListFolder(listed, false, ok)) {
        // The "." and ".." entries are skipped; any other entry, folders included, passes on its
        // name alone.
        if (entry.name != "." && entry.name != ".." && HasBinExtension(entry.name)) {
            bins.names.push_back(entry.name);
        }
    }
    return bins;
}

int64_t BinFileSize(const std::string& path) { return platform::RegularFileSize(path); }

}  // namespace korvix::flashimage
