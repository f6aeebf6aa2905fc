// "All Convert" of the GIF converter as a whole process, for the GIF benchmark's comparison with
// gifsicle: gif_driver GIF OUTPUT lists the GIF's folder as "Input Picture" does and converts
// every frame of every listed GIF into OUTPUT in R5G6B5, every tick at once. Exit code 0 after
// "Convert ok".
#include "korvix/gif/gif_converter.h"
#include "korvix/picture/fake_batch_host.h"

namespace {

class Host : public korvix::picture::testing::FakeBatchHost<korvix::gif::GifHost> {
public:
    korvix::gif::GifSettings Settings() override { return {}; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    Host host;
    host.outputAnswer = argv[2];
    korvix::gif::GifConverter converter(host);
    converter.InputGif(argv[1]);
    converter.AllConvert();
    while (host.timerActive) {
        converter.Tick();
    }
    return !host.messages.empty() && host.messages.back() == "Convert ok" ? 0 : 1;
}
