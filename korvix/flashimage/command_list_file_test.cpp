/*
 * Tests for reading and writing command list files. ParseCommandListText splits ANSI bytes into
 * UTF-8 entries, and CommandListFileText writes them back as ANSI with CR LF endings.
 * LoadCommandListFile and SaveCommandListFile wrap these two with file access, a line cap and a
 * replace-on-save. The tests run under a code-page-936 locale in a temporary directory unique to
 * the process, and they also cover the save-name and open-name rules.
 */
#include "korvix/flashimage/command_list_file.h"

#include "platform/files/files.h"
#include "platform/process/test_child.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace korvix::flashimage {
namespace {

using Entries = std::vector<std::string>;

class CommandListFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The ANSI conversions in both directions follow this locale, so the expected ANSI bytes
        // hold only under it.
        setenv("LC_ALL", "zh_CN.UTF-8", 1);  // code page 936
        // Naming the directory after the process id keeps parallel test processes apart. Removing
        // it first clears anything left by an earlier process with the same id.
        dir_ =
            std::filesystem::temp_directory_path() / ("command_list_file_test_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
    static std::string ReadBack(const std::string& path) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(platform::ReadWholeFile(path, bytes).ok());
        return std::string(bytes.begin(), bytes.end());
    }

    std::filesystem::path dir_;
};

TEST_F(CommandListFileTest, LoadSplitsAtLineFeeds) {
    struct Case {
        const char* name;
        std::string bytes;
        Entries expected;
    };
    const Case cases[] = {
        {"LF ends",
         "[INFO]\nPCVersion:10\n[USERCMD]\n80h:1\n",
         {" ", "[INFO]", "PCVersion:10", " ", "[USERCMD]", "80h:1"}},
        {"CR LF ends keep the CR, no section blanks",
         "[INFO]\r\nPCVersion:10\r\n[USERCMD]\r\n80h:1\r\n",
         {"[INFO]\r", "PCVersion:10\r", "[USERCMD]\r", "80h:1\r"}},
        {"last line without LF", "A\nB", {"A", " ", "B"}},
        {"last section line without LF gets one blank", "A\n[INFO]", {"A", " ", "[INFO]"}},
        {"two LF in a row", "A\n\nB\n", {"A", " ", "B"}},
        {"LF at the very start", "\nA\n", {" ", "A"}},
        {"empty file", "", {}},
        {"TAB in the middle", "a\tb\n", {"a        b"}},
        {"control bytes stay",
         "a\x01\x7F"
         "b\n",
         {"a\x01\x7F"
          "b"}},
        {"ANSI text becomes UTF-8", "82h:1//\xD6\xD0\n", {"82h:1//\xE4\xB8\xAD"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseCommandListText(c.bytes), c.expected) << c.name;
    }
}

TEST_F(CommandListFileTest, LoadCutsLinesAt1024CharactersAfterTabs) {
    // The first line keeps 1024 characters. The cut does not touch the next line.
    Entries entries = ParseCommandListText(std::string(2000, 'a') + "\nb\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], std::string(1024, 'a'));
    EXPECT_EQ(entries[1], "b");

    // A TAB that would cross the limit fills only up to it.
    entries = ParseCommandListText(std::string(1020, 'a') + "\tzz\n");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], std::string(1020, 'a') + "    ");
}

TEST_F(CommandListFileTest, SaveStripsControlsAndKeepsWholeCharacters) {
    // The CR and the TAB are stripped and the UTF-8 text is converted to ANSI. An empty entry
    // still gives a bare CR LF.
    const Entries entries = {"PCVersion:10\r", "82h:1\t,2//\xE4\xB8\xAD\xE6\x96\x87", " ", ""};
    EXPECT_EQ(CommandListFileText(entries), "PCVersion:10\r\n82h:1,2//\xD6\xD0\xCE\xC4\r\n \r\n\r\n");
    EXPECT_EQ(CommandListFileText({}), "");
}

TEST_F(CommandListFileTest, CrLfFileRoundTripsByteExact) {
    // Loading keeps the CR at the end of each of the 7 entries. Saving strips it and writes CR LF
    // again, which reproduces the file byte for byte.
    const std::string original =
        "[INFO]\r\nPCVersion:11 //\xB0\xE6\xB1\xBE\r\n \r\n\r\n[USERCMD]\r\n82h:1,2,3\r\nB8h:12/\r\n";
    const std::string path = PathOf("list.ini");
    ASSERT_TRUE(platform::WriteNewFile(path, original).ok());
    Entries entries;
    ASSERT_EQ(LoadCommandListFile(path, entries), kListFileOk);
    EXPECT_EQ(entries.size(), 7u);
    ASSERT_EQ(SaveCommandListFile(path, entries), kListFileOk);
    EXPECT_EQ(ReadBack(path), original);
}

TEST_F(CommandListFileTest, LfFileSavesWithCrLfAndItsBlanks) {
    const std::string path = PathOf("lf.ini");
    ASSERT_TRUE(platform::WriteNewFile(path, "[INFO]\nPCVersion:10\n[USERCMD]\n80h:1\n").ok());
    Entries entries;
    ASSERT_EQ(LoadCommandListFile(path, entries), kListFileOk);
    ASSERT_EQ(SaveCommandListFile(path, entries), kListFileOk);
    // The " " entries added before the section lines on load are saved as lines of their own, so
    // the file grows by two lines.
    EXPECT_EQ(ReadBack(path), " \r\n[INFO]\r\nPCVersion:10\r\n \r\n[USERCMD]\r\n80h:1\r\n");
}

TEST_F(CommandListFileTest, FailedLoadAndSaveKeepWhatWasThere) {
    Entries entries = {"kept"};
    // A missing file and a folder both fail, and the entries stay as they were.
    EXPECT_EQ(LoadCommandListFile(PathOf("missing.ini"), entries), kListFileFailed);
    EXPECT_EQ(LoadCommandListFile(dir_.string(), entries), kListFileFailed);  // a folder
    EXPECT_EQ(entries, Entries{"kept"});

    std::string reason;
    EXPECT_EQ(SaveCommandListFile(PathOf("no-such-folder/list.ini"), entries, &reason), kListFileFailed);
    EXPECT_FALSE(reason.empty());
    // A target that cannot be replaced stays as it was.
    std::filesystem::create_directories(dir_ / "taken.ini");
    EXPECT_EQ(SaveCommandListFile(PathOf("taken.ini"), entries), kListFileFailed);
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "taken.ini"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);  // no temporary left
}

TEST_F(CommandListFileTest, LineCountIsCappedAndAFileOfLineFeedsStaysSmall) {
    struct Case {
        std::string text;
        int result;
    };
    const Case cases[] = {
        {std::string(kMaxCommandListLines, '\n'), kListFileOk},
        {std::string(kMaxCommandListLines - 1, '\n') + "80h:1", kListFileOk},
        {std::string(kMaxCommandListLines, '\n') + "80h:1", kListFileFailed},
    };
    for (const Case& c : cases) {
        std::ofstream(PathOf("cap.ini"), std::ios::binary) << c.text;
        Entries entries = {"kept"};
        EXPECT_EQ(LoadCommandListFile(PathOf("cap.ini"), entries), c.result) << c.text.size();
        // A successful load yields at least one entry per line. A failed one leaves the single
        // "kept" entry.
        EXPECT_EQ(entries.size() >= kMaxCommandListLines, c.result == kListFileOk);
    }
    // 64 MB of line feeds, the largest file read: refused, within four times its size.
    std::ofstream(PathOf("feeds.ini"), std::ios::binary) << std::string(64 << 20, '\n');
    const auto report = platform::testing::RunInChild([&](std::string&) {
        Entries entries;
        return LoadCommandListFile(PathOf("feeds.ini"), entries) == kListFileFailed;
    });
    ASSERT_TRUE(report.ran);
    EXPECT_TRUE(report.ok);
    EXPECT_LT(report.peakGrowthKb, 4 * 64 * 1024);
}

TEST_F(CommandListFileTest, SaveNameRulesLookAtTheFileNameOnly) {
    struct Case {
        const char* name;
        SaveNameCheck check;
        const char* finalName;
    };
    const Case cases[] = {
        {"list", SaveNameCheck::kSave, "list.ini"},
        {"list.ini", SaveNameCheck::kSave, "list.ini"},
        {"list.ini.bak", SaveNameCheck::kSave, "list.ini.bak"},
        {"a.ini.txt", SaveNameCheck::kSave, "a.ini.txt"},
        {"x.INI", SaveNameCheck::kSave, "x.INI.ini"},
        {"/home/u/cfg.ini/list", SaveNameCheck::kSave, "/home/u/cfg.ini/list.ini"},
        {"/home/u/*.ini", SaveNameCheck::kNothing, ""},
        {"*.ini", SaveNameCheck::kNothing, ""},
        {"/tmp/*.ini/list", SaveNameCheck::kSave, "/tmp/*.ini/list.ini"},
        {"", SaveNameCheck::kErrorName, ""},
        {"/home/u/", SaveNameCheck::kErrorName, ""},
    };
    for (const Case& c : cases) {
        std::string finalName;
        EXPECT_EQ(CheckSaveName(c.name, finalName), c.check) << c.name;
        EXPECT_EQ(finalName, c.finalName) << c.name;
    }
    // A "*.ini" in the folder part does not count, but "*.ini" as the file name means nothing was
    // chosen.
    EXPECT_TRUE(IsListFileChosen("/x/list.ini"));
    EXPECT_TRUE(IsListFileChosen("/x/*.ini/list.ini"));
    EXPECT_FALSE(IsListFileChosen("/x/*.ini"));
    EXPECT_FALSE(IsListFileChosen(""));
}

}  // namespace
}  // namespace korvix::flashimage
