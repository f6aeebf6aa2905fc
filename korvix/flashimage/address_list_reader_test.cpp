/*
 * Tests the address-list reader on several fronts. It checks how raw bytes become kept lines and
 * what ReadAddressList returns for a good list and for empty, missing and non-regular files. It
 * also covers the byte and line caps, the memory a read costs, and the parsing of entries,
 * including lines that must throw. The cap and memory tests run the read in a child process, which
 * reports whether the result was the wanted one, a text and its peak memory growth.
 */
#include "korvix/flashimage/address_list_reader.h"

#include "korvix/flashimage/placement_fixture.h"
#include "platform/process/test_child.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace korvix::flashimage {
namespace {

using testing::TempFolder;

std::vector<std::string> Texts(const AddressListLines& lines) {
    std::vector<std::string> texts;
    for (size_t i = 0; i < lines.size(); ++i) {
        texts.push_back(lines[i]);
    }
    return texts;
}

TEST(AddressListReaderTest, SplitsKeptLines) {
    // CR LF, LF CR LF (GIF frames), a blank line, TAB, bytes outside 0x20..0x7F, no final LF.
    const std::string bytes = "//0\r\n{1, 2, 0x0, 0x4},//a\n\r\n\r\n\t{x}\x01\xC4\xE3\x7F\nlast";
    EXPECT_EQ(Texts(SplitAddressListLines(bytes)),
              (std::vector<std::string>{"//0", "{1, 2, 0x0, 0x4},//a", "    {x}\x7F", "last"}));
    EXPECT_TRUE(SplitAddressListLines("\r\n\n\r").empty());
    // A line keeps at most 1024 characters, a TAB's spaces as far as they fit.
    const auto cut = SplitAddressListLines(std::string(1022, 'a') + "\tbcd\nnext");
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0], std::string(1022, 'a') + "  ");
    EXPECT_EQ(cut[1], "next");
}

TEST(AddressListReaderTest, ReadResults) {
    TempFolder dir;
    dir.Write("a-Addr.txt", "{1,2,3,4}\r\n");
    dir.Write("empty-Addr.txt", "");
    // A folder and a FIFO named like lists must read as 1 with no message, just like a missing
    // file.
    ASSERT_EQ(::mkdir((dir.Path() + "dir-Addr.txt").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir.Path() + "fifo-Addr.txt").c_str(), 0644), 0);
    // Filled beforehand, so each call shows that it resets `lines`.
    AddressListLines lines = SplitAddressListLines("stale");
    MessageList messages;
    EXPECT_EQ(ReadAddressList(dir.Path() + "a-Addr.txt", lines, messages), 0);
    EXPECT_EQ(Texts(lines), std::vector<std::string>{"{1,2,3,4}"});
    for (const char* name : {"empty-Addr.txt", "missing-Addr.txt", "dir-Addr.txt", "fifo-Addr.txt"}) {
        EXPECT_EQ(ReadAddressList(dir.Path() + name, lines, messages), 1) << name;
        EXPECT_TRUE(lines.empty());
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(AddressListPathOf("/b/", "Picture-a.bin"), "/b/Picture-a-Addr.txt");
}

TEST(AddressListReaderTest, OversizedListIsAReadError) {
    TempFolder dir;
    const std::string path = dir.Path() + "big-Addr.txt";
    dir.Write("big-Addr.txt", "");
    // Grows the file to one byte past the byte cap without writing its content.
    ASSERT_EQ(::truncate(path.c_str(), kAddressListByteLimit + 1), 0);
    AddressListLines lines;
    MessageList messages;
    EXPECT_EQ(ReadAddressList(path, lines, messages), -1);
    EXPECT_EQ(messages, MessageList{"Open fail!"});
}

std::string Repeated(std::string_view piece, size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST(AddressListReaderTest, TooManyLinesIsAReadError) {
    TempFolder dir;
    struct Case {
        const char* name;
        std::string text;
        int result;
    };
    // The cap counts line feeds: limit - 1 blank lines plus one entry line reach it exactly and
    // pass, while one more fails. 32 << 20 lines of "a\n" make 64 MiB, well inside the byte cap
    // but past the line cap.
    const Case cases[] = {
        {"at the cap", std::string(kAddressListLineLimit - 1, '\n') + "{1,1,0x0,0x2},//x\n", 0},
        {"one more", std::string(kAddressListLineLimit, '\n') + "{1,1,0x0,0x2},//x\n", -1},
        {"32 M lines of \"a\"", Repeated("a\n", 32 << 20), -1},
    };
    for (const Case& c : cases) {
        dir.Write("l-Addr.txt", c.text);
        const auto report = platform::testing::RunInChild([&](std::string& message) {
            AddressListLines lines;
            MessageList messages;
            const int result = ReadAddressList(dir.Path() + "l-Addr.txt", lines, messages);
            // The child reports the first message or, if there is none, how many lines were kept.
            message = messages.empty() ? std::to_string(lines.size()) : messages[0];
            return result == c.result;
        });
        ASSERT_TRUE(report.ran) << c.name;
        EXPECT_TRUE(report.ok) << c.name;
        EXPECT_STREQ(report.text, c.result == 0 ? "1" : "Open fail!") << c.name;
        // 4 * 64 * 1024 KiB is 256 MiB of peak growth.
        EXPECT_LT(report.peakGrowthKb, 4 * 64 * 1024) << c.name;
    }
}

TEST(AddressListReaderTest, MemoryFollowsTheFileAtAnyLineLength) {
    // Lines of TABs, each TAB four spaces once read: the lines cost no more than about their file
    // (a string per line cost 8.8 times the file for lines of 256 TABs).
    struct Case {
        size_t tabs;
        size_t lines;
    };
    const Case cases[] = {
        {256, 64 * 1024},   // 16 MiB of lines at the 1024-character limit
        {300, 32 * 1024},   // cut at the limit
        {16, 256 * 1024},   // short lines
    };
    TempFolder dir;
    for (const Case& c : cases) {
        const std::string line = std::string(c.tabs, '\t') + "\n";
        dir.Write("t-Addr.txt", Repeated(line, c.lines));
        // Each TAB reads as four spaces up to the 1024 limit, so 300 TABs would give 1200 and are
        // cut to 1024.
        const std::string spaces(std::min(4 * c.tabs, kAddressLineLimit), ' ');
        const auto report = platform::testing::RunInChild([&](std::string&) {
            AddressListLines lines;
            MessageList messages;
            const int result = ReadAddressList(dir.Path() + "t-Addr.txt", lines, messages);
            return result == 0 && lines.size() == c.lines && lines[0] == spaces && lines[c.lines - 1] == spaces;
        });
        ASSERT_TRUE(report.ran) << c.tabs;
        EXPECT_TRUE(report.ok) << c.tabs;
        // A line of 256 TABs plus LF is 257 bytes, so 64 Ki lines make about 16 MiB; growth must
        // stay under four times the file's size.
        const long fileKb = long(line.size() * c.lines / 1024);
        EXPECT_LT(report.peakGrowthKb, 4 * fileKb) << c.tabs;
    }
}

TEST(AddressListReaderTest, ParsesEntries) {
    struct Case {
        const char* line;
        int count;
        int32_t width, height, offset, size;
        const char* comment;
    };
    // "x1F" reads as 0x1F = 31, and 0xffffffff gives -1 in the int32 fields.
    const Case kCases[] = {
        {"{480, 272, 0x00000000, 0x0003FC00},//C:\\pic\\a.bmp", 4, 480, 272, 0, 0x3FC00, ",//C:\\pic\\a.bmp"},
        {"{480,272,0x0,0x3FC00}", 4, 480, 272, 0, 0x3FC00, ""},
        {"{1,2,0x123456789,5}", 4, 1, 2, 0, 5, ""},        // an 11-character hexadecimal text gives 0
        {"{ 1 ;, 2 /, 3 -, 4 }}x", 4, 1, 2, 3, 4, "}x"},      // other characters are skipped
        {"{1,2,3,4,5,6}", 4, 1, 2, 3, 4, ""},              // scanning stops after the fourth number
        {"{1,2,3,4,", 4, 1, 2, 3, 4, ""},
        {"{x1F,0X10,0xffffffff,7},//}", 4, 31, 16, -1, 7, ",//}"},
        {"//0", 0, 0, 0, 0, 0, ""},
        {" {1,2,3,4}", 0, 0, 0, 0, 0, ""},                 // indented: no entry
        {"{1,2,3,4", 0, 0, 0, 0, 0, ""},                   // the fourth number is never ended
        {"{1,2,3}", 0, 0, 0, 0, 0, ""},
        // Two-number slot entries and hexadecimal letters in comments raise no error.
        {"{0x00000000, 0x00001000}, //C:\\dir\\Cafe,b.bin", 0, 0, 0, 0, 0, ""},
        {"{0x00002000, 0x0000012C}, //D:\\bad,1A,,", 0, 0, 0, 0, 0, ""},
        {"{}", 0, 0, 0, 0, 0, ""},
        {"{", 0, 0, 0, 0, 0, ""},
        {"", 0, 0, 0, 0, 0, ""},
    };
    for (const Case& c : kCases) {
        const AddressEntry e = ParseAddressEntry(c.line);
        EXPECT_EQ(e.count, c.count) << c.line;
        EXPECT_EQ(e.width, c.width) << c.line;
        EXPECT_EQ(e.height, c.height) << c.line;
        EXPECT_EQ(e.offset, c.offset) << c.line;
        EXPECT_EQ(e.size, c.size) << c.line;
        EXPECT_EQ(e.comment, c.comment) << c.line;
    }
    // Comments are kept whole, however long.
    const std::string longComment = ",//" + std::string(900, 'p');
    EXPECT_EQ(ParseAddressEntry("{1,2,3,4}" + longComment).comment, longComment);
}

TEST(AddressListReaderTest, MalformedNumbersOfAnEntryRaiseTheConversionError) {
    // Each line ends four texts, one of which ParseNumberText rejects: hex letters without a
    // prefix, an empty text, a zero before the "0x" prefix, or a value past the int32 maximum.
    for (const char* line : {"{480, 272, 0x0, 12AB}", "{1,,2,3}", "{1,2,3,}", "{A0,1,2,3}", "{1,2,00x12,3}",
                             "{2147483648,1,2,3}"}) {
        EXPECT_THROW(ParseAddressEntry(line), platform::EConvertError) << line;
    }
}

}  // namespace
}  // namespace korvix::flashimage
