/*
 * Decides which files of a folder count as pictures and lists them, and guesses a picture's kind
 * from its path. Extension tests look only at the text after a file name's first dot and compare
 * it exactly against fixed lists, so case matters. PictureKind instead searches the whole path for
 * an extension text, skipping the first character. ListFolderFiles first takes the folder of the
 * chosen path and walks its entries once. Each entry is either kept as a picture or searched one
 * level down through AppendPictures. ListGifFiles walks the same folder but keeps bare names.
 */
#include "korvix/picture/picture_list.h"

#include <array>

#include "platform/files/files.h"

namespace korvix::picture {
namespace {

// Only all-lower and all-upper forms are listed, so a mixed-case name such as "c.Png" matches
// neither list.
constexpr std::array<std::string_view, 8> kPictureExtensions = {"bmp", "BMP", "jpg", "JPG",
                                                                "jpeg", "JPEG", "png", "PNG"};
constexpr std::array<std::string_view, 2> kGifExtensions = {"gif", "GIF"};

template <size_t N>
bool HasExtensionOf(std::string_view fileName, const std::array<std::string_view, N>& accepted) {
    // The whole remainder must match, so "photo.old.png" yields "old.png" and is rejected.
    const std::string_view extension = ExtensionOf(fileName);
    for (std::string_view one : accepted) {
        if (extension == one) {
            return true;
        }
    }
    return false;
}

// The folder of a chosen path; a path without "/" is taken whole and lists nothing.
bool ChosenFolder(const std::string& path, FolderListing& listing) {
    listing.folder = platform::FolderOfPath(path);
    // An empty folder means the path had no folder part. The path itself is kept so the caller
    // still sees it, and false makes the listing end with no entries.
    if (listing.folder.empty()) {
        listing.folder = path;
        return false;
    }
    return true;
}

bool OccursAfterFirst(std::string_view path, std::string_view text) {
    // Starting the search at index 1 ignores a match at position 0: ".png" alone is kind 0 while
    // "x.png" is PNG. Paths of length 0 or 1 never match.
    return path.size() > 1 && path.find(text, 1) != std::string_view::npos;
}

bool OccursAnyAfterFirst(std::string_view path, std::initializer_list<std::string_view> texts) {
    for (std::string_view text : texts) {
        if (OccursAfterFirst(path, text)) {
            return true;
        }
    }
    return false;
}

// Appends folder + name for every picture of one folder.
void AppendPictures(const std::string& folder, std::vector<std::string>& entries) {
    for (const platform::FolderEntry& entry : platform::ListFolder(folder)) {
        if (HasPictureExtension(entry.name)) {
            entries.push_back(folder + entry.name);
        }
    }
}

}  // namespace

std::string_view ExtensionOf(std::string_view fileName) {
    const size_t dot = fileName.find('.');
    return dot == std::string_view::npos ? std::string_view() : fileName.substr(dot + 1);
}

bool HasPictureExtension(std::string_view fileName) { return HasExtensionOf(fileName, kPictureExtensions); }

bool HasGifExtension(std::string_view fileName) { return HasExtensionOf(fileName, kGifExtensions); }

int PictureKind(std::string_view path) {
    // The order of these tests decides ties: "/pics.png.old/x.bmp" is PNG and "/p/e.jpg.bmp" is
    // JPEG.
    if (OccursAnyAfterFirst(path, {".png", ".PNG"})) {
        return kKindPng;
    }
    if (OccursAnyAfterFirst(path, {".jpg", ".JPG", ".jpeg", ".JPEG"})) {
        return kKindJpeg;
    }
    if (OccursAnyAfterFirst(path, {".bmp", ".BMP"})) {
        return kKindBmp;
    }
    return kKindNone;
}

FolderListing ListFolderFiles(const std::string& picturePath) {
    FolderListing listing;
    if (!ChosenFolder(picturePath, listing)) {
        return listing;
    }
    for (const platform::FolderEntry& entry : platform::ListFolder(listing.folder)) {
        if (HasPictureExtension(entry.name)) {
            listing.entries.push_back(listing.folder + entry.name);
        } else {
            // A sub-folder's pictures are appended at once, so they stand at this entry's place in
            // the listing order.
            AppendPictures(listing.folder + entry.name + "/", listing.entries);
        }
    }
    return listing;
}

FolderListing ListGifFiles(const std::string& gifPath) {
    FolderListing listing;
    if (!ChosenFolder(gifPath, listing)) {
        return listing;
    }
    for (const platform::FolderEntry& entry : platform::ListFolder(listing.folder)) {
        if (HasGifExtension(entry.name)) {
            // Bare names here, unlike the full paths that ListFolderFiles stores.
            listing.entries.push_back(entry.name);
        }
    }
    return listing;
}

}  // namespace korvix::picture
