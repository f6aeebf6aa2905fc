#include "korvix/cursor/cursor_window.h"

#include "platform/ui/ui.h"

TForm3::TForm3(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Cursor tool"));
    resize(640, 480);
    platform::ui::CenterOnScreen(this);
}
