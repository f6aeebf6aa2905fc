// Glyphs per second of the font window's "Make Bin" (its generator, shown progress bar and
// throttled message pump, the real renderer; the dialogs left out), beside a plain loop that draws
// and packs 20,902 CJK glyphs with one painter on one image. Each library case runs twice:
// "cold", the first run of a fresh process (bench/font_library_driver.cpp), which draws every glyph
// for the first time as a user's first run does, and "warm", in this process after an untimed run,
// which finds them in Qt's glyph cache. Both time the run alone, in the process that makes it, and
// "process_ms" of a cold row is its whole process with Qt's start-up. The plain loop is warm too.
// Rows run interleaved, three times.
#include "bench/bench_process.h"
#include "bench/font_run.h"
#include "platform/files/files.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace korvix::font;

const std::string kBinPath = (std::filesystem::temp_directory_path() / "korvix-font-bench.bin").string();

void DrawAndPack(QPainter& painter, const QImage& image, int ascent, QString& text, std::vector<uint8_t>& packed) {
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
}

void BM_PlainLoop(benchmark::State& state) {
    bench::StartQt();
    const QFont font = DefaultGlyphFont();
    QImage image(16, 16, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int ascent = QFontMetrics(font).ascent();
    std::vector<uint8_t> packed(20902 * 32);
    QString text(1, QChar(0x4E00));
    static bool warmed = false;
    if (!std::exchange(warmed, true)) {
        DrawAndPack(painter, image, ascent, text, packed);
    }
    for (auto _ : state) {
        DrawAndPack(painter, image, ascent, text, packed);
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetItemsProcessed(state.iterations() * 20902);
}

// In this process, after one untimed run of the case.
void BM_Warm(benchmark::State& state, CodeTable table, int size) {
    bench::StartQt();
    static std::set<std::pair<CodeTable, int>> warmed;
    if (warmed.insert({table, size}).second && bench::TimedMakeBin(table, size, kBinPath) < 0) {
        state.SkipWithError("the library was not written");
        return;
    }
    for (auto _ : state) {
        const double seconds = bench::TimedMakeBin(table, size, kBinPath);
        if (seconds < 0) {
            state.SkipWithError("the library was not written");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * CodeCount(table, UnicodeRange{}));
}

// The first run of a fresh process, as the driver times it.
void BM_Cold(benchmark::State& state, CodeTable table, int size) {
    const std::vector<std::string> args = {bench::BesideThisProgram("font_library_driver"),
                                           std::to_string(int(table)), std::to_string(size), kBinPath};
    double processSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::string printed;
        if (!bench::RunProgramReading(args, STDOUT_FILENO, printed)) {
            state.SkipWithError("the driver failed");
            return;
        }
        processSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(std::stod(printed));
    }
    state.SetItemsProcessed(state.iterations() * CodeCount(table, UnicodeRange{}));
    state.counters["process_ms"] = processSeconds * 1e3 / double(state.iterations());
}

void Once(benchmark::internal::Benchmark* b) { b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond); }

BENCHMARK(BM_PlainLoop)->Name("PlainLoop16")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Cold, Gb2312_16, CodeTable::GB2312, 16)->Apply(Once);
BENCHMARK_CAPTURE(BM_Warm, Gb2312_16, CodeTable::GB2312, 16)->Apply(Once);
BENCHMARK_CAPTURE(BM_Cold, Gbk_24, CodeTable::GBK, 24)->Apply(Once);
BENCHMARK_CAPTURE(BM_Warm, Gbk_24, CodeTable::GBK, 24)->Apply(Once);
BENCHMARK_CAPTURE(BM_Cold, Gbk_16, CodeTable::GBK, 16)->Apply(Once);
BENCHMARK_CAPTURE(BM_Warm, Gbk_16, CodeTable::GBK, 16)->Apply(Once);

}  // namespace

int main(int argc, char** argv) {
    const int code = bench::RunInterleaved(argc, argv, 3);
    (void)platform::DeletePath(kBinPath);
    return code;
}
