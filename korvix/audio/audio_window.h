// Audio converter window: reads a WAV file's header, shows its values, and converts its samples
// into an audio bin with its parameter block. Close only hides it, so the file and the choices stay.
#pragma once

#include "korvix/audio/audio_bin.h"
#include "korvix/audio/wav_file.h"
#include "korvix/picture/output_file.h"
#include "platform/ui/file_dialog.h"

#include <QWidget>

#include <chrono>
#include <memory>
#include <string>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace platform::ui {
class TextComboBox;
}

class TForm7 : public QWidget {
    Q_OBJECT

  public:
    explicit TForm7(QWidget* parent = nullptr);
    ~TForm7() override;

    // "Input wav file": reads the file the open dialog holds (also after Cancel, the last choice).
    void Button1Click();
    // "Convert": the audio bin and its parameter block.
    void Button2Click();
    // "Close": hides the window.
    void Button3Click();
    // The boxes' OnSelect: a choice the user made shows the new bin data size.
    void ComboBoxChannelSelect();
    void ComboBoxBitSampleSelect();
    void ComboBoxSpeedSelect();

    // Reads the WAV file's header and shows it; 1 after "打开文件失败!", else 0.
    int LoadWavFile(const std::string& path);
    // The bin data size for the current choices; shows the 8-bit warning when it is due.
    uint64_t CalcBinDataSize();
    bool Converting() const { return converting_; }

    QPushButton* Button1 = nullptr;  // "Input wav file"
    QPushButton* Button2 = nullptr;  // "Convert"
    QPushButton* Button3 = nullptr;  // "Close"
    QLineEdit* EditFileName = nullptr;

    QGroupBox* GroupBox1 = nullptr;  // "WAV Message"
    QLineEdit* EditWavFilesSize = nullptr;
    QLineEdit* EditPCMFormat = nullptr;
    QLineEdit* EditChannels = nullptr;
    QLineEdit* EditSamplesPerSec = nullptr;
    QLineEdit* EditAvgBytesPerSec = nullptr;
    QLineEdit* EditBitsPerSample = nullptr;
    QLineEdit* EditDataSize = nullptr;

    QGroupBox* GroupBox2 = nullptr;  // "BIN Message"
    platform::ui::TextComboBox* ComboBoxChannel = nullptr;
    platform::ui::TextComboBox* ComboBoxBitSample = nullptr;
    platform::ui::TextComboBox* ComboBoxSpeed = nullptr;
    QLineEdit* EditBinDataSize = nullptr;

    // Tests answer the dialogs through their responders.
    platform::ui::FileDialog OpenDialog1{platform::ui::FileDialog::Kind::Open};
    platform::ui::FileDialog SaveDialog1{platform::ui::FileDialog::Kind::Save};

    // The file last chosen, and what its last reading found.
    std::string wavPath;
    korvix::audio::WavReading reading;
    // How often a conversion lets window messages run at most.
    std::chrono::nanoseconds pumpInterval = korvix::audio::FramePump::kDefaultInterval;

  private:
    class Host;

    void BuildFileRow();
    void BuildWavGroup();
    void BuildBinGroup();
    void BuildLayout();
    void ShowReading();
    void ShowBinDataSize();

    std::unique_ptr<Host> host_;
    korvix::picture::OutputFile output_;
    korvix::audio::AudioStorage storage_;
    bool converting_ = false;
};
