// "Make Bin" of the font window as the first run of a fresh process, for the font library
// benchmark's cold rows: font_library_driver TABLE SIZE OUTPUT, TABLE the code table's item index.
// Prints the run's seconds (Qt's start-up not counted); exit code 0 when the library was written.
#include "bench/font_run.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    bench::StartQt();
    const double seconds =
        bench::TimedMakeBin(korvix::font::CodeTableFromIndex(std::atoi(argv[1])), std::atoi(argv[2]), argv[3]);
    if (seconds < 0) {
        return 1;
    }
    std::printf("%.6f\n", seconds);
    return 0;
}
