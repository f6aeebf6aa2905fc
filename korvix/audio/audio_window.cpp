#include "korvix/audio/audio_window.h"

#include "platform/ui/ui.h"

TForm7::TForm7(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("WAV Tool"));
    resize(640, 420);
    platform::ui::CenterOnScreen(this);
}
