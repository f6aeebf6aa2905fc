// "Input wav file" and then "Convert" of the audio converter as a whole process, for the audio
// benchmark's comparison with other programs: audio_driver WAV OUTPUT CHANNEL SAMPLESIZE SPEED,
// the last three as the boxes' item indexes. Exit code 0 when the bin and its block were written.
#include "korvix/audio/audio_bin.h"
#include "korvix/audio/wav_file.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace korvix::audio;

class Host : public AudioHost {
  public:
    explicit Host(std::string output) : output_(std::move(output)) {}
    void ShowMessage(const std::string&) override {}
    std::optional<std::string> AskOutputFile(const std::string&, const std::string&) override { return output_; }
    void ProcessMessages() override {}

  private:
    std::string output_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        return 2;
    }
    AudioStorage storage;
    WavReading reading;
    if (LoadWavFile(argv[1], reading, storage.file) != kLoadOk) {
        return 1;
    }
    Host host(argv[2]);
    korvix::picture::OutputFile output;
    const AudioChoices choices{std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), argv[1]};
    return ConvertToAudioBin(reading, argv[1], choices, output, host, storage) == kAudioBinWritten ? 0 : 1;
}
