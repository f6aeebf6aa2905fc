#include "korvix/flashimage/flash_window.h"

#include "platform/ui/ui.h"

TForm8::TForm8(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Dorvane Tool"));
    resize(1024, 640);
    // Opens maximised, not centred.
    setWindowState(Qt::WindowMaximized);
}
