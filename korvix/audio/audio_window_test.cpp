/*
 * Tests the window through its own buttons and boxes, with no real dialogs or message boxes. SetUp
 * routes every message box to the messages list, and replaces both file dialogs with responders
 * that answer from openAnswer and saveAnswer and record what they were asked. Input writes a WAV
 * file built from the fixtures into a temporary folder, points the open dialog at it and clicks
 * Input. Choose imitates a user selection. The tests follow the window through start state,
 * readings and their presets, failing and unsupported files, Convert output, and a refused
 * re-entry during a conversion.
 */
#include "korvix/audio/audio_window.h"

#include "korvix/audio/wav_fixtures.h"
#include "platform/ui/test_application.h"
#include "platform/ui/text_combo_box.h"
#include "platform/ui/ui.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace korvix::audio;
using namespace korvix::audio::test;
using platform::ui::FileDialog;
using platform::ui::MessageEvent;

class AudioWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Answering Ok lets every message box return at once, so a test never blocks.
        platform::ui::SetMessageHandler([this](const MessageEvent& e) {
            messages.push_back(e.text.toStdString());
            return platform::ui::Answer::Ok;
        });
        // Counts every opening, including ones that Button1Click then ignores; returning nullopt
        // stands for Cancel, which leaves the dialog's fileName as it was.
        form.OpenDialog1.responder = [this](const FileDialog& d) -> std::optional<QString> {
            ++opened;
            EXPECT_EQ(d.filter, "(*.wav)|*.wav|WAV Files(*.wav)|*.wav");
            return openAnswer;
        };
        // Records "fileName|filter" as the dialog shows them, before the answer is applied.
        form.SaveDialog1.responder = [this](const FileDialog& d) -> std::optional<QString> {
            saved.push_back((d.fileName + '|' + d.filter).toStdString());
            return saveAnswer;
        };
    }
    // Removes the handler, which captures this fixture, so nothing pushes into a destroyed test
    // after it ends.
    void TearDown() override { platform::ui::SetMessageHandler({}); }

    // "Input wav file" with the file written to the folder.
    void Input(const std::string& name, const Bytes& file) {
        openAnswer = QString::fromStdString(dir.Write(name, file));
        // Clearing first limits messages to what this one Input shows.
        messages.clear();
        form.Button1->click();
    }
    // A choice made by the user in a box; a disabled box takes none.
    static void Choose(platform::ui::TextComboBox* box, int index) {
        // The assertion returns only from Choose, so the calling test carries on after it fails.
        ASSERT_TRUE(box->isEnabled()) << box->objectName().toStdString();
        box->setCurrentIndex(index);
        // setCurrentIndex alone sends no activated signal, and the window listens only to
        // activated, so the signal is emitted by hand.
        emit box->activated(index);
    }

    // Declared before form, so this runs first; members are built in declaration order.
    bool appReady = (platform::ui::TestApplication(), true);  // the application before the window
    TForm7 form;
    TempDir dir;
    std::optional<QString> openAnswer;
    std::optional<QString> saveAnswer;
    int opened = 0;
    std::vector<std::string> saved;
    std::vector<std::string> messages;
};

TEST_F(AudioWindowTest, StartsAsDesigned) {
    EXPECT_EQ(form.windowTitle(), "WAV Tool");
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(form.GroupBox1->title(), "WAV Message");
    EXPECT_EQ(form.GroupBox2->title(), "BIN Message");
    EXPECT_EQ(form.Button1->text(), "Input wav file");
    EXPECT_EQ(form.Button2->text(), "Convert");
    EXPECT_EQ(form.Button3->text(), "Close");
    // Only Convert waits for a reading; the choices can be made before any file.
    EXPECT_FALSE(form.Button2->isEnabled());
    EXPECT_TRUE(form.ComboBoxChannel->isEnabled());
    EXPECT_TRUE(form.ComboBoxBitSample->isEnabled());
    EXPECT_TRUE(form.ComboBoxSpeed->isEnabled());
    // No index is chosen at start, yet the first item's text is shown.
    EXPECT_EQ(form.ComboBoxChannel->currentIndex(), -1);
    EXPECT_EQ(form.ComboBoxChannel->currentText(), "Left Channel");
    EXPECT_EQ(form.ComboBoxBitSample->currentText(), "8bits");
    EXPECT_EQ(form.ComboBoxBitSample->count(), 3);
    EXPECT_EQ(form.ComboBoxSpeed->currentText(), "1:1");
    EXPECT_EQ(form.ComboBoxSpeed->itemText(4), "1:16");
    EXPECT_TRUE(form.EditFileName->text().isEmpty());
    EXPECT_FALSE(form.EditFileName->isReadOnly());
    for (QLineEdit* edit :
         {form.EditWavFilesSize, form.EditPCMFormat, form.EditChannels, form.EditSamplesPerSec,
          form.EditAvgBytesPerSec, form.EditBitsPerSample, form.EditDataSize, form.EditBinDataSize}) {
        EXPECT_EQ(edit->text(), "0") << edit->objectName().toStdString();
        EXPECT_TRUE(edit->isReadOnly());
    }
}

TEST_F(AudioWindowTest, InputShowsTheHeaderAndPresetsTheChoices) {
    Input("a.wav", WavFile({.tag = 3, .rate = 11025}, Pattern(40)));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(form.EditFileName->text().toStdString(), dir.File("a.wav"));
    EXPECT_EQ(form.wavPath, dir.File("a.wav"));
    // Default fixtures give 2 channels of 16 bits: 11025 × 2 × 2 = 44100 average bytes per second.
    EXPECT_EQ(form.EditWavFilesSize->text(), "98");
    EXPECT_EQ(form.EditPCMFormat->text(), "3");
    EXPECT_EQ(form.EditChannels->text(), "2");
    EXPECT_EQ(form.EditSamplesPerSec->text(), "11025");
    EXPECT_EQ(form.EditAvgBytesPerSec->text(), "44100");
    EXPECT_EQ(form.EditBitsPerSample->text(), "16");
    EXPECT_EQ(form.EditDataSize->text(), "40");
    EXPECT_EQ(form.EditBinDataSize->text(), "40");
    EXPECT_EQ(form.ComboBoxChannel->currentText(), "Two Channel");
    EXPECT_EQ(form.ComboBoxBitSample->currentText(), "16bits");
    EXPECT_TRUE(form.Button2->isEnabled());
    EXPECT_TRUE(form.ComboBoxChannel->isEnabled());

    // The user's choices show the new size; the next reading's presets show the data size again.
    Choose(form.ComboBoxChannel, kLeftChannel);
    EXPECT_EQ(form.EditBinDataSize->text(), "20");
    Choose(form.ComboBoxSpeed, 2);
    EXPECT_EQ(form.EditBinDataSize->text(), "5");
    Choose(form.ComboBoxBitSample, k8Bits);
    EXPECT_EQ(form.EditBinDataSize->text(), "2");
    // The new file's presets move the channel and bit boxes, but speed keeps the user's 1:4. The
    // bin size shows the raw 9 because presets send no activated.
    Input("m.wav", WavFile({.channels = 1, .bits = 8}, Pattern(9)));
    EXPECT_EQ(form.ComboBoxChannel->currentText(), "Left Channel");
    EXPECT_EQ(form.ComboBoxBitSample->currentText(), "8bits");
    EXPECT_EQ(form.ComboBoxSpeed->currentText(), "1:4");
    EXPECT_EQ(form.EditBinDataSize->text(), "9");
    EXPECT_TRUE(messages.empty());
}

// Before any file, reading's data size is 0, so every choice shows 0.
TEST_F(AudioWindowTest, ChoicesBeforeAnyFileShowZeroAndTheWarning) {
    Choose(form.ComboBoxSpeed, 1);
    EXPECT_EQ(form.EditBinDataSize->text(), "0");
    EXPECT_TRUE(messages.empty());
    Choose(form.ComboBoxBitSample, k16Bits);
    EXPECT_EQ(messages, std::vector<std::string>{kMsg8BitWarning});
}

TEST_F(AudioWindowTest, UnsupportedFilesAndFailedReadings) {
    Input("good.wav", WavFile({}, Pattern(8)));
    // Both checks run and each adds its message, channels first; either one turns Convert off.
    Input("six.wav", WavFile({.channels = 6, .bits = 24}, Pattern(8)));
    EXPECT_EQ(messages, (std::vector<std::string>{"Can't support 6 channels wav files",
                                                  "Can't support 24 BitsPerSample wav files"}));
    EXPECT_FALSE(form.Button2->isEnabled());
    EXPECT_FALSE(form.ComboBoxChannel->isEnabled());
    EXPECT_EQ(form.ComboBoxBitSample->currentText(), "??bits");
    EXPECT_EQ(form.EditChannels->text(), "6");

    // A file that cannot be read: only the message; the window keeps what it showed.
    openAnswer = QString::fromStdString(dir.File("missing.wav"));
    messages.clear();
    form.Button1->click();
    EXPECT_EQ(messages, std::vector<std::string>{"打开文件失败!"});
    EXPECT_EQ(form.EditChannels->text(), "6");
    // A direct call gives kLoadFailed and again shows only the message.
    EXPECT_EQ(form.LoadWavFile(dir.File("missing.wav")), 1);

    // Cancel reads the dialog's last choice again; a name without "." does nothing.
    Input("good.wav", WavFile({}, Pattern(8)));
    dir.Write("good.wav", WavFile({.channels = 6}, Pattern(8)));
    openAnswer.reset();
    messages.clear();
    form.Button1->click();
    // Five openings: good, six, missing, good, and the Cancel.
    EXPECT_EQ(opened, 5);
    EXPECT_EQ(messages, std::vector<std::string>{"Can't support 6 channels wav files"});
    // Setting the name directly means the next Cancel leaves a name without '.', so Input reads
    // nothing.
    form.OpenDialog1.fileName = QStringLiteral("/tmp/noextension");
    form.Button1->click();
    EXPECT_EQ(form.wavPath, dir.File("good.wav"));
}

TEST_F(AudioWindowTest, ConvertWritesTheBinAndItsBlock) {
    Input("tone.wav", WavFile({.channels = 1, .rate = 22050}, Pattern(32)));
    Choose(form.ComboBoxSpeed, 2);
    Choose(form.ComboBoxBitSample, k8Bits);
    // The save responder answers without ".bin"; the test finds both the bin and the "-Addr.txt"
    // block beside that name.
    saveAnswer = QString::fromStdString(dir.File("Wav-tone"));
    messages.clear();
    form.Button2->click();
    EXPECT_EQ(saved, std::vector<std::string>{"Wav-|*.bin"});
    EXPECT_EQ(messages, (std::vector<std::string>{"Start to convert, please wait...", "OK"}));
    // 16-bit mono at 1:4: the high bytes of the samples at 0, 8, 16, 24.
    EXPECT_EQ(TempDir::Read(dir.File("Wav-tone.bin")), (Bytes{1, 9, 17, 25}));
    EXPECT_EQ(TempDir::ReadText(dir.File("Wav-tone-Addr.txt")),
              "{    //" + dir.File("tone.wav") +
                  "\r\n1,   //Sound channel number\r\n8,   //8bits every sample\r\n"
                  "5512,//Samples number per-second\r\n4//The bytes of Bin_File_Data_Size \r\n};\r\n");
    EXPECT_TRUE(form.Button2->isEnabled());
    EXPECT_TRUE(form.Button1->isEnabled());
}

// The earlier file's data size must not carry over to a file that has no data chunk.
TEST_F(AudioWindowTest, AFileWithoutDataIsNeverConvertedWithAnEarlierFilesData) {
    Input("good.wav", WavFile({}, Pattern(8)));
    Input("nodata.wav", Concat({WavHead({}), Chunk("LIST", Bytes(4))}));
    EXPECT_EQ(form.EditDataSize->text(), "0");
    // The file is supported, so Convert stays on; the missing data is found only by the Convert,
    // which shows its message and asks for no file.
    EXPECT_TRUE(form.Button2->isEnabled());
    saveAnswer = QString::fromStdString(dir.File("Wav-x"));
    messages.clear();
    form.Button2->click();
    EXPECT_EQ(messages, std::vector<std::string>{"No data chunk in the wav file!"});
    EXPECT_TRUE(saved.empty());
}

TEST_F(AudioWindowTest, SecondConvertOrInputDuringAConversionIsRefused) {
    // Reading the smaller file in between makes the storage be given back and taken anew before
    // the second reading of long.wav.
    Input("long.wav", WavFile({.channels = 1, .bits = 8}, Bytes(8 * 4096, 0x80)));
    Input("other.wav", WavFile({}, Pattern(8)));
    Input("long.wav", WavFile({.channels = 1, .bits = 8}, Bytes(8 * 4096, 0x80)));
    // With no interval, the conversion runs window messages at its first chance, so the timer
    // below fires during the Convert.
    form.pumpInterval = std::chrono::nanoseconds(0);
    saveAnswer = QString::fromStdString(dir.File("Wav-long"));
    messages.clear();
    const int openedBefore = opened;
    bool sawBusy = false;
    // Runs from the message pump inside the conversion.
    QTimer::singleShot(0, &form, [&] {
        sawBusy = form.Converting() && !form.Button2->isEnabled() && !form.Button1->isEnabled();
        form.Button2Click();
        form.Button1Click();
    });
    form.Button2->click();
    EXPECT_TRUE(sawBusy);
    // Input was refused during the conversion, so no open dialog was asked.
    EXPECT_EQ(opened, openedBefore);
    // The refused second Convert never reached the save dialog.
    EXPECT_EQ(saved.size(), 1u);
    EXPECT_EQ(messages, (std::vector<std::string>{"Start to convert, please wait...", "OK"}));
    EXPECT_EQ(TempDir::Read(dir.File("Wav-long.bin")).size(), 8u * 4096);
    EXPECT_FALSE(form.Converting());
    EXPECT_TRUE(form.Button2->isEnabled());
}

TEST_F(AudioWindowTest, CloseHides) {
    // The window must be shown first, or the check after Close would prove nothing.
    form.show();
    ASSERT_TRUE(form.isVisible());
    form.Button3->click();
    EXPECT_FALSE(form.isVisible());
}

}  // namespace
