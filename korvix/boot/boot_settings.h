// The window's choices and limits: combo box items with the codes they give, and the clamps
// applied to the settings before each build.
#pragma once

#include "korvix/boot/boot_script.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvix::boot {

// The items of one combo box in list order, the code each gives, and the code when no item is
// chosen (text typed without picking an item counts as none).
struct ChoiceList {
    std::vector<std::string> items;
    std::vector<int32_t> codes;
    int32_t noneCode = 0;
};

const ChoiceList& LcdInterfaceChoices();  // "16bit TFT" ...
const ChoiceList& LcdRgbChoices();        // "RGB" ...
const ChoiceList& ColourChoices();        // "8bpp" ...
const ChoiceList& CanvasModeChoices();    // "Linear - 8bits" ...
const ChoiceList& SpiSpeedChoices();      // "DIV 2" ...
const ChoiceList& SpiInterfaceChoices();  // "SPI0", "SPI1"
const ChoiceList& AddressModeChoices();   // "24bits", "32bits"
const ChoiceList& ReadCommandChoices();   // "03h - Normal Read" ...
const ChoiceList& PageSizeChoices();      // "256" ... (kept, used by nothing)

// The code of the item at `index`; no item (-1) or an index outside the list gives the none code.
int32_t ChoiceCode(const ChoiceList& choices, int index);

// OD at most 3, R from 2 to 31, PWM prescaler at most 255, period at most 65535 and duty at most
// the clamped period; nothing else is touched.
void ClampBootParameters(BootParameters& p);

}  // namespace korvix::boot
