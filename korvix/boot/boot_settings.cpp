/*
 * Supplies the fixed combo box item lists with the code each item gives, turns a chosen index into
 * its code, and clamps boot parameters before a build. Each list is a function-local static that
 * is built on first call, so every caller shares one instance and may keep the returned reference.
 * ChoiceCode and the lists are meant to be used together, with the same list that filled the combo
 * box.
 */
#include "korvix/boot/boot_settings.h"

#include <algorithm>

namespace korvix::boot {

const ChoiceList& LcdInterfaceChoices() {
    // Codes run against list order: index 0 "16bit TFT" gives 2 and index 2 "24bit TFT" gives 0,
    // while no item gives 0.
    static const ChoiceList kChoices{{"16bit TFT", "18bit TFT", "24bit TFT"}, {2, 1, 0}, 0};
    return kChoices;
}

const ChoiceList& LcdRgbChoices() {
    static const ChoiceList kChoices{{"RGB", "RBG", "GRB", "GBR", "BRG", "BGR"}, {0, 1, 2, 3, 4, 5}, 0};
    return kChoices;
}

const ChoiceList& ColourChoices() {
    static const ChoiceList kChoices{{"8bpp", "16bpp", "24bpp"}, {0, 1, 2}, 1};
    return kChoices;
}

const ChoiceList& CanvasModeChoices() {
    // Item order and code order differ: index 3 "Block - 16bpp" gives 1, and no item gives the
    // none code 2.
    static const ChoiceList kChoices{
        {"Linear - 8bits", "Linear - 16bits", "Block - 8bpp", "Block - 16bpp", "Block - 24bpp"},
        {4, 5, 0, 1, 2},
        2};
    return kChoices;
}

const ChoiceList& SpiSpeedChoices() {
    static const ChoiceList kChoices{
        {"DIV 2", "DIV 4", "DIV 6", "DIV 8", "DIV 10", "DIV 12", "DIV 14", "DIV 16"}, {0, 1, 2, 3, 4, 5, 6, 7}, 1};
    return kChoices;
}

const ChoiceList& SpiInterfaceChoices() {
    static const ChoiceList kChoices{{"SPI0", "SPI1"}, {0, 1}, 0};
    return kChoices;
}

const ChoiceList& AddressModeChoices() {
    static const ChoiceList kChoices{{"24bits", "32bits"}, {0, 1}, 0};
    return kChoices;
}

const ChoiceList& ReadCommandChoices() {
    static const ChoiceList kChoices{
        {"03h - Normal Read", "0Bh - Faster Read", "1Bh - Faster Read", "3Bh", "BBh"}, {0, 4, 8, 2, 3}, 0};
    return kChoices;
}

const ChoiceList& PageSizeChoices() {
    static const ChoiceList kChoices{{"256", "512", "2048"}, {256, 512, 2048}, 256};
    return kChoices;
}

int32_t ChoiceCode(const ChoiceList& choices, int index) {
    // Negatives are excluded first, so the size_t cast never sees -1, the index of a combo with no
    // item picked.
    if (index < 0 || static_cast<size_t>(index) >= choices.codes.size()) {
        return choices.noneCode;
    }
    return choices.codes[static_cast<size_t>(index)];
}

void ClampBootParameters(BootParameters& p) {
    // Only an upper bound is applied, so an OD of 7 becomes 3.
    for (int32_t* od : {&p.cclkOd, &p.mclkOd, &p.sclkOd}) {
        *od = std::min(*od, int32_t{3});
    }
    // R is held in both directions: 0 or 1 becomes 2, and 40 becomes 31.
    for (int32_t* r : {&p.cclkR, &p.mclkR, &p.sclkR}) {
        *r = std::clamp(*r, int32_t{2}, int32_t{31});
    }
    p.pwmPrescaler = std::min(p.pwmPrescaler, int32_t{255});
    p.pwmPeriod = std::min(p.pwmPeriod, int32_t{65535});
    // This runs after the period clamp, so it compares against the clamped period: with period 50
    // and duty 70, duty becomes 50.
    p.pwmDuty = std::min(p.pwmDuty, p.pwmPeriod);
}

}  // namespace korvix::boot
