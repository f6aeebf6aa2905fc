// What the font library benchmark and its driver share: a "Make Bin" run as the font window makes
// it (the window's generator, progress bar and message pump), without its dialogs, timed alone.
#pragma once

#include "korvix/font/font_library.h"
#include "korvix/font/glyph_renderer.h"
#include "platform/ui/progress.h"
#include "platform/ui/test_application.h"

#include <QProgressBar>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace bench {

// Qt without a display, under the locale whose ANSI code page the GB2312 and GBK tables are read in.
inline void StartQt() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    platform::ui::TestApplication();
}

// The font window's side of a run: the position set on a shown progress bar and the throttled
// message pump, as the window does them; the save dialog answers with a fixed file.
class FontWindowHost : public korvix::font::FontHost {
  public:
    explicit FontWindowHost(std::string output) : output_(std::move(output)) {
        bar_.setRange(0, 100);
        bar_.show();
    }
    void SetProgress(int position) override { platform::ui::SetProgressPosition(&bar_, position); }
    void ProcessMessages() override { pump_.Run(); }
    void ShowMessage(const std::string& text) override { message_ = text; }
    void AddMemoLine(const std::string&) override {}
    std::optional<std::string> AskOutputFile(const std::string&, const std::string&) override { return output_; }
    std::string AskTextFile() override { return {}; }
    void RunningChanged(bool) override {}

    const std::string& LastMessage() const { return message_; }

  private:
    std::string output_;
    std::string message_;
    QProgressBar bar_;
    platform::ui::MessagePump pump_;
};

// One "Make Bin" of the table at a glyph of size x size pixels (the default face at 14/16 of the
// glyph's height) into `output`: its seconds, or a negative number when it was not written.
inline double TimedMakeBin(korvix::font::CodeTable table, int size, const std::string& output) {
    using namespace korvix::font;
    GlyphSettings settings;
    settings.fontWidth = settings.fontHeight = size;
    QFont font = DefaultGlyphFont();
    font.setPixelSize(size * 14 / 16);
    QtGlyphSource source(font, QPoint(2, 1));
    FontWindowHost host(output);
    FontGenerator generator(host);
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = generator.GenerateFontLibrary(table, false, settings, "", "", source);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return result == RunResult::Written ? took.count() : -1;
}

}  // namespace bench
