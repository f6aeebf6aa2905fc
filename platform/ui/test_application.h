// For window tests: the one application object of a test program, made on first use and never
// destroyed (tearing Qt down in static destructors crashes at exit).
#pragma once

#include "platform/ui/ui.h"

namespace platform::ui {

inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "Korvix";
    static char* argv[] = {name, nullptr};
    static Application* app = new Application(argc, argv);
    return *app;
}

}  // namespace platform::ui
