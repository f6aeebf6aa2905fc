/*
 * Tests the folder listing and size helpers the placement relies on: which names count as bins,
 * how a bin's size is read without blocking, how a folder is split from a path, and how kind words
 * match.
 */
#include "korvix/flashimage/bin_list.h"

#include "korvix/flashimage/placement_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace korvix::flashimage {
namespace {

using testing::TempFolder;

TEST(BinListTest, ListsNamesWhoseExtensionIsExactlyBin) {
    TempFolder dir;
    // Only names ending in lowercase ".bin" after other text qualify, so "Gif-c.BIN", the ".bak"
    // copy, "notes.txt" and the bare "bin" are dropped; ".hidden.bin" is expected to be absent
    // too.
    for (const char* name : {"Picture-a.bin", "picture-b.bin", "Gif-c.BIN", "Font_C1_16.bin.bak", "notes.txt",
                             "bin", ".hidden.bin", "Wav-x.bin"}) {
        dir.Write(name, "x");
    }
    ASSERT_EQ(::mkdir((dir.Path() + "Number-dir.bin").c_str(), 0755), 0);
    bool ok = false;
    // The listing is given the path of one bin and lists that bin's folder, which comes back in
    // bins.folder with its trailing slash.
    const BinSet bins = ListBinFiles(dir.Path() + "Picture-a.bin", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(bins.folder, dir.Path());
    // Sorted as the folder lists them (case-blind); a folder named like a bin is listed too.
    EXPECT_EQ(bins.names, (std::vector<std::string>{"Number-dir.bin", "Picture-a.bin", "picture-b.bin", "Wav-x.bin"}));
    EXPECT_EQ(bins.PathOf("Wav-x.bin"), dir.Path() + "Wav-x.bin");
}

TEST(BinListTest, SizesOfBinsThatCannotBeReadAreMinusOneAndNeverBlock) {
    TempFolder dir;
    dir.Write("Wav-a.bin", std::string(5000, 'a'));
    dir.Write("Wav-empty.bin", "");
    // A FIFO would make a plain open wait for a writer, so getting -1 here also shows the size
    // check does not wait on it.
    ASSERT_EQ(::mkfifo((dir.Path() + "Wav-fifo.bin").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((dir.Path() + "Wav-dir.bin").c_str(), 0755), 0);
    EXPECT_EQ(BinFileSize(dir.Path() + "Wav-a.bin"), 5000);
    EXPECT_EQ(BinFileSize(dir.Path() + "Wav-empty.bin"), 0);
    EXPECT_EQ(BinFileSize(dir.Path() + "Wav-fifo.bin"), -1);
    EXPECT_EQ(BinFileSize(dir.Path() + "Wav-dir.bin"), -1);
    EXPECT_EQ(BinFileSize(dir.Path() + "Wav-missing.bin"), -1);
}

TEST(BinListTest, FolderOfPathAndKinds) {
    EXPECT_EQ(FolderOfPath("/data/bins/Picture-a.bin"), "/data/bins/");
    EXPECT_EQ(FolderOfPath("/Picture-a.bin"), "/");
    EXPECT_EQ(FolderOfPath("Picture-a.bin"), "");
    // Kind matching is case-sensitive and anchored at the start of the name: "picture-a" and
    // "APicture" both fail.
    EXPECT_TRUE(IsOfKind("Picture-a.bin", kPictureKind));
    EXPECT_FALSE(IsOfKind("picture-a.bin", kPictureKind));
    EXPECT_FALSE(IsOfKind("APicture.bin", kPictureKind));
    EXPECT_TRUE(HasBinExtension("a.bin"));
    EXPECT_FALSE(HasBinExtension("a.bin.old"));
    EXPECT_FALSE(HasBinExtension("bin"));
    EXPECT_FALSE(HasBinExtension("a.BIN"));
    bool ok = true;
    // A folder that cannot be opened yields an empty list and sets the flag to false.
    EXPECT_TRUE(ListBinFiles("/nonexistent-folder-xyz/a.bin", &ok).names.empty());
    EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace korvix::flashimage
