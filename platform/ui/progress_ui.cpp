#include "platform/ui/progress.h"
#include "platform/ui/ui.h"

#include <QProgressBar>

namespace platform::ui {

void SetProgressPosition(QProgressBar* bar, int position) {
    if (bar->value() == position) {
        return;
    }
    if (!bar->updatesEnabled()) {
        bar->setValue(position);
        return;
    }
    // With updates blocked, setValue only stores the position; update() then asks for one paint of
    // the bar, which Qt merges with every other one asked for before the next pass.
    bar->setAttribute(Qt::WA_UpdatesDisabled, true);
    bar->setValue(position);
    bar->setAttribute(Qt::WA_UpdatesDisabled, false);
    bar->update();
}

void MessagePump::Run() {
    if (passes_ > 0 && std::chrono::steady_clock::now() - lastPass_ < interval_) {
        return;
    }
    ProcessMessages();
    ++passes_;
    lastPass_ = std::chrono::steady_clock::now();
}

}  // namespace platform::ui
