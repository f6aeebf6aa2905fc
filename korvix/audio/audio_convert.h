// The audio bin's samples: the left, the right or both channels of a WAV file's data chunk, as 8-
// or 16-bit samples, keeping every N-th sample frame (plain decimation, no filtering).
#pragma once

#include "korvix/audio/wav_file.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace korvix::audio {

inline constexpr const char* kMsg8BitWarning = "8bits wav files,Please didn't select 16bits bin data";
inline constexpr const char* kMsgCantSupportBits = "Can't suport this bits";
inline constexpr const char* kMsgFormatNotSupported = "Don't support this format!";

// Result codes of the converters and ConvertWav.
inline constexpr int kConvertOk = 0;
inline constexpr int kConvertRefused = 1;

// The rate divisor of the speed box's item ("1:1" ... "1:16"); 1 when none is chosen.
int RateDivisor(int speedItemIndex);

// The byte count of the audio bin and whether the 8-bit warning is due (an 8-bit file with a
// sample size other than "8bits": the count is doubled).
struct BinDataSize {
    uint64_t size = 0;
    bool warn8Bit = false;
};
BinDataSize CalcBinDataSize(const WavReading& wav, int channelChoice, int sampleSizeChoice, int divisor);

// Lets pending window messages run during a conversion without slowing it: Tick() after each kept
// frame only counts; every few thousand ticks it looks at the clock and runs the pump when at
// least `interval` has passed since the pump last ran.
class FramePump {
  public:
    static constexpr std::chrono::milliseconds kDefaultInterval{5};

    explicit FramePump(std::function<void()> pump = {}, std::chrono::nanoseconds interval = kDefaultInterval);

    void Tick() {
        if (--countdown_ == 0) {
            Check();
        }
    }
    // As `count` calls of Tick().
    void Ticks(uint64_t count) {
        while (count >= static_cast<uint64_t>(countdown_)) {
            count -= static_cast<uint64_t>(countdown_);
            Check();
        }
        countdown_ -= static_cast<int>(count);
    }
    int Runs() const { return runs_; }

  private:
    static constexpr int kTicksPerClockRead = 4096;
    void Check();

    std::function<void()> pump_;
    std::chrono::nanoseconds interval_;
    std::chrono::steady_clock::time_point lastRun_;
    int countdown_ = kTicksPerClockRead;
    int runs_ = 0;
};

// The data chunk that the converters read: `file` is the whole WAV file.
struct SampleSource {
    std::span<const uint8_t> file;
    uint64_t dataStart = 0;
    uint64_t dataSize = 0;
    int channels = 1;  // 2: stereo frames; anything else: mono
};

// The sample converters: fill `bin` from the kept frames. kConvertRefused for a channel choice the
// input does not allow ("Two Channel" on mono, none on stereo). No byte is read outside the data
// chunk; bytes of the bin that no frame fills (a cut last frame, the second half when 8-bit
// samples fill a bin sized for 16) are left as they are: the caller passes a zeroed bin.
int Convert16To16(const SampleSource& in, int channelChoice, int divisor, std::span<uint8_t> bin,
                  FramePump& pump);
int Convert16To8(const SampleSource& in, int channelChoice, int divisor, std::span<uint8_t> bin,
                 FramePump& pump);
int Convert8To8(const SampleSource& in, int channelChoice, int divisor, std::span<uint8_t> bin,
                FramePump& pump);

struct ConvertResult {
    int code = kConvertOk;
    std::string message;  // shown by the window; empty for none
};

// The refusal of a channel and sample-size choice that the file does not allow ("Can't suport this
// bits", "Don't support this format!"), decided from the reading alone so that a Convert refuses it
// before it reads the file or makes the bin; kConvertOk with no message when the choice is allowed.
ConvertResult CheckConvertChoices(const WavReading& wav, int channelChoice, int sampleSizeChoice);

// Refuses a choice the file does not allow (CheckConvertChoices) before anything is read; then reads
// the WAV file again, into `file`, and fills `bin` (zeroed, S bytes) with the converter that the
// file's sample size and the sample-size choice select.
ConvertResult ConvertWav(const std::string& wavPath, const WavReading& wav, int channelChoice,
                         int sampleSizeChoice, int divisor, std::span<uint8_t> bin, FramePump& pump,
                         std::vector<uint8_t>& file);
// The same with storage of its own for the file, given back when it returns.
ConvertResult ConvertWav(const std::string& wavPath, const WavReading& wav, int channelChoice,
                         int sampleSizeChoice, int divisor, std::span<uint8_t> bin, FramePump& pump);

}  // namespace korvix::audio
