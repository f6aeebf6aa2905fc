#include "korvix/combine/combine_window.h"

#include "platform/ui/ui.h"

TForm5::TForm5(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("BinFile Combine"));
    resize(640, 420);
    platform::ui::CenterOnScreen(this);
}
