#include "platform/text/text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

namespace platform {

namespace {

// The run-time library's rule: hexadecimal accepts up to 0xFFFFFFFF and wraps into the signed
// range ("$FFFFFFFF" is -1); decimal must fit the signed range.
bool ParseInteger(std::string_view text, int32_t& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= text.size()) {
        return false;
    }
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        int d = hex ? HexDigitValue(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0) {
            return false;
        }
        v = v * (hex ? 16 : 10) + uint64_t(d);
        if (v > (hex ? 0xFFFFFFFFull : 0x80000000ull)) {
            return false;
        }
    }
    if (hex) {
        uint32_t u = static_cast<uint32_t>(v);
        if (negative) {
            u = 0u - u;
        }
        value = static_cast<int32_t>(u);
        return true;
    }
    if (!negative && v > 0x7FFFFFFFull) {
        return false;
    }
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
    return true;
}

std::string LocaleName() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) {
            return v;
        }
    }
    return {};
}

bool LocaleIs(const std::string& locale, const char* prefix) {
    return locale.rfind(prefix, 0) == 0;
}

const char* IconvName(int codePage) {
    switch (codePage) {
        case 936:
            return "CP936";
        case 950:
            return "CP950";
        case 54936:
            return "GB18030";
        case 1200:
            return "UTF-16LE";
        case 1201:
            return "UTF-16BE";
        case 65001:
            return "UTF-8";
        default:
            return nullptr;
    }
}

// One cached iconv descriptor per (from, to) pair and thread; font libraries convert tens of
// thousands of characters, so opening a descriptor per call would dominate.
iconv_t Converter(int from, int to) {
    struct Closer {
        std::map<std::pair<int, int>, iconv_t> cds;
        ~Closer() {
            for (auto& [key, cd] : cds) {
                iconv_close(cd);
            }
        }
    };
    static thread_local Closer cache;
    auto key = std::make_pair(from, to);
    auto it = cache.cds.find(key);
    if (it != cache.cds.end()) {
        iconv(it->second, nullptr, nullptr, nullptr, nullptr);
        return it->second;
    }
    const char* f = IconvName(from);
    const char* t = IconvName(to);
    iconv_t cd = (f && t) ? iconv_open(t, f) : reinterpret_cast<iconv_t>(-1);
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        cache.cds.emplace(key, cd);
    }
    return cd;
}

size_t Utf8CharLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 4;
    }
    return 1;
}

// Code pages 936 and 950 pair a lead byte 0x81-0xFE only with a trail byte 0x40-0xFE other than
// 0x7F (950 defines characters for the trails 0x40-0x7E and 0xA1-0xFE only, but its table takes
// 0x80-0xA0 behind a lead byte as one undefined code too).
bool IsTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// Length of the unit to skip when `from` cannot convert the bytes at `p`. In a double-byte code
// page a lead byte without a trail byte behind it is a unit of its own, so the byte after it is
// read anew (a digit or a line feed is never lost); 0x80 and 0xFF are single bytes.
size_t UnitLength(int from, const char* p, size_t left) {
    size_t n = 1;
    if (from == 65001) {
        n = Utf8CharLength(static_cast<unsigned char>(*p));
    } else if (from == 1200 || from == 1201) {
        n = 2;
        if (left >= 4) {
            unsigned char hi = static_cast<unsigned char>(from == 1200 ? p[1] : p[0]);
            if (hi >= 0xD8 && hi <= 0xDB) {
                n = 4;
            }
        }
    } else {
        const unsigned char lead = static_cast<unsigned char>(*p);
        if (lead >= 0x81 && lead <= 0xFE && left >= 2 && IsTrailByte(static_cast<unsigned char>(p[1]))) {
            n = 2;
        }
    }
    return n < left ? n : left;
}

// Codes that code page 936 maps to private-use characters but glibc's GB18030 to the characters
// GB18030 gives them (the euro at A2E3, vertical forms, radicals, ideographs of later Unicode
// versions and outside the BMP). Every other code that glibc's CP936 refuses (the user-defined
// areas and the rest of the private-use layout) GB18030 maps as code page 936 does.
struct PrivateUseRun {
    uint16_t firstCode;
    uint16_t lastCode;
    char16_t firstCharacter;
};
constexpr PrivateUseRun kCp936PrivateUse[] = {
    {0xA2E3, 0xA2E3, 0xE76C}, {0xA6D9, 0xA6DF, 0xE78D}, {0xA6EC, 0xA6ED, 0xE794},
    {0xA6F3, 0xA6F3, 0xE796}, {0xA8BC, 0xA8BC, 0xE7C7}, {0xA8BF, 0xA8BF, 0xE7C8},
    {0xA989, 0xA995, 0xE7E7}, {0xFE50, 0xFE7E, 0xE815}, {0xFE80, 0xFEA0, 0xE844},
};

// Code page 936's private-use character for a code of kCp936PrivateUse, 0 for any other code.
char16_t Cp936PrivateUseOf(uint16_t code) {
    for (const PrivateUseRun& run : kCp936PrivateUse) {
        if (code >= run.firstCode && code <= run.lastCode) {
            return char16_t(run.firstCharacter + (code - run.firstCode));
        }
    }
    return 0;
}

// The code of kCp936PrivateUse that code page 936 gives a private-use character, 0 for none.
uint16_t Cp936CodeOfPrivateUse(char16_t c) {
    for (const PrivateUseRun& run : kCp936PrivateUse) {
        if (c >= run.firstCharacter && c <= run.firstCharacter + (run.lastCode - run.firstCode)) {
            return uint16_t(run.firstCode + (c - run.firstCharacter));
        }
    }
    return 0;
}

std::u16string FromBytes(const std::string& bytes) {
    std::u16string s(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < s.size(); ++i) {
        s[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return s;
}

std::string ToLittleEndianBytes(std::u16string_view s) {
    std::string bytes(s.size() * 2, '\0');
    for (size_t i = 0; i < s.size(); ++i) {
        bytes[2 * i] = static_cast<char>(s[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(s[i] >> 8);
    }
    return bytes;
}

std::string Convert(std::string_view in, int from, int to);

// A two-byte code with its lead byte high.
uint16_t TwoByteCode(std::string_view bytes) { return uint16_t(uint8_t(bytes[0]) << 8 | uint8_t(bytes[1])); }

// What code page 936 makes of one unit that glibc's CP936 refuses (`from` or `to` is 936): the
// private-use characters of kCp936PrivateUse both ways, else GB18030's two-byte codes; empty where
// code page 936 has no such character. `question` is "?" in the target.
std::string Cp936Fallback(std::string_view unit, int from, int to, const std::string& question) {
    if (from == 936) {
        if (unit.size() == 2) {
            const char16_t c = Cp936PrivateUseOf(TwoByteCode(unit));
            if (c != 0) {
                return Convert(ToLittleEndianBytes(std::u16string_view(&c, 1)), 1200, to);
            }
        }
        std::string alt = Convert(unit, 54936, to);
        return alt == question ? std::string() : alt;
    }
    const std::u16string character = FromBytes(Convert(unit, from, 1200));
    if (character.size() == 1) {
        if (const uint16_t code = Cp936CodeOfPrivateUse(character[0])) {
            return {char(code >> 8), char(code & 0xFF)};
        }
    }
    std::string alt = Convert(unit, from, 54936);
    const bool held = alt.size() == 2 && Cp936PrivateUseOf(TwoByteCode(alt)) == 0;
    return held ? alt : std::string();
}

// Converts `in` from one code page to another; what the target cannot hold becomes "?".
std::string Convert(std::string_view in, int from, int to) {
    std::string out;
    iconv_t cd = Converter(from, to);
    if (cd == reinterpret_cast<iconv_t>(-1) || in.empty()) {
        return out;
    }
    const std::string question = to == 1200 ? std::string("?\0", 2) : to == 1201 ? std::string("\0?", 2) : "?";
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t used = 0;
    while (srcLeft > 0) {
        char* dst = out.data() + used;
        size_t dstLeft = out.size() - used;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (r != static_cast<size_t>(-1)) {
            break;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL: one unit that cannot be converted.
        size_t unit = UnitLength(from, src, srcLeft);
        std::string replacement = question;
        if (from == 936 || to == 936) {
            std::string alt = Cp936Fallback(std::string_view(src, unit), from, to, question);
            if (!alt.empty()) {
                replacement = std::move(alt);
            }
        }
        if (out.size() - used < replacement.size()) {
            out.resize(out.size() * 2 + replacement.size());
        }
        out.replace(used, replacement.size(), replacement);
        used += replacement.size();
        src += unit;
        srcLeft -= unit;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state.
    char* dst = out.data() + used;
    size_t dstLeft = out.size() - used;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    used = out.size() - dstLeft;
    out.resize(used);
    return out;
}

}  // namespace

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string InvalidIntegerMessage(std::string_view text) {
    std::string message;
    message.reserve(text.size() + 32);
    message.append("'").append(text).append("' is not a valid integer value");
    return message;
}

bool TryStrToInt(std::string_view text, int32_t& value) { return ParseInteger(text, value); }

int32_t StrToInt(std::string_view text) {
    int32_t value = 0;
    if (!ParseInteger(text, value)) {
        throw EConvertError(InvalidIntegerMessage(text));
    }
    return value;
}

int AnsiCodePage() {
    std::string locale = LocaleName();
    if (LocaleIs(locale, "zh_TW") || LocaleIs(locale, "zh_HK") || LocaleIs(locale, "zh_MO")) {
        return 950;
    }
    return 936;
}

int SystemDefaultLcid() {
    std::string locale = LocaleName();
    if (LocaleIs(locale, "zh_TW")) {
        return 1028;
    }
    if (LocaleIs(locale, "zh_HK")) {
        return 3076;
    }
    if (LocaleIs(locale, "zh_MO")) {
        return 5124;
    }
    return 2052;
}

std::string Utf8ToCodePage(std::string_view utf8, int codePage) {
    if (codePage == 65001) {
        return Convert(utf8, 65001, 65001);
    }
    return Convert(utf8, 65001, codePage);
}

std::string CodePageToUtf8(std::string_view bytes, int codePage) { return Convert(bytes, codePage, 65001); }

std::u16string Utf8ToUtf16(std::string_view utf8) { return FromBytes(Convert(utf8, 65001, 1200)); }

std::string Utf16ToUtf8(std::u16string_view utf16) { return Convert(ToLittleEndianBytes(utf16), 1200, 65001); }

std::string Utf16ToCodePage(std::u16string_view utf16, int codePage) {
    return Convert(ToLittleEndianBytes(utf16), 1200, codePage);
}

std::u16string CodePageToUtf16(std::string_view bytes, int codePage) {
    return FromBytes(Convert(bytes, codePage, 1200));
}

size_t CountLfLines(std::string_view text) {
    const size_t ended = size_t(std::count(text.begin(), text.end(), '\n'));
    return ended + (text.empty() || text.back() == '\n' ? 0 : 1);
}

std::string ExpandTabs(std::string_view line, size_t tabBlanks, size_t limit) {
    std::string out;
    out.reserve(line.size() < limit ? line.size() : limit);
    for (char c : line) {
        if (out.size() >= limit) {
            break;
        }
        if (c == '\t') {
            const size_t room = limit - out.size();
            out.append(room < tabBlanks ? room : tabBlanks, ' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string HexUpper(uint64_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    char buf[16];
    int n = 0;
    do {
        buf[15 - n++] = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    std::string s(digits > n ? static_cast<size_t>(digits - n) : 0, '0');
    s.append(buf + 16 - n, static_cast<size_t>(n));
    return s;
}

}  // namespace platform
