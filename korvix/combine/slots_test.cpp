/*
 * Checks the combiner's slot editing against real files in a temporary folder. TextToInt must
 * accept plain decimal 32-bit text only and report anything else with the run-time library's
 * message. PickSlotFile must record file sizes, chain starts, clear slots 2 and 3, and fail
 * without touching other boxes. RepackSlots must re-chain the filled slots behind a typed start,
 * or throw and leave every box as it was. Each test builds its own SlotTexts, so no state passes
 * between tests.
 */
#include "korvix/combine/slots.h"

#include "korvix/combine/test_folder.h"
#include "platform/text/text.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace korvix::combine {
namespace {

using testing::TestFolder;

// Builds a slot in the struct's field order (path, start, length) for the case tables.
SlotText Slot(std::string path, std::string start, std::string length) {
    return {std::move(path), std::move(start), std::move(length)};
}

// Uses EXPECT rather than ASSERT so that a wrong start and a wrong length are both reported.
void ExpectSlot(const SlotText& slot, const std::string& path, const std::string& start,
                const std::string& length) {
    EXPECT_EQ(slot.path, path);
    EXPECT_EQ(slot.start, start);
    EXPECT_EQ(slot.length, length);
}

TEST(CombineSlots, TextToIntReadsDecimalOnly) {
    struct Case {
        const char* text;
        bool valid;
        int32_t value;
    };
    // 2147483648 is one past the int32 maximum. The last three cases carry the $, 0x and x
    // prefixes that TextToInt refuses before the library sees the text.
    const Case cases[] = {
        {"0", true, 0},           {"8192", true, 8192}, {"-5", true, -5},  {"2147483647", true, 2147483647},
        {"2147483648", false, 0}, {"", false, 0},       {"12a", false, 0}, {"0x10", false, 0},
        {"$10", false, 0},        {"x10", false, 0},
    };
    for (const Case& c : cases) {
        if (c.valid) {
            EXPECT_EQ(TextToInt(c.text), c.value) << c.text;
            continue;
        }
        try {
            TextToInt(c.text);
            ADD_FAILURE() << "no error for '" << c.text << "'";
        } catch (const platform::EConvertError& error) {
            // The early prefix check and the library's own failure must both produce this same
            // message.
            EXPECT_EQ(std::string(error.what()),
                      std::string("'") + c.text + "' is not a valid integer value");
        }
    }
}

TEST(CombineSlots, PickingRecordsSizesAndPacksEachSlotBehindThePreviousOne) {
    TestFolder dir;
    SlotTexts slots;
    const std::string a = dir.Write("a.bin", 4096, 0x11);
    const std::string b = dir.Write("b.bin", 300, 0x22);

    // Slot 0 keeps its own start "0"; only later slots take their start from the slot before them.
    PickResult r = PickSlotFile(slots, 0, a);
    EXPECT_TRUE(r.enableNext);
    EXPECT_EQ(r.message, "");
    ExpectSlot(slots[0], a, "0", "4096");

    r = PickSlotFile(slots, 1, b);
    EXPECT_TRUE(r.enableNext);
    ExpectSlot(slots[1], b, "4096", "300");

    // A name typed for a file that does not exist creates it empty.
    const std::string created = dir.File("new.bin");
    r = PickSlotFile(slots, 2, created);
    EXPECT_TRUE(r.enableNext);
    // 4096 + 300 = 4396, the end of slot 2.
    ExpectSlot(slots[2], created, "4396", "0");
    EXPECT_TRUE(std::filesystem::is_regular_file(created));

    // A file of 4 GiB and more keeps its whole size, never the low 32 bits (which would read 10);
    // such a length is refused as a number when a combine reads it.
    const std::string huge = dir.Write("huge.bin", 0, 0);
    std::filesystem::resize_file(huge, (int64_t{1} << 32) + 10);
    r = PickSlotFile(slots, 3, huge);
    // The start is 4396 + 0, behind the empty new.bin; the length is 2^32 + 10 = 4294967306.
    ExpectSlot(slots[3], huge, "4396", "4294967306");
    EXPECT_THROW(TextToInt(slots[3].length), platform::EConvertError);

    // The last slot has no next button to enable.
    r = PickSlotFile(slots, 5, b);
    EXPECT_FALSE(r.enableNext);
    ExpectSlot(slots[5], b, "0", "300");  // slot 5 holds "0" + "0"
}

TEST(CombineSlots, PickingFileOneAgainEmptiesSlotsTwoAndThreeOnly) {
    TestFolder dir;
    const std::string a = dir.Write("a.bin", 10, 1);
    SlotTexts slots = {Slot("/old/1", "0", "5"),  Slot("/old/2", "5", "6"),  Slot("/old/3", "11", "7"),
                       Slot("/old/4", "18", "8"), Slot("/old/5", "26", "9"), Slot("/old/6", "35", "1")};
    // Only indices 1 and 2 are reset. Slots 4 to 6 keep starts that no longer follow slot 1's new
    // length of 10.
    const PickResult r = PickSlotFile(slots, 0, a);
    EXPECT_TRUE(r.enableNext);
    ExpectSlot(slots[0], a, "0", "10");
    ExpectSlot(slots[1], "", "0", "0");
    ExpectSlot(slots[2], "", "0", "0");
    ExpectSlot(slots[3], "/old/4", "18", "8");
    ExpectSlot(slots[4], "/old/5", "26", "9");
    ExpectSlot(slots[5], "/old/6", "35", "1");
}

TEST(CombineSlots, FailedPickChangesOnlyThePath) {
    TestFolder dir;
    const std::string good = dir.Write("good.bin", 10, 1);
    struct Case {
        const char* what;
        std::string path;
        std::string previousStart;
        const char* message;
    };
    // The first case fails in OpenSlotFile because the folder to create the file in is missing.
    // The other two open the file but fail when TextToInt reads slot 1's start: "" is no number,
    // and "0x10" is caught by the prefix check.
    const Case cases[] = {
        {"file in a missing folder", dir.File("none/x.bin"), "0", "The file might not be accessibl."},
        {"previous start emptied", good, "", "Fail to Open the file"},
        {"previous start not decimal", good, "0x10", "Fail to Open the file"},
    };
    for (const Case& c : cases) {
        // Slots 3 to 6 take SlotText defaults. Slot 2's "7" and "9" show that start and length are
        // left unwritten on failure.
        SlotTexts slots = {Slot("/p/1", c.previousStart, "100"), Slot("/p/2", "7", "9")};
        const PickResult r = PickSlotFile(slots, 1, c.path);
        EXPECT_FALSE(r.enableNext) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
        ExpectSlot(slots[1], c.path, "7", "9");
        ExpectSlot(slots[0], "/p/1", c.previousStart, "100");
    }
}

TEST(CombineSlots, PickingOpensTheFileForReadingOnly) {
    // A program that is running cannot be opened for writing, not even by root: this test's own
    // executable stands for a read-only slot file.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    SlotTexts slots;
    // OpenSlotFile asks only for ReadOnly, so the pick succeeds with an empty message and records
    // the file's true size.
    const PickResult r = PickSlotFile(slots, 0, self);
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(slots[0].length, std::to_string(std::filesystem::file_size(self)));
}

TEST(CombineSlots, RepackingMovesTheFilledSlotsBehindTheTypedOne) {
    struct Case {
        const char* what;
        int typedIn;
        SlotTexts before;
        SlotTexts after;
    };
    // In the first case b ends at 8192 + 300 = 8492, so c starts there and d starts at 8492 + 20 =
    // 8512. The empty fifth slot ends the loop, so f keeps its 9. In the last case 2147483000 +
    // 2000 = 2147485000 is formed in 64 bits and stored as text, though TextToInt would refuse it
    // later.
    const Case cases[] = {
        {"typing in slot 2 moves 3 and 4, never 2, and stops at the empty slot 5",
         1,
         {Slot("a", "0", "100"), Slot("b", "8192", "300"), Slot("c", "1", "20"), Slot("d", "2", "5"),
          Slot("", "0", "0"), Slot("f", "9", "9")},
         {Slot("a", "0", "100"), Slot("b", "8192", "300"), Slot("c", "8492", "20"), Slot("d", "8512", "5"),
          Slot("", "0", "0"), Slot("f", "9", "9")}},
        {"slot 1's box packs every slot behind 0",
         0,
         {Slot("a", "0", "100"), Slot("b", "500", "300"), Slot("", "7", "7")},
         {Slot("a", "0", "100"), Slot("b", "100", "300"), Slot("", "7", "7")}},
        {"an empty slot gets 0 and 0, and later slots stay",
         2,
         {Slot("a", "0", "100"), Slot("", "0", "0"), Slot("", "55", "66"), Slot("d", "3", "4")},
         {Slot("a", "0", "100"), Slot("", "0", "0"), Slot("", "0", "0"), Slot("d", "3", "4")}},
        {"the last filled slot moves nothing",
         4,
         {Slot("a", "0", "1"), Slot("b", "1", "1"), Slot("c", "2", "1"), Slot("d", "3", "1"),
          Slot("e", "77", "1"), Slot("", "0", "0")},
         {Slot("a", "0", "1"), Slot("b", "1", "1"), Slot("c", "2", "1"), Slot("d", "3", "1"),
          Slot("e", "77", "1"), Slot("", "0", "0")}},
        {"sums pass 2^31 - 1 without wrapping",
         1,
         {Slot("a", "0", "1"), Slot("b", "2147483000", "2000"), Slot("c", "0", "1")},
         {Slot("a", "0", "1"), Slot("b", "2147483000", "2000"), Slot("c", "2147485000", "1")}},
    };
    for (const Case& c : cases) {
        // Each case repacks a fresh copy, so one case's result never feeds the next.
        SlotTexts slots = c.before;
        RepackSlots(slots, c.typedIn);
        for (int i = 0; i < kSlotCount; ++i) {
            // Names the case and the 1-based slot in any failure reported by ExpectSlot.
            SCOPED_TRACE(std::string(c.what) + ", slot " + std::to_string(i + 1));
            ExpectSlot(slots[i], c.after[i].path, c.after[i].start, c.after[i].length);
        }
    }
}

TEST(CombineSlots, RepackingABoxWithoutANumberRaisesAndChangesNothing) {
    SlotTexts slots = {Slot("a", "0", "10"), Slot("b", "12x", "20"), Slot("c", "5", "30"),
                       Slot("d", "6", "1")};
    const SlotTexts before = slots;
    // Slot 1's start "12x" throws inside SlotEnd while only the local copy is being filled, so the
    // assignment back to slots never happens.
    EXPECT_THROW(RepackSlots(slots, 1), platform::EConvertError);
    for (int i = 0; i < kSlotCount; ++i) {
        ExpectSlot(slots[i], before[i].path, before[i].start, before[i].length);
    }
    // Typed in an empty slot, the box is not read at all.
    slots[1].path.clear();
    // The empty-path branch resets the slot before any box is read, so "12x" raises nothing.
    RepackSlots(slots, 1);
    ExpectSlot(slots[1], "", "0", "0");
}

}  // namespace
}  // namespace korvix::combine
