// Progress bars and the message pump of long runs that work on the user-interface thread (rows of
// a picture, frames of a GIF, glyphs of a font library).
#pragma once

#include <chrono>

class QProgressBar;

namespace platform::ui {

// Moves a progress bar to a position and leaves its painting to the next pass of window messages.
// QProgressBar::setValue repaints at once: a paint and flush of the window's backing store with a
// round trip to the display server, for every step, which costs far more than a row or a glyph.
// A position equal to the bar's own is not set again.
void SetProgressPosition(QProgressBar* bar, int position);

// The pump of a long run, called after each row, frame or glyph: it lets pending window messages
// run only once its interval has passed since its last pass ended, so that short steps do not each
// pay for a look at every queue and a paint. A pass that paints the progress bar costs about a
// millisecond under X, so 10 ms keep that below a tenth of the run and the window as responsive as
// the eye can tell. Its first call passes, and so does the first call of a run that begins more
// than the interval after the previous pass.
class MessagePump {
  public:
    static constexpr std::chrono::milliseconds kDefaultInterval{10};

    explicit MessagePump(std::chrono::nanoseconds interval = kDefaultInterval) : interval_(interval) {}

    void Run();
    // Passes made so far (window messages actually processed).
    int Passes() const { return passes_; }

  private:
    std::chrono::nanoseconds interval_;
    std::chrono::steady_clock::time_point lastPass_;
    int passes_ = 0;
};

}  // namespace platform::ui
