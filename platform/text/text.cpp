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

// The bytes of the character a UTF-8 lead byte starts, as far as they follow it: a sequence cut
// short or broken by a byte that cannot continue it is a unit of its own, so the breaking byte is
// read anew; a stray continuation byte and a byte that never starts a character are one byte.
size_t Utf8UnitLength(const unsigned char* p, size_t left) {
    const unsigned char lead = p[0];
    size_t length = 1;
    unsigned char low = 0x80;  // the range of the second byte, narrower after E0, ED, F0 and F4
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    size_t n = 1;
    for (; n < length && n < left; ++n) {
        if (p[n] < (n == 1 ? low : 0x80) || p[n] > (n == 1 ? high : 0xBF)) {
            break;
        }
    }
    return n;
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The UTF-16 code unit at `p` in the byte order of code page 1200 or 1201.
char16_t Utf16UnitAt(int codePage, const char* p) {
    const auto b0 = static_cast<unsigned char>(p[0]);
    const auto b1 = static_cast<unsigned char>(p[1]);
    return char16_t(codePage == 1200 ? b0 | b1 << 8 : b0 << 8 | b1);
}

// Code pages 936 and 950 pair a lead byte 0x81-0xFE only with a trail byte 0x40-0xFE other than
// 0x7F (950 defines characters for the trails 0x40-0x7E and 0xA1-0xFE only, but its table takes
// 0x80-0xA0 behind a lead byte as one undefined code too).
bool IsTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// Length of the unit to skip when `from` cannot convert the bytes at `p`: the shortest unit that
// cannot be converted, so the character after it is read anew (a digit or a line feed is never
// lost). In UTF-16 a surrogate is a pair only with the other half behind it; in a double-byte code
// page a lead byte without a trail byte behind it is a unit of its own; 0x80 and 0xFF are single.
size_t UnitLength(int from, const char* p, size_t left) {
    size_t n = 1;
    if (from == 65001) {
        n = Utf8UnitLength(reinterpret_cast<const unsigned char*>(p), left);
    } else if (from == 1200 || from == 1201) {
        n = 2;
        if (left >= 4 && IsHighSurrogate(Utf16UnitAt(from, p)) && IsLowSurrogate(Utf16UnitAt(from, p + 2))) {
            n = 4;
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

// The one BMP character that a unit of `from` holds, 0 for none (a surrogate pair, a broken unit).
// The Unicode forms are read directly: the fallbacks run once per refused unit of a font library.
char16_t UnitCharacter(std::string_view unit, int from) {
    const auto byte = [unit](size_t i) { return char16_t(static_cast<unsigned char>(unit[i])); };
    if (from == 1200 || from == 1201) {
        const char16_t u = unit.size() == 2 ? Utf16UnitAt(from, unit.data()) : 0;
        return IsHighSurrogate(u) || IsLowSurrogate(u) ? 0 : u;
    }
    if (from == 65001) {
        // A unit of the length its lead byte asks is a whole character (UnitLength checked it).
        if (unit.size() == 2 && byte(0) >= 0xC2 && byte(0) <= 0xDF) {
            return char16_t((byte(0) & 0x1F) << 6 | (byte(1) & 0x3F));
        }
        if (unit.size() == 3 && byte(0) >= 0xE0 && byte(0) <= 0xEF) {
            return char16_t((byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F));
        }
        return 0;
    }
    const std::u16string character = FromBytes(Convert(unit, from, 1200));
    return character.size() == 1 ? character[0] : 0;
}

// One BMP character in code page `to`; the Unicode forms are written directly.
std::string CharacterIn(char16_t c, int to) {
    if (to == 1200) {
        return {char(c & 0xFF), char(c >> 8)};
    }
    if (to == 1201) {
        return {char(c >> 8), char(c & 0xFF)};
    }
    if (to == 65001 && c >= 0x800 && !IsHighSurrogate(c) && !IsLowSurrogate(c)) {
        return {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
    }
    return Convert(ToLittleEndianBytes(std::u16string_view(&c, 1)), 1200, to);
}

// What code page 936 makes of one unit that glibc's CP936 refuses (`from` or `to` is 936): the
// private-use characters of kCp936PrivateUse both ways, else GB18030's two-byte codes; empty where
// code page 936 has no such character. `question` is "?" in the target.
std::string Cp936Fallback(std::string_view unit, int from, int to, const std::string& question) {
    if (from == 936) {
        if (unit.size() == 2) {
            const char16_t c = Cp936PrivateUseOf(TwoByteCode(unit));
            if (c != 0) {
                return CharacterIn(c, to);
            }
        }
        std::string alt = Convert(unit, 54936, to);
        return alt == question ? std::string() : alt;
    }
    if (const uint16_t code = Cp936CodeOfPrivateUse(UnitCharacter(unit, from))) {
        return {char(code >> 8), char(code & 0xFF)};
    }
    std::string alt = Convert(unit, from, 54936);
    const bool held = alt.size() == 2 && Cp936PrivateUseOf(TwoByteCode(alt)) == 0;
    return held ? alt : std::string();
}

// The user-defined areas of code page 950 that glibc's CP950 lacks, in the order code page 950
// numbers them from U+E000 on, each lead byte with the 157 trails 0x40-0x7E and 0xA1-0xFE.
// (C6A1-C8FE, U+F6B1-U+F848, is in glibc's table.)
struct UserDefinedArea {
    uint8_t firstLead;
    uint8_t lastLead;
    char16_t firstCharacter;
};
constexpr int kCp950Trails = 157;
constexpr UserDefinedArea kCp950UserDefined[] = {
    {0xFA, 0xFE, 0xE000}, {0x8E, 0xA0, 0xE311}, {0x81, 0x8D, 0xEEB8}};

// Code page 950's user-defined character for a code of kCp950UserDefined, 0 for any other code.
char16_t Cp950UserDefinedOf(uint16_t code) {
    const int lead = code >> 8;
    const int trail = code & 0xFF;
    const int index = trail >= 0x40 && trail <= 0x7E   ? trail - 0x40
                      : trail >= 0xA1 && trail <= 0xFE ? trail - 0xA1 + 63
                                                       : -1;
    for (const UserDefinedArea& area : kCp950UserDefined) {
        if (index >= 0 && lead >= area.firstLead && lead <= area.lastLead) {
            return char16_t(area.firstCharacter + (lead - area.firstLead) * kCp950Trails + index);
        }
    }
    return 0;
}

// The code of kCp950UserDefined that code page 950 gives a character, 0 for none.
uint16_t Cp950CodeOfUserDefined(char16_t c) {
    for (const UserDefinedArea& area : kCp950UserDefined) {
        const int offset = int(c) - area.firstCharacter;
        if (offset >= 0 && offset < (area.lastLead - area.firstLead + 1) * kCp950Trails) {
            const int index = offset % kCp950Trails;
            const int trail = index < 63 ? 0x40 + index : 0xA1 + (index - 63);
            return uint16_t((area.firstLead + offset / kCp950Trails) << 8 | trail);
        }
    }
    return 0;
}

// What code page 950 makes of one unit that glibc's CP950 refuses (`from` or `to` is 950): the
// characters of its user-defined areas both ways; empty for any other unit.
std::string Cp950Fallback(std::string_view unit, int from, int to) {
    if (from == 950) {
        const char16_t c = unit.size() == 2 ? Cp950UserDefinedOf(TwoByteCode(unit)) : 0;
        return c != 0 ? CharacterIn(c, to) : std::string();
    }
    const uint16_t code = Cp950CodeOfUserDefined(UnitCharacter(unit, from));
    return code != 0 ? std::string{char(code >> 8), char(code & 0xFF)} : std::string();
}

// Code page 950 holds U+2550, U+255E, U+256A and U+2561 twice, at A2A4-A2A7 and at F9F9, F9E9,
// F9EA and F9EB, and writes them at the latter; glibc's CP950 writes the former. Rewrites them in
// the two-byte codes of a code page 950 text.
void MoveCp950DoubledBoxCharacters(std::string& text, size_t size) {
    static constexpr uint8_t kTrailOf[] = {0xF9, 0xE9, 0xEA, 0xEB};  // for A2A4-A2A7
    for (size_t i = 0; i + 1 < size; ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x81 || lead == 0xFF) {
            continue;
        }
        const auto trail = static_cast<unsigned char>(text[i + 1]);
        if (lead == 0xA2 && trail >= 0xA4 && trail <= 0xA7) {
            text[i] = char(0xF9);
            text[i + 1] = char(kTrailOf[trail - 0xA4]);
        }
        ++i;
    }
}

// What a unit that glibc refuses becomes: the character code page 936 or 950 gives it, else "?"
// (`question`, in the target).
std::string Replacement(std::string_view unit, int from, int to, const std::string& question) {
    std::string alt;
    if (from == 936 || to == 936) {
        alt = Cp936Fallback(unit, from, to, question);
    }
    if (alt.empty() && (from == 950 || to == 950)) {
        alt = Cp950Fallback(unit, from, to);
    }
    return alt.empty() ? question : alt;
}

// glibc's iconv works ahead through the rest of its input and does that work again at each unit it
// refuses, so after a first refused unit the rest goes to it in pieces of this size.
constexpr size_t kIconvPiece = 256;

// Converts `in` from one code page to another; what the target cannot hold becomes "?".
std::string Convert(std::string_view in, int from, int to) {
    if (from == 65001 && to == 65001) {
        // glibc's UTF-8 to UTF-8 lets forms past U+10FFFF through (F4 90 on, F5-F7, five and six
        // bytes); read through UTF-16 they are invalid units like any other.
        return Convert(Convert(in, 65001, 1200), 1200, 65001);
    }
    std::string out;
    iconv_t cd = Converter(from, to);
    if (cd == reinterpret_cast<iconv_t>(-1) || in.empty()) {
        return out;
    }
    const std::string question = to == 1200 ? std::string("?\0", 2) : to == 1201 ? std::string("\0?", 2) : "?";
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    const char* const end = in.data() + in.size();
    size_t used = 0;
    size_t piece = in.size();
    while (src < end) {
        const size_t rest = size_t(end - src);
        size_t srcLeft = rest < piece ? rest : piece;
        char* dst = out.data() + used;
        size_t dstLeft = out.size() - used;
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (r != static_cast<size_t>(-1)) {
            continue;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (errno == EINVAL && src + srcLeft < end) {
            continue;  // a unit cut at the end of the piece: the next piece starts with it
        }
        // EILSEQ, or EINVAL at the end of the input: one unit that cannot be converted.
        const size_t unit = UnitLength(from, src, size_t(end - src));
        const std::string replacement = Replacement(std::string_view(src, unit), from, to, question);
        if (out.size() - used < replacement.size()) {
            out.resize(out.size() * 2 + replacement.size());
        }
        out.replace(used, replacement.size(), replacement);
        used += replacement.size();
        src += unit;
        piece = kIconvPiece;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state.
    char* dst = out.data() + used;
    size_t dstLeft = out.size() - used;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    used = out.size() - dstLeft;
    if (to == 950) {
        MoveCp950DoubledBoxCharacters(out, used);
    }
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
