#include "korvix/font/font_window.h"

#include "platform/ui/ui.h"

TForm4::TForm4(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Creat Chinese Font Lib "));
    resize(1045, 596);
    platform::ui::CenterOnScreen(this);
}
