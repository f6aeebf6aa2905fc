// "Convert" of the audio converter: the audio bin (raw samples, no header) and beside it, under the
// address list's name, the audio parameter block that states channels, sample size, rate and size.
#pragma once

#include "korvix/audio/audio_convert.h"
#include "korvix/audio/wav_file.h"
#include "korvix/picture/output_file.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvix::audio {

inline constexpr const char* kProposedWavName = "Wav-";
inline constexpr const char* kMsgOk = "OK";
inline constexpr const char* kMsgNoDataChunk = "No data chunk in the wav file!";

// Result codes of ConvertToAudioBin.
inline constexpr int kAudioBinWritten = 0;
inline constexpr int kAudioBinNoData = 1;        // the reading found no data chunk
inline constexpr int kAudioBinNotConverted = 2;  // ConvertWav refused, or the WAV file cannot be read
inline constexpr int kAudioBinNoName = 3;        // empty output name
inline constexpr int kAudioBinWriteFailed = 4;   // the bin or its parameter block could not be written
inline constexpr int kAudioBinCancelled = -1;    // output dialog cancelled (nothing shown)

// The settings of one Convert, read from the window once at its start.
struct AudioChoices {
    int channelChoice = kNoChannel;
    int sampleSizeChoice = k8Bits;
    int speedItemIndex = 0;
    std::string fileNameText;  // the text of the file-name box, line 1 of the block
};

// The six lines of the audio parameter block, each ended by CR LF (UTF-8; written in the ANSI code
// page). CR and LF in the file name become blanks, so the block keeps its six lines.
std::string AudioParameterBlock(std::string_view fileNameText, int channelChoice, int sampleSizeChoice,
                                uint32_t samplesPerSec, int divisor, uint64_t binDataSize);

// What the window provides to a Convert.
class AudioHost {
  public:
    virtual ~AudioHost() = default;
    virtual void ShowMessage(const std::string& text) = 0;
    // The save dialog with the proposed name and filter; nullopt when it was cancelled.
    virtual std::optional<std::string> AskOutputFile(const std::string& proposedName,
                                                     const std::string& filter) = 0;
    // Lets pending window messages run.
    virtual void ProcessMessages() = 0;
};

// The whole Convert: the bin data size (with its 8-bit warning), the samples, the output dialog,
// the bin (started anew) and its parameter block, then "OK". Any failure shows its message and
// ends the Convert: no parameter block after a failed bin, no "OK" after any failure.
// The file is read into `storage.file` and the samples go into `storage.bin`.
int ConvertToAudioBin(const WavReading& wav, const std::string& wavPath, const AudioChoices& choices,
                      picture::OutputFile& output, AudioHost& host, AudioStorage& storage,
                      std::chrono::nanoseconds pumpInterval = FramePump::kDefaultInterval);
// The same with storage of its own, given back when it returns.
int ConvertToAudioBin(const WavReading& wav, const std::string& wavPath, const AudioChoices& choices,
                      picture::OutputFile& output, AudioHost& host,
                      std::chrono::nanoseconds pumpInterval = FramePump::kDefaultInterval);

}  // namespace korvix::audio
