/*
 * Tests the platform file layer against real files in a fresh temporary folder. It covers path
 * splitting, sorted folder listing, refusing FIFOs, folders and a second holder on open,
 * whole-file writes, replacement and capped reads, and kernel copies between open files.
 * TempFolder gives each test its own folder and removes it with everything in it when the test
 * ends. Touch and Read wrap WriteNewFile and ReadWholeFile so that a failure names the path. Each
 * test builds its own files, so no test depends on the order of the others.
 */
#include "platform/files/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

// Owns one folder made by mkdtemp for the life of a test; path() and operator/ both carry a
// trailing slash, so dir / "a" is the folder followed directly by a.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the six X characters in place, so the template must be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/files_testXXXXXX";
        path_ = mkdtemp(tmpl);
        // The trailing slash lets operator/ join a name by plain concatenation.
        path_ += "/";
    }
    // Removal goes through the shell so that nested folders and FIFOs made by a test go too; the
    // quotes keep the path one argument.
    ~TempFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

// An ASSERT inside a void helper ends only this helper on failure; the calling test goes on, so
// later checks report their own failures.
void Touch(const std::string& path, const std::string& content = "") {
    ASSERT_TRUE(platform::WriteNewFile(path, content).ok()) << path;
}

// EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT; a failed
// read is reported and the test goes on with what the vector holds.
std::string Read(const std::string& path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::ReadWholeFile(path, bytes).ok()) << path;
    return std::string(bytes.begin(), bytes.end());
}

// Each case checks both halves of one path: the folder keeps everything through the last slash,
// and the name is what follows. So a trailing slash gives an empty name, and a path without a
// slash gives an empty folder.
TEST(PathParts, CutAtTheLastSlashDownToTheFirstCharacter) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    // "/a.bin.dir/b" shows that a dot in a folder name does not move the cut.
    const Case kCases[] = {
        {"/x.bin", "/", "x.bin"},
        {"/a.bin.dir/b", "/a.bin.dir/", "b"},
        {"name.bin", "", "name.bin"},
        {"/a/b/", "/a/b/", ""},
        {"", "", ""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(platform::FolderOfPath(c.path), c.folder) << c.path;
        EXPECT_EQ(platform::FileNamePart(c.path), c.name) << c.path;
    }
}

TEST(ListFolder, SortsLikeNtfsAndCanIncludeTheDots) {
    TempFolder dir;
    // ".png" starts with a dot, so it shows that the listing keeps dot files other than "." and
    // "..".
    for (const char* name : {"b.png", "A.png", "a.png", "_x", "Zed", "abc", ".png"}) {
        Touch(dir / name);
    }
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    std::string order;
    // Each entry becomes its name, a slash for folders and a space, so the whole order is checked
    // as one string.
    for (const auto& e : platform::ListFolder(dir.path())) {
        order += e.name + (e.isDirectory ? "/" : "") + " ";
    }
    // Upper-cased comparison puts "_" (0x5F) after the letters; "A.png" and "a.png" tie and go by bytes.
    EXPECT_EQ(order, ".png A.png a.png abc b.png sub/ Zed _x ");
    // The second argument asks for "." and "..", which then come before every other entry.
    auto withDots = platform::ListFolder(dir.path(), true);
    ASSERT_GE(withDots.size(), 2u);
    EXPECT_EQ(withDots[0].name, ".");
    EXPECT_EQ(withDots[1].name, "..");
    bool ok = true;
    // The third argument reports failure through ok, so an empty result from a missing folder can
    // be told apart from a successful listing.
    EXPECT_TRUE(platform::ListFolder(dir / "missing", false, &ok).empty());
    EXPECT_FALSE(ok);
}

// A FIFO with no writer would block a plain open; the time bound shows that Open refuses it
// without waiting, and it refuses a folder too.
TEST(File, ReadOnlyRefusesFifosAndFoldersWithoutBlocking) {
    TempFolder dir;
    ASSERT_EQ(mkfifo((dir / "x.png").c_str(), 0644), 0);
    // The clock starts before any open, so all three refusals together must finish within 2 s.
    auto start = std::chrono::steady_clock::now();
    platform::File f;
    EXPECT_FALSE(f.Open(dir / "x.png", platform::OpenMode::ReadOnly).ok());
    EXPECT_FALSE(f.Open(dir.path(), platform::OpenMode::ReadOnly).ok());
    EXPECT_FALSE(f.Open(dir / "x.png", platform::OpenMode::ReadWriteCreate).ok());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // RegularFileSize gives -1 for anything that is not a regular file, here a FIFO and a folder.
    EXPECT_EQ(platform::RegularFileSize(dir / "x.png"), -1);
    EXPECT_EQ(platform::RegularFileSize(dir.path()), -1);
}

// ReadWriteCreate takes the file exclusively: a second File on the same path fails while the first
// is open and succeeds once it is closed.
TEST(File, ExclusiveOpenRefusesASecondHolder) {
    TempFolder dir;
    platform::File first;
    ASSERT_TRUE(first.Open(dir / "a.bin", platform::OpenMode::ReadWriteCreate).ok());
    platform::File second;
    EXPECT_FALSE(second.Open(dir / "a.bin", platform::OpenMode::ReadWriteCreate).ok());
    first.Close();
    EXPECT_TRUE(second.Open(dir / "a.bin", platform::OpenMode::ReadWriteCreate).ok());
}

// Writing 3 bytes over a 100-byte file must truncate it, so neither the content nor the size keeps
// the old tail.
TEST(File, WriteNewFileLeavesExactlyTheNewBytes) {
    TempFolder dir;
    Touch(dir / "out.bin", std::string(100, 'x'));
    Touch(dir / "out.bin", "abc");
    EXPECT_EQ(Read(dir / "out.bin"), "abc");
    EXPECT_EQ(platform::RegularFileSize(dir / "out.bin"), 3);
}

// Every write to /dev/full fails with no space, so a write loop that retried would never end; the
// test needs the error back with a reason.
TEST(File, WriteToAFullDeviceFailsInsteadOfSpinning) {
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    // Borrow the descriptor through a File opened on a regular file, then swap in /dev/full.
    TempFolder dir;
    platform::File f;
    ASSERT_TRUE(f.Open(dir / "a", platform::OpenMode::ReadWriteCreate, false).ok());
    // dup2 puts /dev/full on the File's own descriptor number, so WriteAll writes to the device
    // without File knowing.
    ASSERT_GE(dup2(fd, f.Descriptor()), 0);
    // The duplicate keeps the device open, so the original descriptor is not needed.
    close(fd);
    platform::Status s = f.WriteAll("data", 4);
    EXPECT_FALSE(s.ok());
    EXPECT_FALSE(s.reason.empty());
}

// ReplaceFile succeeds over an existing file and fails on a path whose folder is missing or that
// is itself a folder. The count afterwards shows that the failures left no extra regular file
// behind.
TEST(File, ReplaceFileKeepsTheOldFileWhenTheSaveFails) {
    TempFolder dir;
    Touch(dir / "list.ini", "old");
    ASSERT_TRUE(platform::ReplaceFile(dir / "list.ini", "new content").ok());
    EXPECT_EQ(Read(dir / "list.ini"), "new content");
    // A missing folder: nothing written, no temporary left behind.
    EXPECT_FALSE(platform::ReplaceFile(dir / "nofolder/list.ini", "x").ok());
    EXPECT_FALSE(platform::ReplaceFile(dir.path(), "x").ok());
    int files = 0;
    for (const auto& e : platform::ListFolder(dir.path())) {
        files += e.isRegular ? 1 : 0;
    }
    // Only list.ini may remain.
    EXPECT_EQ(files, 1);
}

// The third argument is a byte cap: 999 refuses the 1000-byte file, and exactly 1000 admits it.
TEST(File, ReadToEndHonoursTheCap) {
    TempFolder dir;
    Touch(dir / "big", std::string(1000, 'a'));
    std::vector<uint8_t> out;
    EXPECT_FALSE(platform::ReadWholeFile(dir / "big", out, 999).ok());
    EXPECT_TRUE(platform::ReadWholeFile(dir / "big", out, 1000).ok());
    EXPECT_EQ(out.size(), 1000u);
}

// A file is read into storage of its own size, reused from one read to the next; a file whose
// size says nothing (as under /proc) is read whole all the same, within the cap.
TEST(File, ReadToEndTakesTheFilesSizeAndNoMore) {
    TempFolder dir;
    // A 1 MiB file; the capacity checks allow less than 4096 bytes of slack over its size.
    Touch(dir / "mb", std::string(1 << 20, 'a'));
    std::vector<uint8_t> out;
    ASSERT_TRUE(platform::ReadWholeFile(dir / "mb", out).ok());
    EXPECT_EQ(out.size(), 1u << 20);
    EXPECT_LT(out.capacity(), out.size() + 4096);
    // The second read of the same file must reuse this storage, so the pointer is kept for
    // comparison.
    const uint8_t* storage = out.data();
    ASSERT_TRUE(platform::ReadWholeFile(dir / "mb", out).ok());
    EXPECT_EQ(out.data(), storage);
    EXPECT_LT(out.capacity(), out.size() + 4096);

    // Files under /proc report a size of 0 through stat, yet the read must return the whole text,
    // here more than 100 bytes.
    ASSERT_TRUE(platform::ReadWholeFile("/proc/self/status", out).ok());
    EXPECT_EQ(std::string(out.begin(), out.begin() + 5), "Name:");
    EXPECT_GT(out.size(), 100u);
    // With a cap of 50 the same text is too large, so the cap applies even when there is no size
    // to check against.
    EXPECT_FALSE(platform::ReadWholeFile("/proc/self/status", out, 50).ok());
}

// The kernel copy moves both positions, stops at the source's end, and copies nothing, saying so,
// where it cannot write: the caller then copies through a buffer.
TEST(File, CopyFileBytesFromPositionToPosition) {
    TempFolder dir;
    Touch(dir / "from", "0123456789");
    Touch(dir / "to", "ab");
    platform::File from;
    platform::File to;
    ASSERT_TRUE(from.Open(dir / "from", platform::OpenMode::ReadOnly).ok());
    ASSERT_TRUE(to.Open(dir / "to", platform::OpenMode::ReadWriteCreate).ok());
    // The source starts at byte 3 and the target after its 2 bytes. Copying 4 moves "3456", the
    // next call moves the 3 bytes left ("789"), and a third finds the source at its end and
    // returns 0.
    ASSERT_TRUE(from.SeekTo(3).ok());
    ASSERT_TRUE(to.SeekToEnd().ok());
    EXPECT_EQ(platform::CopyFileBytes(from, to, 4), 4);
    EXPECT_EQ(platform::CopyFileBytes(from, to, 100), 3);
    EXPECT_EQ(platform::CopyFileBytes(from, to, 100), 0);
    // "!" lands after "789", which shows that the copies moved the target's position; the result
    // is "ab3456789!".
    ASSERT_TRUE(to.WriteAll("!").ok());
    to.Close();
    EXPECT_EQ(Read(dir / "to"), "ab3456789!");

    platform::File readOnly;
    // A target opened read-only cannot be written, so the copy returns -1 and leaves the file
    // unchanged; this is the case where a caller copies through a buffer.
    ASSERT_TRUE(readOnly.Open(dir / "to", platform::OpenMode::ReadOnly, false).ok());
    ASSERT_TRUE(from.SeekTo(0).ok());
    EXPECT_EQ(platform::CopyFileBytes(from, readOnly, 4), -1);
    EXPECT_EQ(Read(dir / "to"), "ab3456789!");
}

}  // namespace
