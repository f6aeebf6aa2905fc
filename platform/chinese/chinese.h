// Chinese layer: simplified and traditional character mapping on OpenCC, one character at a time,
// so that no phrase around a character changes how it maps.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class ChineseMapping { ToSimplified, ToTraditional };

// Each character mapped to its simplified form. Characters of the GB2312 set (those code page 936
// holds in its GB2312 area) are simplified forms already and stay themselves. Empty when the
// mapping cannot be loaded.
std::u16string MapToSimplified(std::u16string_view text);
// Each character mapped to its traditional form. Empty when the mapping cannot be loaded.
std::u16string MapToTraditional(std::u16string_view text);

// Whether the mapping's OpenCC configuration and dictionaries load on this system: false when any
// of them is missing or cannot be read.
bool ChineseMappingLoads(ChineseMapping mapping);
// The OpenCC configuration the mapping loads: "t2s.json" and "s2t.json" unless set, a name in
// OpenCC's data folder or a path. Its dictionaries are read from its own folder, else from the data
// folder; the working folder is never consulted. Setting it (tests do) makes every thread load the
// mapping anew.
std::string ChineseMappingConfig(ChineseMapping mapping);
void SetChineseMappingConfig(ChineseMapping mapping, std::string config);

}  // namespace platform
