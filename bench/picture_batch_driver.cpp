// "All Convert" of the picture batch as a whole process, for the picture batch benchmark's
// comparison with ffmpeg: picture_batch_driver PICTURE OUTPUT lists the picture's folder as "Input
// Picture" does and converts the list into OUTPUT in R5G6B5, every tick at once. Exit code 0 when
// every picture was converted.
#include "bench/headless_picture_host.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    bench::HeadlessHost host;
    host.output = argv[2];
    korvix::picture::PictureConverter converter(host, nullptr);
    converter.InputPicture(argv[1]);
    return bench::RunAllConvert(converter, host) ? 0 : 1;
}
