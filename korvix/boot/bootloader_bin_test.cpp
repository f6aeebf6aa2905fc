/*
 * Tests the bootloader bin helpers: name completion and name checks with no disk access, then
 * writing the script over existing files inside a fresh temporary folder. The fixture makes that
 * folder with mkdtemp in SetUp and deletes it with everything in it in TearDown, so each file test
 * starts empty. The failure cases check both the code 2 message and that the target file was not
 * created or kept its old bytes.
 */
#include "korvix/boot/bootloader_bin.h"

#include "platform/files/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace korvix::boot {
namespace {

namespace fs = std::filesystem;

class BootloaderBinTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable
        // std::string, and dir_ is taken from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "boot_bin_XXXXXX").string();
        // A fatal failure in SetUp stops gtest from running the test body, so no test writes into
        // a folder that was never made.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // EXPECT rather than ASSERT lets the helper return a value; a failed read is recorded and the
    // vector comes back as ReadWholeFile left it.
    std::vector<uint8_t> Read(const fs::path& path) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(platform::ReadWholeFile(path.string(), bytes));
        return bytes;
    }

    fs::path dir_;
};

// Only the file-name part is searched, case-sensitively: "x.BIN" still gets ".bin", the ".bin" in
// the folder "a.bin.dir" does not count, and "a.bin.old" already contains ".bin" so it stays as
// typed.
TEST(BootloaderBinName, AppendsBinOnlyWhenTheFileNameLacksIt) {
    struct Case {
        const char* typed;
        const char* path;
    };
    const Case cases[] = {
        {"pics", "pics.bin"},
        {"Bootloader.bin", "Bootloader.bin"},
        {"a.bin.old", "a.bin.old"},
        {"x.BIN", "x.BIN.bin"},
        {"/tmp/a.bin.dir/b", "/tmp/a.bin.dir/b.bin"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BootloaderBinPath(c.typed), c.path) << c.typed;
    }
    const BinWriteResult empty = CheckBootloaderBinName("");
    EXPECT_EQ(empty.code, 1);
    EXPECT_EQ(empty.message, "Error file's name");
    // The trailing slash leaves an empty file-name part, so this counts as an empty name.
    EXPECT_EQ(CheckBootloaderBinName("/tmp/out/").code, 1);
    EXPECT_EQ(CheckBootloaderBinName("b").code, 0);
}

TEST_F(BootloaderBinTest, WritesExactlyTheScriptOverALongerFile) {
    const fs::path path = dir_ / "Bootloader.bin";
    // The old 1000 bytes are longer than the script, so any leftover tail would show up in the
    // comparison below.
    ASSERT_TRUE(platform::WriteNewFile(path.string(), std::string(1000, 'x')));
    const BootScript script = BuildBootScript(BootParameters{});
    const BinWriteResult result = WriteBootloaderBin(path.string(), script);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.message, "OK");
    EXPECT_EQ(Read(path), script);
}

TEST_F(BootloaderBinTest, FailuresShowCantOpenAndLeaveFilesAlone) {
    const BootScript script = BuildBootScript(BootParameters{});

    // The folder "no" is never created, so the open fails and no file may appear there.
    const std::string missingFolder = (dir_ / "no" / "Bootloader.bin").string();
    BinWriteResult result = WriteBootloaderBin(missingFolder, script);
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.message, "Can't open " + missingFolder);
    EXPECT_FALSE(fs::exists(missingFolder));

    // A file another of our tools holds open keeps its content.
    const fs::path held = dir_ / "Bootloader-held.bin";
    ASSERT_TRUE(platform::WriteNewFile(held.string(), "old"));
    platform::File holder;
    // The holder keeps the file open during the write; the test expects code 2 and the three old
    // bytes unchanged.
    ASSERT_TRUE(holder.Open(held.string(), platform::OpenMode::ReadWriteCreate));
    result = WriteBootloaderBin(held.string(), script);
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.message, "Can't open " + held.string());
    EXPECT_EQ(Read(held), (std::vector<uint8_t>{'o', 'l', 'd'}));

    // A write that cannot complete is a failure, never "OK".
    if (fs::exists("/dev/full")) {
        // On Linux /dev/full opens but every write fails, so this exercises a write failure, which
        // reports the same code 2 message as a failed open.
        result = WriteBootloaderBin("/dev/full", script);
        EXPECT_EQ(result.code, 2);
        EXPECT_EQ(result.message, "Can't open /dev/full");
    }
}

}  // namespace
}  // namespace korvix::boot
