// Text layer: the run-time library's integer conversion and the code-page conversions.
// Strings inside the programs are UTF-8; files the module's tools write are in the ANSI code page.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// The run-time library's conversion error: "'%s' is not a valid integer value".
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};

// Optional leading blanks and sign, then decimal digits, or hexadecimal after "$", "0x" or "x";
// the whole rest must be digits; 32-bit signed range. Throws EConvertError otherwise.
int32_t StrToInt(std::string_view text);
// Same rule without throwing; false when the text is no valid integer.
bool TryStrToInt(std::string_view text, int32_t& value);
// "'<text>' is not a valid integer value"
std::string InvalidIntegerMessage(std::string_view text);

// 950 when the locale (first non-empty of LC_ALL, LC_CTYPE, LANG) is zh_TW, zh_HK or zh_MO, else 936.
int AnsiCodePage();
// 1028 for zh_TW, 3076 for zh_HK, 5124 for zh_MO, 2052 otherwise.
int SystemDefaultLcid();

// Conversions through iconv; characters the target cannot hold become "?". An invalid unit is the
// shortest one that cannot be converted and becomes one "?", and the next unit is read anew: in 936
// and 950 a lead byte without a trail byte, in UTF-16 a lone surrogate, in UTF-8 a lead byte with
// the continuation bytes that follow it, or a stray continuation byte. Supported code pages: 936
// (its user-defined areas and other private-use characters as code page 936 maps them), 950 (its
// user-defined areas, and the doubled box characters U+2550, U+255E, U+2561, U+256A written as
// F9F9, F9E9, F9EB, F9EA, as code page 950 does), 1200 (UTF-16LE), 1201 (UTF-16BE), 65001 (UTF-8).
std::string Utf8ToCodePage(std::string_view utf8, int codePage);
std::string CodePageToUtf8(std::string_view bytes, int codePage);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
std::string Utf16ToCodePage(std::u16string_view utf16, int codePage);
std::u16string CodePageToUtf16(std::string_view bytes, int codePage);

// UTF-8 text to the ANSI code page, and back.
inline std::string Utf8ToAnsi(std::string_view utf8) { return Utf8ToCodePage(utf8, AnsiCodePage()); }
inline std::string AnsiToUtf8(std::string_view ansi) { return CodePageToUtf8(ansi, AnsiCodePage()); }

// 0-15 for a hexadecimal digit of either case, -1 for anything else.
int HexDigitValue(char c);

// The lines of 8-bit text split at LF: every LF ends one, and a last line without one counts too.
// The list readers cap their files by it before they make an entry of every line.
size_t CountLfLines(std::string_view text);
// The line as the list readers keep it: every TAB as `tabBlanks` blanks, cut to `limit`
// characters (a TAB's blanks as far as they fit).
std::string ExpandTabs(std::string_view line, size_t tabBlanks, size_t limit);

// Upper-case hexadecimal with at least `digits` digits: HexUpper(0x25800, 8) is "00025800".
std::string HexUpper(uint64_t value, int digits);

}  // namespace platform
