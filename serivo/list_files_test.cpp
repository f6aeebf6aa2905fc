/*
 * Tests list file reading and saving: kind detection by leading bytes, each loader on crafted
 * bytes, the line and tab limits, odd and damaged files through ReadListFile, the line cap, and
 * saving back to UTF-16LE byte for byte. Expected UTF-16 bytes come from Utf16File, built here
 * from the units. ListFileTest gives each process its own temporary folder, removed after each
 * test. The cap cases run each read through RunInChild, which reports the read's peak memory
 * growth.
 */
#include "serivo/list_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/files/files.h"
#include "platform/process/test_child.h"

namespace serivo {
namespace {

using Entries = std::vector<std::u16string>;
using Bytes = std::vector<uint8_t>;

Bytes B(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// UTF-16 bytes of `text` after the mark, in either byte order (computed here, not by the code).
Bytes Utf16File(std::u16string_view text, bool bigEndian) {
    // The mark comes first, then each unit, high byte first for big endian and low byte first
    // otherwise.
    Bytes bytes = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
    for (char16_t u : text) {
        const uint8_t hi = static_cast<uint8_t>(u >> 8);
        const uint8_t lo = static_cast<uint8_t>(u & 0xFF);
        bytes.push_back(bigEndian ? hi : lo);
        bytes.push_back(bigEndian ? lo : hi);
    }
    return bytes;
}

class ListFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps the folders of parallel test processes apart.
        dir_ = std::filesystem::temp_directory_path() / ("terminal_lists_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // Writes the bytes as given and returns the full path for ReadListFile.
    std::string Write(const std::string& name, const Bytes& bytes) const {
        std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
        return Path(name);
    }
    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path dir_;
};

TEST(ListFileKindTest, ByLeadingBytes) {
    struct Case {
        Bytes bytes;
        ListFileKind kind;
        const char* report;
    };
    // EF BB 00 lacks the third byte of the UTF-8 mark and is read as ANSI.
    const Case cases[] = {
        {{0xFE, 0xFF, 0x00, 0x41}, ListFileKind::Utf16Be, "Txt code is unicode big endian."},
        {{0xFF, 0xFE, 0x41, 0x00}, ListFileKind::Utf16Le, "Txt code is unicode."},
        {{0xEF, 0xBB, 0xBF, 0x41}, ListFileKind::Utf8, "Txt code is utf8."},
        {{0xEF, 0xBB, 0x00}, ListFileKind::Ansi, "Txt code is ansi."},
        {{0x41}, ListFileKind::Ansi, "Txt code is ansi."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DetectListFileKind(c.bytes), c.kind);
        EXPECT_STREQ(ListFileKindReport(DetectListFileKind(c.bytes)), c.report);
    }
}

TEST(ListFileReaderTest, Utf16BothByteOrders) {
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big endian" : "little endian");
        // A CR LF, an empty line, then B without a line end; controls other than tab are dropped.
        Bytes file = Utf16File(u"A\x01\r\n\r\nB", bigEndian);
        file.push_back(0x42);  // an odd last byte is ignored
        // Trace: 01 is dropped and the CR ends A, the LF is dropped, and the next CR ends an empty
        // line shown as a blank. B has no CR but is visible, so it is kept and selectFirst is set;
        // three fillers follow.
        LoadedList list = bigEndian ? LoadUtf16BeList(file) : LoadUtf16LeList(file);
        EXPECT_EQ(list.entries, (Entries{u"A", u" ", u"B", u" ", u" ", u" "}));
        EXPECT_TRUE(list.selectFirst);
    }
}

TEST(ListFileReaderTest, AnsiKeepsControlsAndConvertsTheCodePage) {
    // 01 02 CR LF, 03 LF, then a GBK line (0xD6D0 is the character for "middle") without a line end.
    LoadedList list = LoadAnsiList(B("01 02\r\n03\n\xD6\xD0\t9"), 936);
    // Only LF ends an ANSI line, so the CR stays in 01 02\r; the tab becomes eight blanks; the two
    // high bytes become one unit through code page 936.
    EXPECT_EQ(list.entries, (Entries{u"01 02\r", u"03", u"\u4E2D        9", u" ", u" ", u" "}));
    EXPECT_TRUE(list.selectFirst);
    // Bytes from 0x80 up are not visible: a last line of only those is dropped.
    list = LoadAnsiList(B("01\n\xD6\xD0"), 936);
    EXPECT_EQ(list.entries, (Entries{u"01", u" ", u" ", u" "}));
    EXPECT_FALSE(list.selectFirst);
}

TEST(ListFileReaderTest, LinesAreCutAt1024CharactersAndTabsFillOnlyToTheLimit) {
    // 1020 A characters and a tab fill to exactly 1024 with four blanks, and ZZZ falls past the
    // limit.
    std::u16string longLine(1020, u'A');
    longLine += u"\tZZZ";
    LoadedList list = LoadUtf16LeList(Utf16File(longLine + u"\r\n", false));
    EXPECT_EQ(list.entries[0], std::u16string(1020, u'A') + u"    ");
    std::string ansiLine(2000, 'B');
    list = LoadAnsiList(B(ansiLine + "\n"), 936);
    EXPECT_EQ(list.entries[0], std::u16string(1024, u'B'));
}

TEST(ListFileReaderTest, SurrogatePairsPassAsCodeUnits) {
    const std::u16string line = u"\"\U0001F600\" 01";
    // The loader neither pairs nor checks surrogates, so the units come through as written.
    LoadedList list = LoadUtf16BeList(Utf16File(line + u"\r\n", true));
    ASSERT_EQ(list.entries[0], line);
    // Saved again: the same units, little-endian, byte for byte.
    const Bytes expected = Utf16File(line + u"\r\n", false);
    EXPECT_EQ(EncodeListFile(BuildListText({list.entries[0]})), std::string(expected.begin(), expected.end()));
}

TEST(ListFileWriterTest, SavedBytes) {
    // 14 bytes: the mark, then A, CR, LF and B, CR, LF, two bytes each.
    EXPECT_EQ(EncodeListFile(BuildListText({u"A", u"B"})),
              std::string("\xFF\xFE\x41\x00\x0D\x00\x0A\x00\x42\x00\x0D\x00\x0A\x00", 14));
    // Control characters (the CR an ANSI file leaves in an entry) are not written.
    EXPECT_EQ(BuildListText({u"01 02\r", u"\t "}), u"01 02\r\n \r\n");
    // 0x1F goes and 0x7F stays; in the count only ! and 0 are above 32.
    EXPECT_EQ(StripControls(u"a\x1F\x7F" u"b"), u"a\x7F" u"b");
    EXPECT_EQ(CountVisible(std::u16string_view(u" !\x1F" u"0")), 2u);
}

TEST_F(ListFileTest, LoadsFixturesAndSavesThemBack) {
    struct Case {
        const char* name;
        Bytes bytes;
        Entries entries;
        bool selectFirst;
    };
    const Case cases[] = {
        {"le.txt", Utf16File(u"A\r\n\r\nB", false), {u"A", u" ", u"B", u" ", u" ", u" "}, true},
        {"be.txt", Utf16File(u"01 02\r\n\"\u4E2D\"\r\n", true), {u"01 02", u"\"\u4E2D\"", u" ", u" ", u" "}, false},
        {"ansi.txt", B("01 02\r\n03\n"), {u"01 02\r", u"03", u" ", u" ", u" "}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Round trip: the filler blanks are saved as lines of one blank, and the CR an ANSI entry
        // kept is stripped, so the saved bytes equal Utf16File of the stripped text.
        ListFileRead read = ReadListFile(Write(c.name, c.bytes), 936);
        ASSERT_EQ(read.outcome, ListFileRead::Outcome::Loaded);
        EXPECT_EQ(read.list.entries, c.entries);
        EXPECT_EQ(read.list.selectFirst, c.selectFirst);

        std::string message;
        const std::string saved = Path(std::string("saved_") + c.name);
        ASSERT_EQ(WriteListFile(saved, BuildListText(read.list.entries), message), kSaved);
        Bytes expected = Utf16File(BuildListText(c.entries), false);
        EXPECT_EQ(ReadAll(saved), std::string(expected.begin(), expected.end()));
    }
}

TEST_F(ListFileTest, OddAndDamagedFixtures) {
    struct Case {
        const char* name;
        Bytes bytes;
        ListFileKind kind;
        Entries entries;
        bool selectFirst;
    };
    const Entries blanks = {u" ", u" ", u" "};
    // Traces: in 0D 41 0D 00 the first pair is the unit 0x410D and the second a CR. D800 ends at
    // the CR, and DC00, with no CR after it, is kept as the last line. In the BE file of odd
    // length, 00 41 is A and the lone 00 is ignored. A CR inside ANSI text stays in the entry.
    const Case cases[] = {
        {"only the LE mark", {0xFF, 0xFE}, ListFileKind::Utf16Le, blanks, false},
        {"only the BE mark", {0xFE, 0xFF}, ListFileKind::Utf16Be, blanks, false},
        {"LE mark and an odd byte", {0xFF, 0xFE, 0x41}, ListFileKind::Utf16Le, blanks, false},
        {"BE odd byte count", {0xFE, 0xFF, 0x00, 0x41, 0x00}, ListFileKind::Utf16Be,
         {u"A", u" ", u" ", u" "}, true},
        {"a single byte", {0xFF}, ListFileKind::Ansi, blanks, false},
        {"half a UTF-8 mark", {0xEF, 0xBB}, ListFileKind::Ansi, blanks, false},
        // A unit whose low byte is 0x0D is a character, not a line end.
        {"LE unit 0x410D", {0xFF, 0xFE, 0x0D, 0x41, 0x0D, 0x00}, ListFileKind::Utf16Le,
         {u"\u410D", u" ", u" ", u" "}, false},
        {"lone surrogates", {0xFF, 0xFE, 0x00, 0xD8, 0x0D, 0x00, 0x00, 0xDC}, ListFileKind::Utf16Le,
         {u"\xD800", u"\xDC00", u" ", u" ", u" "}, true},
        {"UTF-16 CR without LF", Utf16File(u"A\rB\r", false), ListFileKind::Utf16Le,
         {u"A", u"B", u" ", u" ", u" "}, false},
        {"UTF-16 LF alone is dropped", Utf16File(u"A\nB", true), ListFileKind::Utf16Be,
         {u"AB", u" ", u" ", u" "}, true},
        {"UTF-16 NUL dropped", Utf16File(std::u16string(u"0\0" u"1\r\n", 5), false), ListFileKind::Utf16Le,
         {u"01", u" ", u" ", u" "}, false},
        {"ANSI CR without LF", B("01\r02"), ListFileKind::Ansi, {u"01\r02", u" ", u" ", u" "}, true},
        {"ANSI NUL kept", Bytes{'0', 0x00, '1', 0x0A}, ListFileKind::Ansi,
         {std::u16string(u"0\0" u"1", 3), u" ", u" ", u" "}, false},
        {"ANSI only line ends", B("\n\r\n"), ListFileKind::Ansi, {u" ", u" ", u" ", u" ", u" "}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file.
        ListFileRead read = ReadListFile(Write("odd.txt", c.bytes), 936);
        ASSERT_EQ(read.outcome, ListFileRead::Outcome::Loaded);
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_EQ(read.list.entries, c.entries);
        EXPECT_EQ(read.list.selectFirst, c.selectFirst);
    }
    // Lone surrogates are saved back unit for unit; a NUL is not written.
    EXPECT_EQ(EncodeListFile(BuildListText({u"\xD800", std::u16string(u"0\0" u"1", 3)})),
              std::string("\xFF\xFE\x00\xD8\x0D\x00\x0A\x00\x30\x00\x31\x00\x0D\x00\x0A\x00", 16));
}

TEST_F(ListFileTest, RefusesUtf8AndIgnoresEmptyOrMissingFiles) {
    // A UTF-8 file is refused whatever follows its mark; an empty file, a missing file and a
    // folder all give Nothing.
    ListFileRead read = ReadListFile(Write("u8.txt", B("\xEF\xBB\xBF" "01\r\n")), 936);
    EXPECT_EQ(read.outcome, ListFileRead::Outcome::Refused);
    EXPECT_EQ(read.message, "Don't support UTF8 code txt file");
    EXPECT_EQ(ReadListFile(Write("empty.txt", {}), 936).outcome, ListFileRead::Outcome::Nothing);
    EXPECT_EQ(ReadListFile(Path("missing.txt"), 936).outcome, ListFileRead::Outcome::Nothing);
    EXPECT_EQ(ReadListFile(dir_.string(), 936).outcome, ListFileRead::Outcome::Nothing);
}

TEST_F(ListFileTest, LineCountIsCappedAndAFileOfLineFeedsStaysSmall) {
    struct Case {
        const char* name;
        Bytes bytes;
        ListFileRead::Outcome outcome;
    };
    // kMaxListLines CRs make exactly that many lines, since no unit follows the last CR.
    const std::u16string crs(kMaxListLines, u'\r');
    // A loaded case has kMaxListLines entries plus three fillers. An x after the last line end
    // makes kMaxListLines + 1 lines and fails. 64 << 20 bytes equals kMaxListFileBytes, so the
    // size test passes and the line count refuses the file.
    const Case cases[] = {
        {"ansi at the cap", Bytes(kMaxListLines, 0x0A), ListFileRead::Outcome::Loaded},
        {"ansi one more", B(std::string(kMaxListLines, '\n') + "x"), ListFileRead::Outcome::Failed},
        {"utf-16le at the cap", Utf16File(crs, false), ListFileRead::Outcome::Loaded},
        {"utf-16be one more", Utf16File(crs + u"x", true), ListFileRead::Outcome::Failed},
        {"64 MB of line feeds", Bytes(64 << 20, 0x0A), ListFileRead::Outcome::Failed},
    };
    for (const Case& c : cases) {
        const std::string path = Write("cap.txt", c.bytes);
        const auto report = platform::testing::RunInChild([&](std::string& message) {
            const ListFileRead read = ReadListFile(path, 936);
            message = read.message;
            return read.outcome == c.outcome &&
                   (c.outcome == ListFileRead::Outcome::Failed || read.list.entries.size() == kMaxListLines + 3);
        });
        ASSERT_TRUE(report.ran) << c.name;
        EXPECT_TRUE(report.ok) << c.name;
        EXPECT_STREQ(report.text, c.outcome == ListFileRead::Outcome::Failed ? "Open fail!" : "") << c.name;
        // Peak growth, given in KB, must stay under 256 MB, four times the 64 MB file limit.
        EXPECT_LT(report.peakGrowthKb, 4 * 64 * 1024) << c.name;
    }
}

TEST_F(ListFileTest, SaveNamesAndFailures) {
    std::string message;
    const std::u16string text = BuildListText({u"A"});
    // The .txt test is case-sensitive, so list.TXT is saved as list.TXT.txt, and list gets .txt
    // added.
    EXPECT_EQ(WriteListFile(Path("list.TXT"), text, message), kSaved);
    EXPECT_TRUE(platform::IsRegularFile(Path("list.TXT.txt")));
    EXPECT_EQ(WriteListFile(Path("list"), text, message), kSaved);
    EXPECT_TRUE(platform::IsRegularFile(Path("list.txt")));
    // The ".txt" rule looks at the file name, not at the folders.
    std::filesystem::create_directories(Path("x.txt"));
    EXPECT_EQ(WriteListFile(Path("x.txt/plain"), text, message), kSaved);
    EXPECT_TRUE(platform::IsRegularFile(Path("x.txt/plain.txt")));

    EXPECT_EQ(WriteListFile("", text, message), kSaveEmptyName);
    EXPECT_EQ(message, "Error file's name");
    // The *.txt preset is cancelled before anything is written.
    EXPECT_EQ(WriteListFile(Path("*.txt"), text, message), kSaveCancelled);
    EXPECT_FALSE(platform::PathExists(Path("*.txt")));
    // A missing folder makes ReplaceFile fail.
    EXPECT_EQ(WriteListFile(Path("no/such/folder/l.txt"), text, message), kSaveNotCreated);
    EXPECT_EQ(message, "open Creat file error!\n");

    // Renaming over a folder fails: reported, and the folder is left as it was.
    EXPECT_EQ(WriteListFile(Path("x.txt"), text, message), kSaveNotCreated);
    EXPECT_TRUE(platform::IsDirectory(Path("x.txt")));
}

}  // namespace
}  // namespace serivo
