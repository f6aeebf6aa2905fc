#include "korvix/flashimage/number_text.h"

#include "platform/text/text.h"

namespace korvix::flashimage {

int HexDigitValue(char c) {
    int value = platform::HexDigitValue(c);
    return value < 0 ? 0 : value;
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
