// Test fixtures of the character mapping: OpenCC configurations whose dictionary cannot be read.
#pragma once

#include "platform/chinese/chinese.h"

#include <cstddef>
#include <string>

namespace platform::testing {

// Writes into `folder` a copy of the system's character dictionary of `mapping` cut to `keep` bytes
// and a configuration like the system's that loads it (with the system's phrase dictionary); gives
// the configuration's path, for SetChineseMappingConfig; empty when the system's dictionary is
// missing or not longer than `keep`.
std::string WriteDamagedMappingConfig(const std::string& folder, ChineseMapping mapping, size_t keep = 100);

}  // namespace platform::testing
