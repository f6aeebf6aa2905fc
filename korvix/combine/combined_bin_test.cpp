#include "korvix/combine/combined_bin.h"

#include "korvix/combine/test_folder.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace korvix::combine {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Runs;
using testing::TestFolder;

// One slot as the boxes recorded it, and its file as it is when the combine runs.
struct SlotSpec {
    int32_t start = 0;
    int32_t length = 0;
    int fileSize = 0;  // -1: the file is gone
    uint8_t fill = 0;
    bool filled = true;
};

// An expected slot entry: address, length and the slot whose path follows.
struct EntrySpec {
    const char* address;
    const char* length;
    int slot;
};

struct CombineCase {
    const char* what;
    std::vector<SlotSpec> slots;
    Bytes bin;
    std::vector<EntrySpec> entries;
};

WorkingCopy MakeSlots(const TestFolder& dir, const std::vector<SlotSpec>& specs) {
    WorkingCopy copy;
    for (size_t i = 0; i < specs.size(); ++i) {
        const SlotSpec& s = specs[i];
        if (!s.filled) {
            continue;
        }
        const std::string name = "slot" + std::to_string(i + 1) + ".bin";
        copy[i] = {s.fileSize < 0 ? dir.File(name) : dir.Write(name, size_t(s.fileSize), s.fill), s.start,
                   s.length};
    }
    return copy;
}

std::string ExpectedList(const WorkingCopy& copy, const std::vector<EntrySpec>& entries) {
    std::string text;
    for (const EntrySpec& e : entries) {
        text += std::string("{0x") + e.address + ", 0x" + e.length + "}, //" + copy[e.slot].path + "\r\n";
    }
    return text;
}

TEST(CombinedBin, GapsSlotBytesAndSlotEntries) {
    const CombineCase cases[] = {
        {"4096 bytes, then 300 bytes typed at 8192",
         {{0, 4096, 4096, 0x11}, {8192, 300, 300, 0x22}},
         Runs({{0x11, 4096}, {0xFF, 4096}, {0x22, 300}}),
         {{"00000000", "00001000", 0}, {"00002000", "0000012C", 1}}},
        {"slot 1 empty", {{0, 0, 0, 0, false}, {10, 5, 5, 0x22}}, {}, {}},
        {"slots 1 and 3 with 2 empty: only slot 1",
         {{0, 3, 3, 0x11}, {0, 0, 0, 0, false}, {3, 2, 2, 0x33}},
         Runs({{0x11, 3}}),
         {{"00000000", "00000003", 0}}},
        {"a shrunk file is padded with 0x00, a grown one cut",
         {{0, 10, 4, 0x11}, {12, 3, 8, 0x22}},
         Runs({{0x11, 4}, {0x00, 6}, {0xFF, 2}, {0x22, 3}}),
         {{"00000000", "0000000A", 0}, {"0000000C", "00000003", 1}}},
        {"a file gone at combine time is created empty and padded",
         {{0, 2, 2, 0x11}, {2, 5, -1, 0}},
         Runs({{0x11, 2}, {0x00, 5}}),
         {{"00000000", "00000002", 0}, {"00000002", "00000005", 1}}},
        // Slot 2 typed at 50 follows slot 1 at 100; slot 3's gap is 200 - (50 + 20) = 130, from the
        // typed numbers, so it lands at 120 + 130 = 250, and the entries say where the bytes are.
        {"a start typed below the previous end",
         {{0, 100, 100, 0x11}, {50, 20, 20, 0x22}, {200, 10, 10, 0x33}},
         Runs({{0x11, 100}, {0x22, 20}, {0xFF, 130}, {0x33, 10}}),
         {{"00000000", "00000064", 0}, {"00000064", "00000014", 1}, {"000000FA", "0000000A", 2}}},
        {"a start typed below 0 gives no gap",
         {{0, 1, 1, 0x11}, {-40, 1, 1, 0x22}},
         Runs({{0x11, 1}, {0x22, 1}}),
         {{"00000000", "00000001", 0}, {"00000001", "00000001", 1}}},
    };
    for (const CombineCase& c : cases) {
        SCOPED_TRACE(c.what);
        TestFolder dir;
        const WorkingCopy copy = MakeSlots(dir, c.slots);
        int pauses = 0;
        const CombineResult r = CombineBins(copy, dir.File("out"), [&pauses] { ++pauses; });
        EXPECT_EQ(r.messages, std::vector<std::string>{"Combine over"});
        EXPECT_TRUE(r.memoEmptied);
        ASSERT_TRUE(fs::exists(dir.File("out.bin")) && fs::exists(dir.File("out-Addr.txt")));
        EXPECT_EQ(TestFolder::Read(dir.File("out.bin")), c.bin);
        EXPECT_EQ(TestFolder::ReadText(dir.File("out-Addr.txt")), ExpectedList(copy, c.entries));
        EXPECT_EQ(r.entries.size(), c.entries.size());
        EXPECT_EQ(pauses, 1 + int(c.entries.size()));  // before the output and before each slot
    }
}

// Slots and gaps of several buffers and odd sizes, the bytes copied inside the kernel and through
// the buffer alike; a shrunk slot padded with 0x00 behind what the kernel copied.
TEST(CombinedBin, LargeSlotsAndGapsGiveTheSameBytesByEitherCopy) {
    TestFolder dir;
    Bytes counting(300'001);
    for (size_t i = 0; i < counting.size(); ++i) {
        counting[i] = uint8_t(i * 7 + i / 251);
    }
    WorkingCopy copy;
    copy[0] = {dir.Write("a.bin", counting), 0, int32_t(counting.size())};
    copy[1] = {dir.Write("b.bin", 200'000, 0x22), 700'003, 450'000};
    copy[2] = {dir.Write("c.bin", 5, 0x33), 1'150'003 + 262'145, 5};
    Bytes expected = counting;
    const Bytes rest = Runs({{0xFF, 400'002}, {0x22, 200'000}, {0x00, 250'000}, {0xFF, 262'145}, {0x33, 5}});
    expected.insert(expected.end(), rest.begin(), rest.end());
    for (const SlotCopy slotCopy : {SlotCopy::Kernel, SlotCopy::Buffer}) {
        SCOPED_TRACE(slotCopy == SlotCopy::Kernel ? "kernel" : "buffer");
        const CombineResult r = CombineBins(copy, dir.File("out"), {}, slotCopy);
        EXPECT_EQ(r.messages, std::vector<std::string>{"Combine over"});
        EXPECT_TRUE(TestFolder::Read(dir.File("out.bin")) == expected);
        EXPECT_EQ(TestFolder::ReadText(dir.File("out-Addr.txt")),
                  "{0x00000000, 0x000493E1}, //" + copy[0].path + "\r\n{0x000AAE63, 0x0006DDD0}, //" +
                      copy[1].path + "\r\n{0x00158C34, 0x00000005}, //" + copy[2].path + "\r\n");
    }
}

// Slots the kernel cannot copy into the bin (a /proc file, whose size reads 0, and a file on
// another file system) go through the buffer with their real bytes.
TEST(CombinedBin, SlotsTheKernelCannotCopyGoThroughTheBuffer) {
    TestFolder dir;
    const std::string proc = "/proc/version";
    const std::string other = "/dev/shm/korvix-combine-" + std::to_string(::getpid()) + ".bin";
    if (!fs::is_directory("/dev/shm") || !platform::WriteNewFile(other, std::string(70'000, '\x44'))) {
        GTEST_SKIP() << "no /dev/shm";
    }
    const std::string procText = TestFolder::ReadText(proc);
    ASSERT_GE(procText.size(), 20u);
    WorkingCopy copy;
    copy[0] = {proc, 0, 20};
    copy[1] = {other, 30, 70'000};
    Bytes expected(procText.begin(), procText.begin() + 20);
    const Bytes rest = Runs({{0xFF, 10}, {0x44, 70'000}});
    expected.insert(expected.end(), rest.begin(), rest.end());
    const CombineResult r = CombineBins(copy, dir.File("out"));
    (void)platform::DeletePath(other);
    EXPECT_EQ(r.messages, std::vector<std::string>{"Combine over"});
    EXPECT_TRUE(TestFolder::Read(dir.File("out.bin")) == expected);
}

TEST(CombinedBin, OutputStartsAnewOverAnOlderLongerFileAndList) {
    TestFolder dir;
    const std::string bin = dir.Write("out.bin", 5000, 0x77);
    dir.Write("out-Addr.txt", 900, 'x');
    const WorkingCopy copy = MakeSlots(dir, {{0, 4, 4, 0x11}});
    // The confirmed name with and without ".bin" opens the same bin and names the same list.
    for (const std::string& name : {dir.File("out.bin"), dir.File("out")}) {
        const CombineResult r = CombineBins(copy, name);
        EXPECT_EQ(r.messages, std::vector<std::string>{"Combine over"});
        EXPECT_EQ(TestFolder::Read(bin), Runs({{0x11, 4}}));
        EXPECT_EQ(TestFolder::ReadText(dir.File("out-Addr.txt")),
                  "{0x00000000, 0x00000004}, //" + copy[0].path + "\r\n");
    }
}

TEST(CombinedBin, ReadOnlySlotFileIsCombined) {
    // A running program cannot be opened for writing, not even by root.
    TestFolder dir;
    WorkingCopy copy;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    copy[0] = {self, 0, int32_t(fs::file_size(self))};
    const CombineResult r = CombineBins(copy, dir.File("out"));
    EXPECT_EQ(r.messages, std::vector<std::string>{"Combine over"});
    EXPECT_EQ(TestFolder::Read(dir.File("out.bin")), TestFolder::Read(self));
}

TEST(CombinedBin, RefusedBeforeAnythingIsWritten) {
    TestFolder dir;
    WorkingCopy copy = MakeSlots(dir, {{0, 10, 10, 0x11}, {20, 5, 5, 0x22}});
    fs::create_directory(dir.File("sub"));
    fs::create_symlink(copy[1].path, dir.File("link.bin"));
    struct Case {
        const char* what;
        std::string name;
        std::string message;
    };
    const Case cases[] = {
        {"empty name", "", "Error file's name"},
        {"a folder", dir.File("sub/"), "Error file's name"},
        {"a slot's file", copy[0].path, "Can't open " + copy[0].path},
        {"a slot's file by a '..' path", dir.File("sub/../slot2.bin"),
         "Can't open " + dir.File("sub/../slot2.bin")},
        {"a slot's file through a link", dir.File("link.bin"), "Can't open " + dir.File("link.bin")},
        {"a slot's file named without .bin", dir.File("slot1"), "Can't open " + copy[0].path},
    };
    for (const Case& c : cases) {
        const CombineResult r = CombineBins(copy, c.name);
        EXPECT_EQ(r.messages, std::vector<std::string>{c.message}) << c.what;
        EXPECT_FALSE(r.memoEmptied) << c.what;
        EXPECT_EQ(TestFolder::Read(copy[0].path), Runs({{0x11, 10}})) << c.what;
        EXPECT_EQ(TestFolder::Read(copy[1].path), Runs({{0x22, 5}})) << c.what;
        EXPECT_FALSE(fs::exists(dir.File("slot1-Addr.txt"))) << c.what;
    }

    // Ending at 0x7FFFFFFF bytes is the most a bin may hold; one byte more is refused.
    copy[1].start = 0x7FFFFFFF - 4;
    EXPECT_EQ(CombinedSize(PlaceSlots(copy)), 0x7FFFFFFF + int64_t{1});
    const CombineResult r = CombineBins(copy, dir.File("big"));
    EXPECT_EQ(r.messages, std::vector<std::string>{"The combined bin would pass 2 GB."});
    EXPECT_FALSE(fs::exists(dir.File("big.bin")));
    copy[1].start = 0x7FFFFFFF - 5;
    EXPECT_EQ(CombinedSize(PlaceSlots(copy)), 0x7FFFFFFF);
}

TEST(CombinedBin, ASlotFileUnderTheListsNameIsRefusedBeforeAnythingIsWritten) {
    // The old list beside the output is removed when the combine starts: a slot file under that
    // name would be read back empty and its bytes combined as 0x00.
    TestFolder dir;
    WorkingCopy copy;
    copy[0] = {dir.Write("out-Addr.txt", 4, 0x11), 0, 4};
    const CombineResult r = CombineBins(copy, dir.File("out"));
    EXPECT_EQ(r.messages, std::vector<std::string>{"Can't open " + copy[0].path});
    EXPECT_FALSE(r.memoEmptied);
    EXPECT_EQ(TestFolder::Read(copy[0].path), Runs({{0x11, 4}}));
    EXPECT_FALSE(fs::exists(dir.File("out.bin")));
}

TEST(CombinedBin, ASlotThatCannotBeOpenedStopsTheCombineWithoutAList) {
    TestFolder dir;
    WorkingCopy copy = MakeSlots(dir, {{0, 3, 3, 0x11}, {5, 2, 2, 0x22}, {9, 1, 1, 0x33}});
    copy[1].path = dir.File("gone/slot2.bin");
    const CombineResult r = CombineBins(copy, dir.File("out"));
    EXPECT_EQ(r.messages, std::vector<std::string>{"Can't open " + copy[1].path});
    EXPECT_TRUE(r.memoEmptied);
    EXPECT_EQ(r.entries, std::vector<std::string>{"{0x00000000, 0x00000003}, //" + copy[0].path});
    EXPECT_EQ(TestFolder::Read(dir.File("out.bin")), Runs({{0x11, 3}}));
    EXPECT_FALSE(fs::exists(dir.File("out-Addr.txt")));
}

TEST(CombinedBin, AFailedWriteStopsTheCombineWithoutAList) {
    // A file-size limit makes a write fail part-way, as a full disk does; the gap alone passes it.
    TestFolder dir;
    const WorkingCopy copy = MakeSlots(dir, {{0, 10, 10, 0x11}, {5000, 10, 10, 0x22}});
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const CombineResult r = CombineBins(copy, dir.File("out"));
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(r.messages, std::vector<std::string>{"The file might not be accessibl."});
    EXPECT_FALSE(fs::exists(dir.File("out-Addr.txt")));
}

TEST(CombinedBin, ListThatCannotBeWrittenStillEndsInCombineOver) {
    TestFolder dir;
    const WorkingCopy copy = MakeSlots(dir, {{0, 2, 2, 0x11}});
    fs::create_directory(dir.File("out-Addr.txt"));  // a folder where the list belongs
    const CombineResult r = CombineBins(copy, dir.File("out"));
    EXPECT_EQ(r.messages, (std::vector<std::string>{"The file might not be accessibl.", "Combine over"}));
    EXPECT_EQ(TestFolder::Read(dir.File("out.bin")), Runs({{0x11, 2}}));
}

TEST(CombinedBin, WorkingCopyReadsEveryBox) {
    SlotTexts slots;
    slots[0] = {"/a", "0", "4096"};
    slots[1] = {"/b", "8192", "300"};
    const WorkingCopy copy = ReadWorkingCopy(slots);
    EXPECT_EQ(copy[1].path, "/b");
    EXPECT_EQ(copy[1].start, 8192);
    EXPECT_EQ(copy[1].length, 300);
    // A bad box behind the combined slots still ends the combine.
    slots[5].start = "";
    EXPECT_THROW(ReadWorkingCopy(slots), platform::EConvertError);
}

}  // namespace
}  // namespace korvix::combine
