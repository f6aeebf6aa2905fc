#include "platform/chinese/chinese.h"

#include "platform/text/text.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <opencc.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#ifndef KORVIX_OPENCC_DATA
#error "KORVIX_OPENCC_DATA names OpenCC's data folder (platform/chinese/CMakeLists.txt)"
#endif

namespace platform {

namespace {

// What opencc_open returns on failure.
const opencc_t kNoConverter = reinterpret_cast<opencc_t>(intptr_t(-1));

// OpenCC looks for a configuration, and for each dictionary it names, in the working folder first,
// so a file planted in the folder the program starts from would replace the system's data. Every
// name is therefore made absolute before OpenCC sees it: a configuration named alone is the data
// folder's, and a dictionary named by a relative path is found in the configuration's own folder,
// else in the data folder, as OpenCC would find it after the working folder.

bool Readable(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

// The index of the quote that ends the JSON string whose opening quote is at `start`; npos when
// the string does not end.
size_t StringEnd(std::string_view json, size_t start) {
    for (size_t i = start + 1; i < json.size(); ++i) {
        if (json[i] == '\\') {
            ++i;
        } else if (json[i] == '"') {
            return i;
        }
    }
    return std::string_view::npos;
}

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

// The configuration's text with the value of every "file" key that is a relative path made
// absolute. Empty when the text is empty, a string in it does not end, or a key or a dictionary
// path is written with escapes (no configuration needs them, and they could hide a "file" key).
std::string WithAbsoluteDictionaries(std::string_view json, const std::filesystem::path& folder) {
    std::string out;
    size_t i = 0;
    while (i < json.size()) {
        if (json[i] != '"') {
            out += json[i++];
            continue;
        }
        const size_t end = StringEnd(json, i);
        if (end == std::string_view::npos) {
            return {};
        }
        const std::string_view key = json.substr(i + 1, end - i - 1);
        out.append(json.substr(i, end + 1 - i));
        i = end + 1;
        const size_t colon = json.find_first_not_of(" \t\r\n", i);
        if (colon == std::string_view::npos || json[colon] != ':') {
            continue;  // a value, not a key
        }
        if (key.find('\\') != std::string_view::npos) {
            return {};
        }
        const size_t value = json.find_first_not_of(" \t\r\n", colon + 1);
        if (key != "file" || value == std::string_view::npos || json[value] != '"') {
            continue;  // a value that is no string is OpenCC's to refuse
        }
        const size_t valueEnd = StringEnd(json, value);
        if (valueEnd == std::string_view::npos) {
            return {};
        }
        const std::string_view name = json.substr(value + 1, valueEnd - value - 1);
        if (name.find('\\') != std::string_view::npos) {
            return {};
        }
        out.append(json.substr(i, value - i));
        std::filesystem::path path = name;
        if (path.is_relative()) {
            path = Readable(folder / name) ? folder / name : std::filesystem::path(KORVIX_OPENCC_DATA) / name;
        }
        AppendJsonString(out, path.string());
        i = valueEnd + 1;
    }
    return out;
}

// The configuration's text, its dictionaries named by absolute paths; empty when it cannot be read.
std::string ResolvedConfig(const std::string& config) {
    std::error_code error;
    const std::filesystem::path path = config.find('/') == std::string::npos
                                           ? std::filesystem::path(KORVIX_OPENCC_DATA) / config
                                           : std::filesystem::absolute(config, error);
    if (error) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return {};
    }
    const std::string json{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return WithAbsoluteDictionaries(json, path.parent_path());
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(size_t(written));
    }
    return true;
}

// OpenCC's C functions catch only OpenCC's own exceptions: a dictionary that cannot be read makes
// the trie library underneath throw through them. Every exception is caught here and counts as a
// failure: a mapping that cannot be loaded, or a conversion that fails. OpenCC reads the resolved
// configuration from an anonymous file in memory, opened by its absolute /proc path.
opencc_t Open(const std::string& config) {
    std::string json;
    try {
        json = ResolvedConfig(config);  // reading a folder throws
    } catch (...) {
        return kNoConverter;
    }
    if (json.empty()) {
        return kNoConverter;
    }
    const int fd = ::memfd_create("opencc-config", MFD_CLOEXEC);
    if (fd < 0) {
        return kNoConverter;
    }
    opencc_t od = kNoConverter;
    if (WriteAll(fd, json)) {
        try {
            od = opencc_open(("/proc/self/fd/" + std::to_string(fd)).c_str());
        } catch (...) {
            od = kNoConverter;
        }
    }
    ::close(fd);
    return od;
}

// One loaded converter per configuration and thread: loading reads the dictionaries, far too
// slow to repeat per character.
class Converter {
public:
    explicit Converter(const std::string& config) : od_(Open(config)) {}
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
        entry.converter = std::make_unique<Converter>(ChineseMappingConfig(mapping));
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
