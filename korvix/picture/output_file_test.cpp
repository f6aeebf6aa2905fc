/*
 * Tests OutputFile and its free functions against real files in a temporary folder. They cover how
 * typed names map to bin and address-list paths, the entry format, and the refusal of blocks past
 * 4 GB (shown with sparse files and a mapped, unread 4 GiB block). They also check that a run's
 * first block empties the bin and removes the old list, and the CR LF and code-page conversion of
 * list text. Failure codes are forced with a missing folder, a device path, and a file-size limit
 * that makes writes fail part-way.
 */
#include "korvix/picture/output_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "korvix/picture/picture_fixtures.h"
#include "platform/files/files.h"

namespace korvix::picture {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

std::string AsText(const Bytes& b) { return {b.begin(), b.end()}; }

// Runs a write under a file-size limit, which makes it fail part-way as a full disk does.
template <class F>
OutputResult WithFileSizeLimit(rlim_t limit, F write) {
    // The limit lowers only the current soft limit. SIGXFSZ is ignored meanwhile, so passing the
    // limit makes the write fail with an error instead of ending the process. Both the limit and
    // the handler are put back after the write.
    rlimit old{};
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = limit;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    OutputResult r = write();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    return r;
}

TEST(OutputFile, NameRules) {
    struct Case {
        const char* typed;
        const char* bin;
        const char* list;
    };
    // Matching is case-sensitive, so "x.BIN" gains ".bin". The list name is cut before the first
    // ".bin", so "a.bin.old" gives "a-Addr.txt".
    const Case cases[] = {
        {"/p/pics", "/p/pics.bin", "/p/pics-Addr.txt"},
        {"/p/pics.bin", "/p/pics.bin", "/p/pics-Addr.txt"},
        {"/p/x.BIN", "/p/x.BIN.bin", "/p/x.BIN-Addr.txt"},
        {"/p/a.bin.old", "/p/a.bin.old", "/p/a-Addr.txt"},
        {"/p/a.bin.dir/b", "/p/a.bin.dir/b.bin", "/p/a.bin.dir/b-Addr.txt"},  // folder names never count
        {"pics", "pics.bin", "pics-Addr.txt"},
    };
    for (const Case& c : cases) {
        OutputFile out;
        OutputResult r = out.ChooseOutputFile(true, c.typed);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.message, "Start to convert, please wait...");
        EXPECT_EQ(out.Path(), c.bin);
        EXPECT_EQ(AddressListPath(out.Path()), c.list);
    }
    OutputFile out;
    out.SetPath("/p/old.bin");
    // A cancelled dialog returns -1 and leaves the earlier path in place.
    EXPECT_EQ(out.ChooseOutputFile(false, "/p/new").code, -1);
    EXPECT_EQ(out.ChooseOutputFile(false, "/p/new").message, "");
    EXPECT_EQ(out.Path(), "/p/old.bin");
    // "/p/" is only a folder and names no file.
    for (const char* empty : {"", "/p/"}) {
        OutputResult r = out.ChooseOutputFile(true, empty);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.message, "Error file's name");
    }
    EXPECT_EQ(out.Path(), "/p/old.bin");
}

TEST(OutputFile, AddressEntries) {
    EXPECT_EQ(AddressEntry(320, 240, 0x25800, 0x25800, "C:/pics/b.png"),
              "{320, 240, 0x00025800, 0x00025800},//C:/pics/b.png");
    // "\r\n" turns into two blanks and the trailing "\n" into one.
    EXPECT_EQ(AddressEntry(0, 7, 0xA0, 0, "bad\r\nname\n"), "{0, 7, 0x000000A0, 0x00000000},//bad  name ");
    // Never more than 8 digits (the writers refuse such blocks before their entries are made).
    EXPECT_EQ(AddressEntry(1, 1, 0x1FFFFFFFF, 0x100000000, "x"), "{1, 1, 0xFFFFFFFF, 0x00000000},//x");
}

TEST(OutputFile, BlocksPastFourGbAreRefusedUnwritten) {
    constexpr int64_t k4Gb = int64_t{1} << 32;
    struct Case {
        const char* name;
        int64_t binSize;  // where the block would begin
        size_t block;
        int code;
    };
    // A block at 2^32 - 4 of 4 bytes ends exactly at 0xFFFFFFFF and fits. One byte later it does
    // not. An empty block at 2^32 fails because its offset itself is out of range.
    const Case cases[] = {
        {"last byte at 0xFFFFFFFF", k4Gb - 4, 4, kOutputOk},
        {"one byte past", k4Gb - 3, 4, kOutputPasses4Gb},
        {"an empty block beginning at 4 GB", k4Gb, 0, kOutputPasses4Gb},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputFile out;
        out.SetPath(dir.File("big.bin"));
        // Writing the first block first makes the next append take the open-at-end path rather
        // than emptying the bin.
        ASSERT_EQ(out.AppendToOutputFile(Bytes(1, 7)).code, kOutputOk);
        // Truncating upward makes a sparse file of the wanted size without writing it.
        ASSERT_EQ(::truncate(out.Path().c_str(), c.binSize), 0);  // sparse: no 4 GB written
        const OutputResult r = out.AppendToOutputFile(Bytes(c.block, 1));
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.code == kOutputOk ? "" : "The bin would pass 4 GB.");
        // A refused block leaves the bin's size unchanged.
        EXPECT_EQ(platform::RegularFileSize(out.Path()),
                  c.binSize + (c.code == kOutputOk ? int64_t(c.block) : 0));
    }

    // A first block of 4 GiB (its size needs 9 digits; mapped, never read) leaves the old bin.
    const std::string bin = dir.File("old.bin");
    WriteBytes(bin, Bytes{5, 6});
    // Anonymous read-only pages reserve no memory and are never touched, because the size check
    // refuses the block before any write.
    void* pages = mmap(nullptr, size_t(k4Gb), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    OutputFile out;
    out.SetPath(bin);
    const OutputResult r = out.AppendToOutputFile({static_cast<const uint8_t*>(pages), size_t(k4Gb)});
    munmap(pages, size_t(k4Gb));
    EXPECT_EQ(r.code, kOutputPasses4Gb);
    EXPECT_EQ(ReadBytes(bin), (Bytes{5, 6}));
    // After the refusal the next block still counts as the run's first.
    EXPECT_FALSE(out.FirstBlockWritten());
}

TEST(OutputFile, RunOfThreeBlocksStartsBinAndListAnew) {
    TempFolder dir;
    const std::string bin = dir.File("pics.bin");
    const std::string list = dir.File("pics-Addr.txt");
    // The older bin and list are longer than the new run, so leftover bytes would show if they
    // were not emptied or removed.
    WriteBytes(bin, Bytes(500, 0x11));        // an older, longer bin
    WriteBytes(list, Bytes(300, 'x'));         // and its longer list
    OutputFile out;
    ASSERT_EQ(out.ChooseOutputFile(true, dir.File("pics")).code, 0);
    std::string memo;
    uint64_t offset = 0;
    int n = 0;
    for (size_t size : {100, 60, 20}) {
        Bytes block(size, uint8_t(++n));
        OutputResult r = out.AppendToOutputFile(block);
        ASSERT_EQ(r.code, 0) << r.message;
        EXPECT_FALSE(testing::ReadBytes(bin).empty());
        // The memo is built with LF line ends, as a caller would. The offsets run 0, 100 (0x64),
        // 160 (0xA0).
        memo += AddressEntry(int(size), 1, offset, size, "p" + std::to_string(n)) + "\n";
        offset += size;
        if (n == 1) {
            EXPECT_EQ(ReadBytes(list).size(), 0u) << "the old list goes with the first block";
        }
    }
    Bytes expected(100, 1);
    expected.insert(expected.end(), 60, 2);
    expected.insert(expected.end(), 20, 3);
    EXPECT_EQ(ReadBytes(bin), expected);
    ASSERT_EQ(out.WriteAddressList(memo).code, 0);
    EXPECT_EQ(AsText(ReadBytes(list)),
              "{100, 1, 0x00000000, 0x00000064},//p1\r\n"
              "{60, 1, 0x00000064, 0x0000003C},//p2\r\n"
              "{20, 1, 0x000000A0, 0x00000014},//p3\r\n");

    // A second run on the same bin starts it anew again.
    ASSERT_EQ(out.ChooseOutputFile(true, bin).code, 0);
    ASSERT_EQ(out.AppendToOutputFile(Bytes(4, 9)).code, 0);
    EXPECT_EQ(ReadBytes(bin), Bytes(4, 9));
}

TEST(OutputFile, ListTextInAnsiCodePageWithCrLf) {
    // A locale is set for the code-page case below and unset at the end, so later tests run
    // without it.
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    EXPECT_EQ(AddressListBytes("a\nb"), "a\r\nb\r\n");
    // CR LF input is not doubled, and an empty memo gives an empty file.
    EXPECT_EQ(AddressListBytes("a\r\nb\r\n"), "a\r\nb\r\n");
    EXPECT_EQ(AddressListBytes(""), "");
    EXPECT_EQ(AddressListBytes("\xE5\x9B\xBE"), "\xCD\xBC\r\n");  // the picture character in CP936
    unsetenv("LC_ALL");
}

TEST(OutputFile, FailuresGiveCodesAndMessages) {
    OutputFile none;
    Bytes block(3, 1);
    OutputResult r = none.AppendToOutputFile(block);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.message, "The file does not exist.");
    EXPECT_EQ(none.WriteAddressList("x").code, 1);

    TempFolder dir;
    OutputFile missingFolder;
    // A folder that does not exist makes both the append and the list write report 2.
    missingFolder.SetPath(dir.File("nofolder/a.bin"));
    r = missingFolder.AppendToOutputFile(block);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.message, "The file might not be accessibl.");
    r = missingFolder.WriteAddressList("x");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.message, "The file might not be accessibl.");

    // A device is no output bin.
    OutputFile device;
    device.SetPath("/dev/full");
    EXPECT_EQ(device.AppendToOutputFile(block).code, 2);
}

TEST(OutputFile, FailedWriteGivesNotAccessible) {
    TempFolder dir;
    OutputFile out;
    out.SetPath(dir.File("big.bin"));
    // A 300-byte block under a 100-byte limit fails part-way through its write.
    OutputResult r = WithFileSizeLimit(100, [&] { return out.AppendToOutputFile(Bytes(300, 1)); });
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.message, "The file might not be accessibl.");
}

TEST(OutputFile, FontBinAppendsBehindTheFileContent) {
    TempFolder dir;
    // ".bin" is appended here. The second call names the file with ".bin" and its bytes land
    // behind the first three.
    OutputResult r = WriteFontBin(true, dir.File("Font_C1_16"), Bytes{1, 2, 3});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.message, "") << "no start message";
    ASSERT_EQ(WriteFontBin(true, dir.File("Font_C1_16.bin"), Bytes{4, 5}).code, 0);
    EXPECT_EQ(ReadBytes(dir.File("Font_C1_16.bin")), (Bytes{1, 2, 3, 4, 5}));

    r = WriteFontBin(false, dir.File("Font_x"), Bytes{1});
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.message, "");
    for (const char* empty : {"", "/tmp/"}) {
        r = WriteFontBin(true, empty, Bytes{1});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.message, "Error file's name");
    }
    // A file that cannot be opened or created gives this message, unlike the append's.
    r = WriteFontBin(true, dir.File("nofolder/Font_"), Bytes{1});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.message, "open Creat file error!\n");
    // The cancelled call created no file.
    EXPECT_FALSE(platform::PathExists(dir.File("Font_x.bin")));
}

TEST(OutputFile, FailedFontBinWriteLeavesTheOldContent) {
    TempFolder dir;
    const std::string bin = dir.File("Font_.bin");
    WriteBytes(bin, Bytes(40, 7));
    // The 300 bytes would pass the 100-byte limit 60 bytes in. The file is then cut back to its
    // old 40 bytes.
    OutputResult r = WithFileSizeLimit(100, [&] { return WriteFontBin(true, bin, Bytes(300, 1)); });
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.message, "The file might not be accessibl.");
    EXPECT_EQ(ReadBytes(bin), Bytes(40, 7));
}

}  // namespace
}  // namespace korvix::picture
