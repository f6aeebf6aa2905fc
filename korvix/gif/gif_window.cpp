#include "korvix/gif/gif_window.h"

#include "platform/ui/ui.h"

TForm6::TForm6(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("GIF Tool"));
    resize(1024, 640);
    // Opens maximised, not centred.
    setWindowState(Qt::WindowMaximized);
}
