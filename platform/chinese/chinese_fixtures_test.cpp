/*
 * Builds a damaged OpenCC setup for tests. It reads the system's character dictionary from the
 * data folder and writes a copy cut to `keep` bytes into `folder`. Beside it goes a configuration
 * whose segmentation uses the system's phrase dictionary and whose single conversion step groups
 * that phrase dictionary with the cut character file.
 */
#include "platform/chinese/chinese_fixtures.h"

#include <fstream>
#include <iterator>
#include <vector>

#ifndef KORVIX_OPENCC_DATA
#error "KORVIX_OPENCC_DATA names the system's OpenCC data folder (korvix_use_chinese_fixtures)"
#endif

namespace platform::testing {

std::string WriteDamagedMappingConfig(const std::string& folder, ChineseMapping mapping, size_t keep) {
    const bool simplified = mapping == ChineseMapping::ToSimplified;
    const std::string data = KORVIX_OPENCC_DATA;
    const std::string phrases = data + (simplified ? "/TSPhrases.ocd2" : "/STPhrases.ocd2");
    const std::string name = simplified ? "TSCharacters.ocd2" : "STCharacters.ocd2";
    std::ifstream in(data + "/" + name, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A missing system dictionary reads as zero bytes, so it also ends here with an empty path.
    if (bytes.size() <= keep) {
        return {};
    }
    const std::string characters = folder + "/" + name;
    std::ofstream(characters, std::ios::binary).write(bytes.data(), std::streamsize(keep));
    const std::string config = folder + (simplified ? "/damaged-t2s.json" : "/damaged-s2t.json");
    std::ofstream(config)
        << R"({"name": "damaged", "segmentation": {"type": "mmseg", "dict": {"type": "ocd2", "file": ")"
        << phrases << R"("}}, "conversion_chain": [{"dict": {"type": "group", "dicts": [)"
        << R"({"type": "ocd2", "file": ")" << phrases << R"("}, {"type": "ocd2", "file": ")" << characters
        << R"("}]}}]})";
    return config;
}

}  // namespace platform::testing
