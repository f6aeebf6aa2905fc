#include "korvix/flashimage/number_text.h"

#include "platform/text/text.h"

namespace korvix::flashimage {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return 0;
}

int32_t ParseNumberText(std::string_view text) {
    if (text.size() >= 2 && (text[1] == 'X' || text[1] == 'x')) {
        // Longer texts than "0x" and eight digits are refused as 0 rather than cut.
        if (text.size() > 10) {
            return 0;
        }
        uint32_t value = 0;
        for (char c : text.substr(2)) {
            value = (value << 4) | static_cast<uint32_t>(HexDigitValue(c));
        }
        return static_cast<int32_t>(value);
    }
    return platform::StrToInt(text);
}

}  // namespace korvix::flashimage
