// For window tests: the one application object of a test program, made on first use and never
// destroyed (tearing Qt down in static destructors crashes at exit).
#pragma once

#include "platform/ui/ui.h"

#include <QEvent>
#include <QObject>

namespace platform::ui {

inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "Korvix";
    static char* argv[] = {name, nullptr};
    static Application* app = new Application(argc, argv);
    return *app;
}

// Counts the paint events a widget receives from the moment it is made.
class PaintCount : public QObject {
  public:
    explicit PaintCount(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int paints = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace platform::ui
