#include "platform/chinese/chinese.h"

#include "platform/text/text.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <opencc.h>
#include <string>

namespace platform {

namespace {

// What opencc_open returns on failure.
const opencc_t kNoConverter = reinterpret_cast<opencc_t>(intptr_t(-1));

// OpenCC's C functions catch only OpenCC's own exceptions: a dictionary that cannot be read makes
// the trie library underneath throw through them. Every exception is caught here and counts as a
// failure: a mapping that cannot be loaded, or a conversion that fails.
opencc_t Open(const char* config) {
    try {
        return opencc_open(config);
    } catch (...) {
        return kNoConverter;
    }
}

// One loaded converter per configuration and thread: loading reads the dictionaries, far too
// slow to repeat per character.
class Converter {
public:
    explicit Converter(const char* config) : od_(Open(config)) {}
    ~Converter() {
        if (od_ != kNoConverter) {
            opencc_close(od_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return od_ != kNoConverter; }
    // Converts one character given as UTF-8; false when OpenCC fails.
    bool Convert(const std::string& utf8, std::string& out) const {
        char* converted = nullptr;
        try {
            converted = opencc_convert_utf8(od_, utf8.data(), utf8.size());
        } catch (...) {
            return false;
        }
        if (converted == nullptr) {
            return false;
        }
        out.assign(converted);
        opencc_convert_utf8_free(converted);
        return true;
    }

private:
    opencc_t od_;
};

// The configuration of each mapping, and a count of its changes by which every thread sees that
// its loaded converter is out of date.
struct Configs {
    std::mutex mutex;
    std::string names[2] = {"t2s.json", "s2t.json"};
    std::atomic<unsigned> generation{0};
};

Configs& TheConfigs() {
    static Configs configs;
    return configs;
}

const Converter& ConverterFor(ChineseMapping mapping) {
    struct Loaded {
        unsigned generation = 0;
        std::unique_ptr<Converter> converter;
    };
    static thread_local Loaded loaded[2];
    Loaded& entry = loaded[int(mapping)];
    const unsigned generation = TheConfigs().generation.load(std::memory_order_acquire);
    if (!entry.converter || entry.generation != generation) {
        entry.converter.reset();  // closed before the new one opens
        entry.converter = std::make_unique<Converter>(ChineseMappingConfig(mapping).c_str());
        entry.generation = generation;
    }
    return *entry.converter;
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

bool InGb2312Set(std::u16string_view character) {
    const std::string code = Utf16ToCodePage(character, 936);
    if (code.size() != 2) {
        return false;
    }
    const auto lead = static_cast<unsigned char>(code[0]);
    const auto trail = static_cast<unsigned char>(code[1]);
    return lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
}

std::u16string MapEach(std::u16string_view text, const Converter& converter, bool keepGb2312) {
    std::u16string mapped;
    if (!converter.ok()) {
        return mapped;
    }
    std::string converted;
    for (size_t i = 0; i < text.size();) {
        const bool pair = IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]);
        const std::u16string_view character = text.substr(i, pair ? 2 : 1);
        i += character.size();
        // A lone surrogate is no character; OpenCC is given only whole ones.
        if ((!pair && (IsHighSurrogate(character[0]) || IsLowSurrogate(character[0]))) ||
            (keepGb2312 && InGb2312Set(character))) {
            mapped.append(character);
            continue;
        }
        if (!converter.Convert(Utf16ToUtf8(character), converted)) {
            return {};
        }
        mapped += Utf8ToUtf16(converted);
    }
    return mapped;
}

}  // namespace

std::u16string MapToSimplified(std::u16string_view text) {
    return MapEach(text, ConverterFor(ChineseMapping::ToSimplified), true);
}

std::u16string MapToTraditional(std::u16string_view text) {
    return MapEach(text, ConverterFor(ChineseMapping::ToTraditional), false);
}

bool ChineseMappingLoads(ChineseMapping mapping) { return ConverterFor(mapping).ok(); }

std::string ChineseMappingConfig(ChineseMapping mapping) {
    Configs& configs = TheConfigs();
    std::lock_guard<std::mutex> lock(configs.mutex);
    return configs.names[int(mapping)];
}

void SetChineseMappingConfig(ChineseMapping mapping, std::string config) {
    Configs& configs = TheConfigs();
    std::lock_guard<std::mutex> lock(configs.mutex);
    configs.names[int(mapping)] = std::move(config);
    configs.generation.fetch_add(1, std::memory_order_release);
}

}  // namespace platform
