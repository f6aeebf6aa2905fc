// Glyphs per second of the font library runs with the real renderer and the window's message
// pump, beside a plain loop that draws and packs 20,902 CJK glyphs with one painter on one image.
// Each benchmark runs once per repetition: the first repetition draws every glyph for the first
// time (a user's run), the later ones find them in Qt's glyph cache.
#include "korvix/font/font_library.h"
#include "korvix/font/glyph_renderer.h"
#include "platform/ui/test_application.h"

#include <QImage>
#include <QPainter>
#include <QProgressBar>

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <vector>

namespace {

using namespace korvix::font;

void StartQt() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    platform::ui::TestApplication();
}

void BM_PlainLoop(benchmark::State& state) {
    StartQt();
    const QFont font = DefaultGlyphFont();
    QImage image(16, 16, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int ascent = QFontMetrics(font).ascent();
    std::vector<uint8_t> packed(20902 * 32);
    QString text(1, QChar(0x4E00));
    for (auto _ : state) {
        for (int i = 0; i < 20902; ++i) {
            text[0] = QChar(char16_t(0x4E00 + i));
            painter.fillRect(0, 0, 16, 16, Qt::white);
            painter.drawText(QPoint(2, 1 + ascent), text);
            uint8_t* out = packed.data() + i * 32;
            for (int y = 0; y < 16; ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int k = 0; k < 2; ++k) {
                    uint8_t byte = 0;
                    for (int l = 0; l < 8; ++l) {
                        byte = uint8_t(byte << 1 | (qRed(line[8 * k + l]) < 200));
                    }
                    *out++ = byte;
                }
            }
        }
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetItemsProcessed(state.iterations() * 20902);
}

void BM_Library(benchmark::State& state, CodeTable table, int size) {
    StartQt();
    GlyphSettings settings;
    settings.fontWidth = settings.fontHeight = size;
    QFont font = DefaultGlyphFont();
    font.setPixelSize(size * 14 / 16);
    QtGlyphSource source(font, QPoint(2, 1));
    QProgressBar bar;  // the window's progress bar, set after every glyph
    bool abort = false;
    RunControl control;
    control.progress = ProgressSink([](void* b, int p) { static_cast<QProgressBar*>(b)->setValue(p); }, &bar);
    control.pump = [] { platform::ui::ProcessMessages(); };
    control.abort = &abort;
    std::vector<uint8_t> library;
    for (auto _ : state) {
        BuildFontLibrary(table, false, UnicodeRange{}, settings, source, control, library);
        benchmark::DoNotOptimize(library.data());
    }
    state.SetItemsProcessed(state.iterations() * CodeCount(table, UnicodeRange{}));
}

void Once(benchmark::internal::Benchmark* b) {
    b->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PlainLoop)->Name("PlainLoop16")->Apply(Once);
BENCHMARK_CAPTURE(BM_Library, Gb2312_16, CodeTable::GB2312, 16)->Apply(Once);
BENCHMARK_CAPTURE(BM_Library, Gbk_24, CodeTable::GBK, 24)->Apply(Once);
BENCHMARK_CAPTURE(BM_Library, Gbk_16, CodeTable::GBK, 16)->Apply(Once);

}  // namespace

BENCHMARK_MAIN();
