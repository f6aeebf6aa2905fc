#include "korvix/boot/boot_window.h"

TForm2::TForm2(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Creat bootloader in spiflash"));
}
