/*
 * Tests of the audio Convert: AudioParameterBlock's text, and ConvertToAudioBin's output, its
 * messages and its storage use. FakeHost stands in for the window and records every message, every
 * save dialog and every pump. The AudioBinTest fixture writes a WAV into a temporary folder, loads
 * it and converts it into one OutputFile. The bins and "-Addr.txt" blocks are checked on disk, and
 * the storage's pointers and capacities are checked across Converts. The last test hands the bin
 * to the flash image builder.
 */
#include "korvix/audio/audio_bin.h"

#include "korvix/audio/wav_fixtures.h"
#include "korvix/flashimage/bin_list.h"
#include "korvix/flashimage/bin_placement.h"
#include "korvix/flashimage/image_head.h"
#include "korvix/flashimage/make_bin.h"
#include "platform/files/files.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace korvix::audio;
using namespace korvix::audio::test;
using korvix::picture::OutputFile;
using korvix::picture::testing::BlockedList;
using korvix::picture::testing::LeftAsTheyWere;
using korvix::picture::testing::MakeBlockedLists;

TEST(AudioParameterBlock, SixLinesWithCrLf) {
    // Left channel counts as one channel, and 22050 / 4 = 5512 because the integer division drops
    // the half.
    EXPECT_EQ(AudioParameterBlock("/w/tone.wav", kLeftChannel, k8Bits, 22050, 4, 5000),
              "{    ///w/tone.wav\r\n"
              "1,   //Sound channel number\r\n"
              "8,   //8bits every sample\r\n"
              "5512,//Samples number per-second\r\n"
              "5000//The bytes of Bin_File_Data_Size \r\n"
              "};\r\n");
    // CR and LF each become one blank, so "a\r\nb" gives "a  b". A divisor of 1 keeps 44100, and a
    // size of 0 is still written.
    EXPECT_EQ(AudioParameterBlock("a\r\nb", kTwoChannel, k16Bits, 44100, 1, 0),
              "{    //a  b\r\n"
              "2,   //Sound channel number\r\n"
              "16,  //16bits every sample\r\n"
              "44100,//Samples number per-second\r\n"
              "0//The bytes of Bin_File_Data_Size \r\n"
              "};\r\n");
    // No channel choice and "??bits" count as one channel and 16 bits.
    const std::string block = AudioParameterBlock("", kNoChannel, kUnknownBits, 8000, 16, 7);
    // The block is built from two plain comparisons: kNoChannel is not kTwoChannel, so it gives 1,
    // and kUnknownBits is not k8Bits, so it gives 16. The rate is 8000 / 16 = 500.
    EXPECT_NE(block.find("\r\n1,   //Sound channel number\r\n16,  //16bits every sample\r\n500,//"),
              std::string::npos);
}

// Keeps messages in the order shown and each dialog request as "name|filter". It returns answer,
// where nullopt plays a cancelled dialog.
class FakeHost : public AudioHost {
  public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::optional<std::string> AskOutputFile(const std::string& proposedName,
                                             const std::string& filter) override {
        asked.push_back(proposedName + "|" + filter);
        return answer;
    }
    void ProcessMessages() override { ++pumped; }

    std::optional<std::string> answer;
    std::vector<std::string> messages;
    std::vector<std::string> asked;
    int pumped = 0;
};

// wavPath is set by Load and read by Convert, so each test loads before it converts.
class AudioBinTest : public ::testing::Test {
  protected:
    // Reads a WAV file written to the folder, as "Input wav file" does.
    WavReading Load(const std::string& name, const Bytes& file) {
        wavPath = dir.Write(name, file);
        WavReading r;
        EXPECT_EQ(LoadWavFile(wavPath, r), kLoadOk);
        return r;
    }
    int Convert(const WavReading& wav, int channel, int sampleSize, int speedItem,
                const std::string& fileName = "t") {
        // Uses the overload with storage of its own and the default pump interval.
        return ConvertToAudioBin(wav, wavPath, {channel, sampleSize, speedItem, fileName}, output, host);
    }

    TempDir dir;
    std::string wavPath;
    OutputFile output;
    FakeHost host;
};

TEST_F(AudioBinTest, TwoChannelSixteenBitsIsTheDataChunk) {
    const Bytes data = Pattern(40);
    const WavReading wav = Load("tone.wav", WavFile({.rate = 44100}, data));
    host.answer = dir.File("Wav-tone");
    // An older, longer bin and block are replaced, not written over.
    dir.Write("Wav-tone.bin", Bytes(100, 0xAA));
    dir.Write("Wav-tone-Addr.txt", Bytes(300, 'x'));

    // At 16 bits with both channels of a 16-bit stereo file, the bin is the data chunk byte for
    // byte, 40 bytes here, and the block states 40.
    EXPECT_EQ(Convert(wav, kTwoChannel, k16Bits, 0, "/music/tone.wav"), kAudioBinWritten);
    EXPECT_EQ(host.asked, std::vector<std::string>{"Wav-|*.bin"});
    EXPECT_EQ(host.messages, (std::vector<std::string>{"Start to convert, please wait...", "OK"}));
    EXPECT_EQ(TempDir::Read(dir.File("Wav-tone.bin")), data);
    EXPECT_EQ(TempDir::ReadText(dir.File("Wav-tone-Addr.txt")),
              "{    ///music/tone.wav\r\n2,   //Sound channel number\r\n16,  //16bits every sample\r\n"
              "44100,//Samples number per-second\r\n40//The bytes of Bin_File_Data_Size \r\n};\r\n");
}

TEST_F(AudioBinTest, EightBitFileToSixteenBitsWarnsAndZeroFills) {
    const WavReading wav = Load("m.wav", WavFile({.channels = 1, .rate = 8000, .bits = 8}, Pattern(5)));
    // The answer here ends in ".bin" while the one above did not, and both give "<name>.bin" and
    // "<name>-Addr.txt".
    host.answer = dir.File("Wav-m.bin");
    EXPECT_EQ(Convert(wav, kLeftChannel, k16Bits, 0), kAudioBinWritten);
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{kMsg8BitWarning, "Start to convert, please wait...", "OK"}));
    // Five 8-bit samples at 16 bits make a 10-byte bin. The samples fill the first five bytes, and
    // the zero-filled bin leaves the rest 0.
    EXPECT_EQ(TempDir::Read(dir.File("Wav-m.bin")), (Bytes{0, 1, 2, 3, 4, 0, 0, 0, 0, 0}));
    EXPECT_NE(TempDir::ReadText(dir.File("Wav-m-Addr.txt")).find("16,  //16bits every sample\r\n8000,//"),
              std::string::npos);
}

// A bin past what an address entry holds is refused before its storage is made or the dialog asks.
TEST_F(AudioBinTest, ABinThatWouldPass4GbIsRefusedBeforeItIsMade) {
    WavReading wav = Load("m.wav", WavFile({.channels = 1, .rate = 8000, .bits = 8}, Pattern(5)));
    // 2^31 + 1 bytes doubled by 16 bits is 2^32 + 2, which FitsAddressSpace refuses. The 8-bit
    // warning still comes first, because CalcBinDataSize runs before the check.
    wav.dataSize = (uint64_t{1} << 31) + 1;  // as a file of over 2 GB would give; 16 bits doubles it
    host.answer = dir.File("Wav-m.bin");
    AudioStorage storage;
    EXPECT_EQ(ConvertToAudioBin(wav, wavPath, {kLeftChannel, k16Bits, 0, "t"}, output, host, storage),
              kAudioBinWriteFailed);
    EXPECT_EQ(host.messages, (std::vector<std::string>{kMsg8BitWarning, "The bin would pass 4 GB."}));
    EXPECT_TRUE(host.asked.empty());
    // A capacity of zero shows that PrepareStorage and assign were never reached.
    EXPECT_EQ(storage.bin.capacity(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.File("Wav-m.bin")));
}

// The window keeps its storage between Converts: one refused for its choices reads nothing and makes
// no bin, so the file and the last bin stay where and as large as they were.
TEST_F(AudioBinTest, ARefusedChoiceKeepsTheStorageAsItWas) {
    struct Case {
        const char* what;
        Format format;
        int channel;
        int sampleSize;
        std::vector<std::string> messages;
    };
    // Each case is a choice that CheckConvertChoices refuses, with the messages shown before the
    // refusal.
    const Case cases[] = {
        {"8-bit mono, Two Channel, 16bits", {.channels = 1, .bits = 8}, kTwoChannel, k16Bits,
         {kMsg8BitWarning, kMsgFormatNotSupported}},
        {"16-bit stereo, no channel", {}, kNoChannel, k16Bits, {kMsgFormatNotSupported}},
        {"16-bit stereo, ??bits", {}, kLeftChannel, kUnknownBits, {kMsgCantSupportBits}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 8 MB of data: a bin made for the refused choice would take up to 16 MB.
        wavPath = dir.Write("large.wav", WavFile(c.format, Pattern(8u << 20)));
        AudioStorage storage;
        WavReading wav;
        ASSERT_EQ(LoadWavFile(wavPath, wav, storage.file), kLoadOk);
        host = FakeHost{};
        host.answer = dir.File("Wav-kept");
        // A valid Convert first fills both vectors, so the refused one has a file and a bin to
        // keep.
        ASSERT_EQ(ConvertToAudioBin(wav, wavPath, {kLeftChannel, k8Bits, 0, "t"}, output, host, storage),
                  kAudioBinWritten);
        // Pointers and capacities are taken now, so that any reallocation or shrink in the refused
        // Convert shows up as a change.
        const Bytes lastBin = storage.bin;
        const uint8_t* file = storage.file.data();
        const size_t fileCapacity = storage.file.capacity();
        const uint8_t* bin = storage.bin.data();
        const size_t binCapacity = storage.bin.capacity();

        host = FakeHost{};
        host.answer = dir.File("Wav-refused");
        // The refusal comes before PrepareStorage and ConvertWav, so neither vector is touched and
        // no dialog is asked.
        EXPECT_EQ(ConvertToAudioBin(wav, wavPath, {c.channel, c.sampleSize, 0, "t"}, output, host, storage),
                  kAudioBinNotConverted);
        EXPECT_EQ(host.messages, c.messages);
        EXPECT_TRUE(host.asked.empty());
        EXPECT_EQ(storage.file.data(), file);
        EXPECT_EQ(storage.file.capacity(), fileCapacity);
        EXPECT_EQ(storage.bin.data(), bin);
        EXPECT_EQ(storage.bin.capacity(), binCapacity);
        EXPECT_TRUE(storage.bin == lastBin);
        EXPECT_FALSE(std::filesystem::exists(dir.File("Wav-refused.bin")));
        EXPECT_FALSE(std::filesystem::exists(dir.File("Wav-refused-Addr.txt")));
    }
}

TEST_F(AudioBinTest, FailuresStopWithTheirMessageAndNoOk) {
    const Bytes stereo = WavFile({}, Pattern(16));
    struct Case {
        const char* name;
        Bytes file;
        int channel;
        int sampleSize;
        std::optional<std::string> answer;
        int code;
        std::vector<std::string> messages;
        // asked says whether the save dialog was reached. It is reached only after ConvertWav
        // succeeds, so a refusal leaves it false.
        bool asked;
    };
    // No such folder exists, so choosing the name succeeds and only the bin's write fails.
    const std::string missingFolder = dir.File("no/such/folder/Wav-x");
    const Case cases[] = {
        {"no data chunk",
         Concat({WavHead({}), Chunk("LIST", Bytes(4))}),
         kLeftChannel,
         k8Bits,
         dir.File("Wav-x"),
         kAudioBinNoData,
         {kMsgNoDataChunk},
         false},
        {"16-bit file, ??bits",
         stereo,
         kLeftChannel,
         kUnknownBits,
         dir.File("Wav-x"),
         kAudioBinNotConverted,
         {kMsgCantSupportBits},
         false},
        {"Two Channel on mono",
         WavFile({.channels = 1}, Pattern(16)),
         kTwoChannel,
         k8Bits,
         dir.File("Wav-x"),
         kAudioBinNotConverted,
         {kMsgFormatNotSupported},
         false},
        {"dialog cancelled", stereo, kLeftChannel, k8Bits, std::nullopt, kAudioBinCancelled, {}, true},
        {"empty name", stereo, kLeftChannel, k8Bits, "", kAudioBinNoName, {"Error file's name"}, true},
        {"bin cannot be written",
         stereo,
         kLeftChannel,
         k8Bits,
         missingFolder,
         kAudioBinWriteFailed,
         {"Start to convert, please wait...", "The file might not be accessibl."},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WavReading wav = Load("in.wav", c.file);
        host = FakeHost{};
        host.answer = c.answer;
        EXPECT_EQ(Convert(wav, c.channel, c.sampleSize, 0), c.code);
        EXPECT_EQ(host.messages, c.messages);
        EXPECT_EQ(host.asked.size(), c.asked ? 1u : 0u);
        // No case leaves a bin or a block, not even the write failure after the dialog.
        EXPECT_FALSE(platform::PathExists(dir.File("Wav-x.bin")));
        EXPECT_FALSE(platform::PathExists(dir.File("Wav-x-Addr.txt")));
    }
}

TEST_F(AudioBinTest, AnOldListThatCannotBeRemovedLeavesBothFilesAsTheyWere) {
    const WavReading wav = Load("in.wav", WavFile({}, Pattern(16)));
    // Each blocked list gives a name whose old "-Addr.txt" cannot be removed. The Convert must
    // fail on the write and leave both old files unchanged.
    for (const BlockedList& blocked : MakeBlockedLists(dir)) {
        SCOPED_TRACE(blocked.why);
        host = FakeHost{};
        host.answer = blocked.typed;
        EXPECT_EQ(Convert(wav, kLeftChannel, k8Bits, 0), kAudioBinWriteFailed);
        EXPECT_EQ(host.messages, (std::vector<std::string>{"Start to convert, please wait...",
                                                           "The file might not be accessibl."}));
        EXPECT_TRUE(LeftAsTheyWere(blocked));
    }
}

TEST_F(AudioBinTest, TheWavFileGoneBeforeConvert) {
    const WavReading wav = Load("gone.wav", WavFile({}, Pattern(16)));
    // ConvertWav reads the file again from wavPath rather than from the earlier reading, so
    // deleting it makes the Convert fail to open it. It fails before the dialog.
    ASSERT_TRUE(platform::DeletePath(wavPath));
    host.answer = dir.File("Wav-x");
    EXPECT_EQ(Convert(wav, kLeftChannel, k8Bits, 0), kAudioBinNotConverted);
    EXPECT_EQ(host.messages, std::vector<std::string>{kMsgOpenFileFailed});
    EXPECT_TRUE(host.asked.empty());
}

TEST_F(AudioBinTest, LongConversionLetsMessagesRun) {
    const WavReading wav = Load("long.wav", WavFile({.channels = 1, .bits = 8}, Bytes(5 * 4096, 0x80)));
    host.answer = dir.File("Wav-long");
    // A pump interval of zero lets the host's ProcessMessages run whenever the pump is checked.
    EXPECT_EQ(ConvertToAudioBin(wav, wavPath, {kLeftChannel, k8Bits, 0, "x"}, output, host,
                                std::chrono::nanoseconds(0)),
              kAudioBinWritten);
    // The test pins four pumps for 5 × 4096 bytes of 8-bit mono.
    EXPECT_EQ(host.pumped, 4);
}

// The window's storage over Converts of different files and choices gives the bins and blocks of
// Converts with storage of their own; the file read on "Input wav file" is read again into the same
// memory, and storage larger than the next file or bin needs is given back.
TEST_F(AudioBinTest, ReusedStorageGivesTheBytesOfFreshConverts) {
    struct Case {
        const char* what;
        Bytes file;
        int channel;
        int sampleSize;
        int speedItem;
    };
    // The cases vary the file size, the channels, the bits and the speed item, so the same storage
    // must shrink and grow between runs.
    const Case cases[] = {
        {"16-bit stereo, both channels", WavFile({}, Pattern(4000)), kTwoChannel, k16Bits, 0},
        {"8-bit mono to 16bits: the second half zeros", WavFile({.channels = 1, .bits = 8}, Pattern(33)),
         kLeftChannel, k16Bits, 0},
        {"16-bit stereo, right, 8bits, 1:4", WavFile({}, Pattern(4003)), kRightChannel, k8Bits, 2},
        {"16-bit mono cut in its last frame, 1:2", WavFile({.channels = 1}, Pattern(2999)), kLeftChannel,
         k16Bits, 1},
        {"16-bit stereo again, left, 16bits", WavFile({}, Pattern(4000)), kLeftChannel, k16Bits, 0},
    };
    // One storage for all runs, as the window keeps it between Converts.
    AudioStorage storage;
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wavPath = dir.Write("in" + std::to_string(run) + ".wav", c.file);
        WavReading wav;
        // The reading goes into storage.file, and it must equal the whole file.
        ASSERT_EQ(LoadWavFile(wavPath, wav, storage.file), kLoadOk);
        EXPECT_EQ(storage.file, c.file);
        const uint8_t* read = storage.file.data();
        const std::string reused = dir.File("Wav-reused" + std::to_string(run));
        const std::string fresh = dir.File("Wav-fresh" + std::to_string(run));
        host.answer = reused;
        const AudioChoices choices{c.channel, c.sampleSize, c.speedItem, "t"};
        ASSERT_EQ(ConvertToAudioBin(wav, wavPath, choices, output, host, storage), kAudioBinWritten);
        // The Convert reads the file again into the very memory that LoadWavFile filled.
        EXPECT_EQ(storage.file.data(), read);
        host.answer = fresh;
        // The same Convert with storage of its own gives the bytes that the reused storage must
        // match.
        ASSERT_EQ(ConvertToAudioBin(wav, wavPath, choices, output, host), kAudioBinWritten);
        EXPECT_EQ(TempDir::Read(reused + ".bin"), TempDir::Read(fresh + ".bin"));
        EXPECT_EQ(TempDir::Read(reused + "-Addr.txt"), TempDir::Read(fresh + "-Addr.txt"));
        EXPECT_EQ(storage.bin, TempDir::Read(fresh + ".bin"));
        // The capacities stay within twice what this run's file and bin need, whatever an earlier
        // run left.
        EXPECT_LE(storage.file.capacity(), 2 * c.file.size());
        EXPECT_LE(storage.bin.capacity(), 2 * storage.bin.size());
        ++run;
    }
}

// Storage left by a larger file or bin is not kept for a smaller one: what a Convert holds stays
// within an eighth of what the file and the bin need, as with storage of its own.
TEST_F(AudioBinTest, ReusedStorageHoldsLittleMoreThanTheNextFileAndBin) {
    // 400,000 data bytes, then 240,000, so both vectors must give memory back.
    const Bytes large = WavFile({}, Pattern(400'000));
    const Bytes smaller = WavFile({}, Pattern(240'000));
    AudioStorage storage;
    WavReading wav;
    wavPath = dir.Write("large.wav", large);
    ASSERT_EQ(LoadWavFile(wavPath, wav, storage.file), kLoadOk);
    host.answer = dir.File("Wav-large");
    // Both channels at 16 bits, then every 2nd frame: a bin of half the size.
    ASSERT_EQ(ConvertToAudioBin(wav, wavPath, {kTwoChannel, k16Bits, 0, "t"}, output, host, storage),
              kAudioBinWritten);
    // Speed item 1 keeps every second frame, so the 400,000-byte bin of the run before becomes
    // 200,000 bytes.
    ASSERT_EQ(ConvertToAudioBin(wav, wavPath, {kTwoChannel, k16Bits, 1, "t"}, output, host, storage),
              kAudioBinWritten);
    EXPECT_EQ(storage.bin.size(), 200'000u);
    // 200,000 + 25,000 = 225,000 at most, although the first bin needed 400,000.
    EXPECT_LE(storage.bin.capacity(), storage.bin.size() + storage.bin.size() / 8);

    wavPath = dir.Write("smaller.wav", smaller);
    ASSERT_EQ(LoadWavFile(wavPath, wav, storage.file), kLoadOk);
    EXPECT_EQ(storage.file, smaller);
    // The smaller file must not sit in the larger file's memory: 240,000 data bytes plus the
    // header, plus an eighth of that.
    EXPECT_LE(storage.file.capacity(), smaller.size() + smaller.size() / 8);
}

TEST_F(AudioBinTest, FlashImageBuilderPlacesTheAudioBinInTheSoundTable) {
    namespace fi = korvix::flashimage;
    // 16-bit stereo, right channel, 8 bits, 1:2: 1000 data bytes give 1000 / 2 / 2 / 2 = 125 bytes.
    const WavReading wav = Load("song.wav", WavFile({}, Pattern(1000)));
    host.answer = dir.File("Wav-song.bin");
    // Speed item 1 is the 1:2 rate named in the comment above.
    ASSERT_EQ(Convert(wav, kRightChannel, k8Bits, 1), kAudioBinWritten);

    const fi::BinSet bins = fi::ListBinFiles(dir.File("Wav-song.bin"));
    ASSERT_EQ(bins.names, std::vector<std::string>{"Wav-song.bin"});  // the block is no bin
    fi::ImageHead head;
    head.Reset(fi::kHeadSizeNor);
    fi::PlacementState state;
    fi::MessageList messages;
    // Placing every listed bin must fill the head's sound table.
    ASSERT_EQ(fi::PlaceAllBins(bins, head, state, messages), fi::kPlaceDone);
    // Sound entry 0 at 0x1700: index, address 0x3000 (right behind the head), size 125, big-endian.
    const uint8_t expected[] = {0, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00, 0x00, 0x7D};
    for (size_t i = 0; i < sizeof expected; ++i) {
        EXPECT_EQ(head.At(0x1700 + i), expected[i]) << i;
    }
    EXPECT_EQ(head.At(0x1700 + 9), 0xFF);  // no second entry
    // The running address moves on by the bin's size: 0x3000 + 125 = 0x307D.
    EXPECT_EQ(state.runningAddress, 0x3000 + 125);
    ASSERT_EQ(fi::FlashImageBins(bins).size(), 1u);
    // FlashImageBins gives one bin of 125 bytes, the size that the block stated.
    EXPECT_EQ(fi::FlashImageBins(bins)[0].size, 125);
}

}  // namespace
