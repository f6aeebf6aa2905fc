/*
 * Tests extension matching, kind detection and folder listing. The listing test builds real files
 * and folders inside a temporary folder.
 */
#include "korvix/picture/picture_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "korvix/picture/picture_fixtures.h"

namespace korvix::picture {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

TEST(PictureList, ExtensionsAreExactAfterTheFirstDot) {
    struct Case {
        const char* name;
        bool accepted;
    };
    // ".png" is accepted because its text after the first dot is "png". "x." leaves an empty
    // extension, which matches nothing.
    const Case kCases[] = {
        {"a.png", true},  {"b.JPG", true},     {"c.jpeg", true},       {"d.JPEG", true},
        {"e.bmp", true},  {".png", true},      {"c.Png", false},       {"photo.old.png", false},
        {"notes.txt", false}, {"png", false},  {"a.gif", false},       {"x.", false},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(HasPictureExtension(c.name), c.accepted) << c.name;
    }
    EXPECT_EQ(ExtensionOf("photo.old.png"), "old.png");
    EXPECT_EQ(ExtensionOf("noext"), "");
}

TEST(PictureList, KindIsTheFirstTestThatFindsItsTextAfterTheFirstCharacter) {
    struct Case {
        const char* path;
        int kind;
    };
    const Case kCases[] = {
        {"/p/a.png", kKindPng},           {"/p/a.PNG", kKindPng},
        {"/p/b.jpg", kKindJpeg},          {"/p/b.JPEG", kKindJpeg},
        {"/p/c.bmp", kKindBmp},           {"/p/c.BMP", kKindBmp},
        {"/p/d.gif", kKindNone},          {"/p/d.Png", kKindNone},
        {"/pics.png.old/x.bmp", kKindPng},  // a folder name decides before the file's own
        {"/p/e.jpg.bmp", kKindJpeg},      {".png", kKindNone},  // only after the first character
        {"x.png", kKindPng},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(PictureKind(c.path), c.kind) << c.path;
    }
}

TEST(PictureList, ListsFolderAndDirectSubFoldersInListingOrder) {
    TempFolder temp;
    const std::string root = temp.Path() + "/";
    // "c.Png" and "notes.txt" are not pictures, so each is searched as a sub-folder and
    // contributes nothing.
    for (const char* name : {"a.png", "b.JPG", "c.Png", "notes.txt", ".png", "Z.bmp"}) {
        WriteBytes(root + name, {1});
    }
    // e.png sits two levels down, which is why it is absent from the expected list: only direct
    // sub-folders are searched.
    std::filesystem::create_directories(root + "sub/deep");
    WriteBytes(root + "sub/d.bmp", {1});
    WriteBytes(root + "sub/deep/e.png", {1});
    std::filesystem::create_directories(root + ".hidden");
    WriteBytes(root + ".hidden/f.jpg", {1});
    std::filesystem::create_directories(root + "dir.png");  // listed as a picture, not searched
    WriteBytes(root + "dir.png/g.png", {1});

    const FolderListing listing = ListFolderFiles(root + "a.png");
    EXPECT_EQ(listing.folder, root);
    // ".hidden/f.jpg" and "sub/d.bmp" appear where their folders were met. g.png is missing
    // because "dir.png" was taken as a picture.
    const std::vector<std::string> expected = {
        root + ".hidden/f.jpg", root + ".png", root + "a.png", root + "b.JPG",
        root + "dir.png",       root + "sub/d.bmp", root + "Z.bmp",
    };
    EXPECT_EQ(listing.entries, expected);
}

TEST(PictureList, PathsWithoutAFolderOrAFolderThatIsGoneListNothing) {
    // "a.png" has no "/", so the path is kept as the folder and nothing is listed.
    EXPECT_TRUE(ListFolderFiles("a.png").entries.empty());
    EXPECT_EQ(ListFolderFiles("a.png").folder, "a.png");
    // A folder that does not exist is expected to yield no entries rather than fail.
    EXPECT_TRUE(ListFolderFiles("/nonexistent-folder-korvix/a.png").entries.empty());
}

}  // namespace
}  // namespace korvix::picture
