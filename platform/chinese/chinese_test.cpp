#include "platform/chinese/chinese.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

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

}  // namespace
}  // namespace platform
