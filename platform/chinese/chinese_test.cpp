#include "platform/chinese/chinese.h"

#include "platform/chinese/chinese_fixtures.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#ifndef KORVIX_OPENCC_DATA
#error "KORVIX_OPENCC_DATA names the system's OpenCC data folder (korvix_use_chinese_fixtures)"
#endif

namespace platform {
namespace {

TEST(Chinese, MapsOneCharacterAtATime) {
    struct Case {
        std::u16string in;
        std::u16string simplified;
        std::u16string traditional;
    };
    const Case kCases[] = {
        {u"", u"", u""},
        {u"\u83EF", u"\u534E", u"\u83EF"},  // 華 -> 华; 華 stays traditional
        {u"\u534E", u"\u534E", u"\u83EF"},  // 华 stays; -> 華
        {u"\u9F8D", u"\u9F99", u"\u9F8D"},  // 龍 -> 龙
        {u"A1", u"A1", u"A1"},
        {u"\U00020000", u"\U00020000", u"\U00020000"},  // a whole surrogate pair passes as one character
        {u"\xD800", u"\xD800", u"\xD800"},              // a lone surrogate is kept as it is
        {u"\u767C\u9F8D", u"\u53D1\u9F99", u"\u767C\u9F8D"},  // 發龍 -> 发龙
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(MapToSimplified(c.in), c.simplified);
        EXPECT_EQ(MapToTraditional(c.in), c.traditional);
    }
}

TEST(Chinese, Gb2312CharactersStaySimplified) {
    // Characters that GB2312 holds but the general mapping would replace: 乾 (C7AC), 後 (E1E1),
    // 於 (ECB6), 麽 (F7E1).
    for (std::u16string c : {u"\u4E7E", u"\u5F8C", u"\u65BC", u"\u9EBD"}) {
        EXPECT_EQ(MapToSimplified(c), c);
    }
}

TEST(Chinese, AMappingThatCannotLoadIsReportedAndMapsNothing) {
    EXPECT_TRUE(ChineseMappingLoads(ChineseMapping::ToSimplified));
    EXPECT_TRUE(ChineseMappingLoads(ChineseMapping::ToTraditional));
    EXPECT_EQ(ChineseMappingConfig(ChineseMapping::ToSimplified), "t2s.json");
    EXPECT_EQ(ChineseMappingConfig(ChineseMapping::ToTraditional), "s2t.json");

    // Set while this thread holds a loaded converter: it loads anew, and so does a fresh thread.
    SetChineseMappingConfig(ChineseMapping::ToSimplified, "/nonexistent/t2s.json");
    EXPECT_FALSE(ChineseMappingLoads(ChineseMapping::ToSimplified));
    EXPECT_EQ(MapToSimplified(u"\u83EF"), u"");
    EXPECT_EQ(MapToTraditional(u"\u534E"), u"\u83EF");  // the other mapping is untouched
    bool loadsElsewhere = true;
    std::thread([&] { loadsElsewhere = ChineseMappingLoads(ChineseMapping::ToSimplified); }).join();
    EXPECT_FALSE(loadsElsewhere);

    SetChineseMappingConfig(ChineseMapping::ToSimplified, "t2s.json");
    EXPECT_TRUE(ChineseMappingLoads(ChineseMapping::ToSimplified));
    EXPECT_EQ(MapToSimplified(u"\u83EF"), u"\u534E");
}

// A dictionary that cannot be read (cut in its header, its trie or its values) is a mapping that
// cannot be loaded: nothing throws, nothing maps, the other mapping is untouched, and the system's
// mapping loads again once it is set back.
TEST(Chinese, ADamagedDictionaryIsAMappingThatCannotLoad) {
    char pattern[] = "/tmp/chinese_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    struct Case {
        ChineseMapping mapping;
        const char* config;
        std::u16string in;
        std::u16string out;
    };
    const Case kCases[] = {
        {ChineseMapping::ToSimplified, "t2s.json", u"\u83EF", u"\u534E"},
        {ChineseMapping::ToTraditional, "s2t.json", u"\u534E", u"\u83EF"},
    };
    for (const Case& c : kCases) {
        const ChineseMapping other = c.mapping == ChineseMapping::ToSimplified ? ChineseMapping::ToTraditional
                                                                               : ChineseMapping::ToSimplified;
        for (const size_t keep : {size_t{8}, size_t{100}, size_t{40000}}) {
            SCOPED_TRACE(std::string(c.config) + " cut to " + std::to_string(keep));
            const std::string damaged = testing::WriteDamagedMappingConfig(folder, c.mapping, keep);
            ASSERT_FALSE(damaged.empty());
            SetChineseMappingConfig(c.mapping, damaged);
            bool loads = true;
            std::u16string mapped = u"x";
            EXPECT_NO_THROW(loads = ChineseMappingLoads(c.mapping));
            EXPECT_NO_THROW(mapped = c.mapping == ChineseMapping::ToSimplified ? MapToSimplified(c.in)
                                                                               : MapToTraditional(c.in));
            EXPECT_FALSE(loads);
            EXPECT_EQ(mapped, u"");
            EXPECT_TRUE(ChineseMappingLoads(other));
            SetChineseMappingConfig(c.mapping, c.config);
            EXPECT_TRUE(ChineseMappingLoads(c.mapping));
        }
    }
    std::filesystem::remove_all(folder);
}

// Configurations and dictionaries planted in the working folder are never read: a configuration
// named alone is the data folder's, and its dictionaries come from its own folder, else the data
// folder. The planted ones here are a cut TSCharacters.ocd2 and an s2t.json naming a dictionary
// that does not exist.
TEST(Chinese, TheWorkingFolderIsNeverConsulted) {
    char pattern[] = "/tmp/chinese_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    const std::string data = KORVIX_OPENCC_DATA;
    ASSERT_FALSE(testing::WriteDamagedMappingConfig(folder.string(), ChineseMapping::ToSimplified).empty());
    std::ofstream(folder / "s2t.json") << R"({"name": "planted", "segmentation": {"type": "mmseg", )"
                                       << R"("dict": {"type": "ocd2", "file": "bogus.ocd2"}}, "conversion_chain": []})";
    // Copies of the system's configurations in a folder of their own, one beside a cut dictionary.
    std::filesystem::create_directory(folder / "own");
    std::filesystem::copy_file(data + "/t2s.json", folder / "own/t2s.json");
    std::filesystem::copy_file(data + "/s2t.json", folder / "own/s2t.json");
    std::filesystem::copy_file(folder / "TSCharacters.ocd2", folder / "own/TSCharacters.ocd2");

    struct RestoreWorkingFolder {
        std::filesystem::path path = std::filesystem::current_path();
        ~RestoreWorkingFolder() { std::filesystem::current_path(path); }
    } restore;
    std::filesystem::current_path(folder);
    struct Case {
        ChineseMapping mapping;
        std::string config;
        bool loads;
    };
    const Case kCases[] = {
        {ChineseMapping::ToSimplified, "t2s.json", true},
        {ChineseMapping::ToTraditional, "s2t.json", true},
        {ChineseMapping::ToSimplified, "own/t2s.json", false},  // the cut dictionary beside it is read
        {ChineseMapping::ToTraditional, (folder / "own/s2t.json").string(), true},  // the data folder's
        {ChineseMapping::ToSimplified, (folder / "own").string(), false},  // a folder is no configuration
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.config);
        SetChineseMappingConfig(c.mapping, c.config);
        EXPECT_EQ(ChineseMappingLoads(c.mapping), c.loads);
        if (c.mapping == ChineseMapping::ToSimplified) {
            EXPECT_EQ(MapToSimplified(u"\u767C\u9F8D\u83EF"), c.loads ? u"\u53D1\u9F99\u534E" : u"");
        } else {
            EXPECT_EQ(MapToTraditional(u"\u53D1\u9F99\u534E"), c.loads ? u"\u767C\u9F8D\u83EF" : u"");
        }
    }
    SetChineseMappingConfig(ChineseMapping::ToSimplified, "t2s.json");
    SetChineseMappingConfig(ChineseMapping::ToTraditional, "s2t.json");
    std::filesystem::current_path(restore.path);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace platform
