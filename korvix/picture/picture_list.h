// The picture list of the main window: which files of a folder count as pictures, in which order
// they are listed, and the picture kind that decides how a path is decoded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvix::picture {

// Picture kinds.
enum PictureKindCode : int {
    kKindNone = 0,  // not shown
    kKindPng = 1,
    kKindJpeg = 2,
    kKindBmp = 3,
};

// The text after the first "." of a file name (empty when there is none): "photo.old.png" gives
// "old.png".
std::string_view ExtensionOf(std::string_view fileName);
// True when the extension is exactly one of bmp, BMP, jpg, JPG, jpeg, JPEG, png, PNG.
bool HasPictureExtension(std::string_view fileName);
// True when the extension is exactly "gif" or "GIF" ("Gif" is not listed).
bool HasGifExtension(std::string_view fileName);

// The kind from the whole path: the first of ".png"/".PNG" (1), ".jpg"/".JPG"/".jpeg"/".JPEG" (2),
// ".bmp"/".BMP" (3) found anywhere after the path's first character; 0 when none is.
int PictureKind(std::string_view path);

struct FolderListing {
    std::string folder;                // the chosen file's folder, up to and including its last "/"
    std::vector<std::string> entries;  // in listing order: full paths (pictures), bare names (GIFs)
};

// The pictures of the chosen picture's folder and of its direct sub-folders. Entries come in the
// folder's listing order ("." and ".." passed over); an entry with a picture extension is listed
// as a picture, any other entry is searched as a sub-folder, whose pictures stand where the
// sub-folder itself was met. No deeper level is searched, and entries are not tested for being
// folders or files (a file simply has nothing to list beneath it).
FolderListing ListFolderFiles(const std::string& picturePath);

// The GIF form: only the chosen file's own folder, no sub-folder level, entries as bare names.
FolderListing ListGifFiles(const std::string& gifPath);

}  // namespace korvix::picture
