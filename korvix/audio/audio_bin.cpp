#include "korvix/audio/audio_bin.h"

#include "platform/text/text.h"

#include <vector>

namespace korvix::audio {

std::string AudioParameterBlock(std::string_view fileNameText, int channelChoice, int sampleSizeChoice,
                                uint32_t samplesPerSec, int divisor, uint64_t binDataSize) {
    std::string block = "{    //" + picture::OneLine(fileNameText) + "\r\n";
    block +=
        channelChoice == kTwoChannel ? "2,   //Sound channel number\r\n" : "1,   //Sound channel number\r\n";
    block += sampleSizeChoice == k8Bits ? "8,   //8bits every sample\r\n" : "16,  //16bits every sample\r\n";
    block += std::to_string(samplesPerSec / static_cast<uint32_t>(divisor < 1 ? 1 : divisor));
    block += ",//Samples number per-second\r\n";
    block += std::to_string(binDataSize) + "//The bytes of Bin_File_Data_Size \r\n";
    block += "};\r\n";
    return block;
}

int ConvertToAudioBin(const WavReading& wav, const std::string& wavPath, const AudioChoices& choices,
                      picture::OutputFile& output, AudioHost& host, std::chrono::nanoseconds pumpInterval) {
    AudioStorage storage;
    return ConvertToAudioBin(wav, wavPath, choices, output, host, storage, pumpInterval);
}

int ConvertToAudioBin(const WavReading& wav, const std::string& wavPath, const AudioChoices& choices,
                      picture::OutputFile& output, AudioHost& host, AudioStorage& storage,
                      std::chrono::nanoseconds pumpInterval) {
    if (!wav.hasData) {
        host.ShowMessage(kMsgNoDataChunk);
        return kAudioBinNoData;
    }
    const int divisor = RateDivisor(choices.speedItemIndex);
    const BinDataSize size = CalcBinDataSize(wav, choices.channelChoice, choices.sampleSizeChoice, divisor);
    if (size.warn8Bit) {
        host.ShowMessage(kMsg8BitWarning);
    }
    // The bin is one block from offset 0; one that the write would refuse is not made at all, so a
    // file of over 2 GB of 8-bit samples does not cost twice its size in memory first.
    if (!picture::FitsAddressSpace(0, size.size)) {
        host.ShowMessage(picture::kMsgBinPasses4Gb);
        return kAudioBinWriteFailed;
    }
    // A choice the file does not allow is refused before the file is read again or the bin is made,
    // so a refused Convert holds no more storage than before it.
    const ConvertResult refusal = CheckConvertChoices(wav, choices.channelChoice, choices.sampleSizeChoice);
    if (refusal.code != kConvertOk) {
        host.ShowMessage(refusal.message);
        return kAudioBinNotConverted;
    }
    // Zeroed, so bytes that no sample fills (an 8-bit file converted to "16bits") are zeros.
    std::vector<uint8_t>& bin = storage.bin;
    PrepareStorage(bin, size.size);
    bin.assign(size.size, 0);
    FramePump pump([&host] { host.ProcessMessages(); }, pumpInterval);
    const ConvertResult converted = ConvertWav(wavPath, wav, choices.channelChoice, choices.sampleSizeChoice,
                                               divisor, bin, pump, storage.file);
    if (converted.code != kConvertOk) {
        host.ShowMessage(converted.message);
        return kAudioBinNotConverted;
    }

    const std::optional<std::string> name = host.AskOutputFile(kProposedWavName, picture::kOutputFilter);
    const picture::OutputResult chosen =
        output.ChooseOutputFile(name.has_value(), name.value_or(std::string()));
    if (!chosen.message.empty()) {
        host.ShowMessage(chosen.message);
    }
    if (chosen.code != picture::kOutputOk) {
        return chosen.code == picture::kOutputCancelled ? kAudioBinCancelled : kAudioBinNoName;
    }

    const picture::OutputResult written = output.AppendToOutputFile(bin);
    if (written.code != picture::kOutputOk) {
        host.ShowMessage(written.message);
        return kAudioBinWriteFailed;
    }
    const std::string block =
        AudioParameterBlock(choices.fileNameText, choices.channelChoice, choices.sampleSizeChoice,
                            wav.header.fmt.samplesPerSec, divisor, size.size);
    const picture::OutputResult listed = output.WriteAddressListBytes(platform::Utf8ToAnsi(block));
    if (listed.code != picture::kOutputOk) {
        host.ShowMessage(listed.message);
        return kAudioBinWriteFailed;
    }
    host.ShowMessage(kMsgOk);
    return kAudioBinWritten;
}

}  // namespace korvix::audio
