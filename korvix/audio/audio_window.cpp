/*
 * Builds the WAV tool window and connects its buttons and boxes to the reading and conversion code
 * in korvix::audio. Input reads the chosen file into storage_.file and its header into reading.
 * ShowReading then copies those values into the read-only edits, presets the boxes and enables
 * Convert only when the reading marks the file supported. When the user changes a box, the bin
 * data size is recomputed from reading and the three box indexes. Convert passes reading, wavPath,
 * the choices, storage_ and the Host adapter to ConvertToAudioBin, and converting_ keeps out a
 * second Convert or Input while the conversion runs window messages.
 */
#include "korvix/audio/audio_window.h"

#include "korvix/audio/audio_convert.h"
#include "platform/ui/text_combo_box.h"
#include "platform/ui/ui.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace audio = korvix::audio;
using platform::ui::Q;
using platform::ui::TextComboBox;
using platform::ui::U8;

namespace {

// Set on the open dialog by the constructor; the test's open responder expects exactly this text.
constexpr const char* kWavFilter = "(*.wav)|*.wav|WAV Files(*.wav)|*.wav";

// Adds a labelled, read-only edit that starts at "0"; ShowReading replaces the text on each
// successful reading.
QLineEdit* AddValueEdit(QFormLayout* form, const char* label, const char* name) {
    auto* edit = new QLineEdit(QStringLiteral("0"));
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    form->addRow(QString::fromLatin1(label), edit);
    return edit;
}

// Shows the first item as the box's text through SetItemsAndText without choosing an index, so
// items must not be empty; the test sees the channel box at index -1 showing "Left Channel".
TextComboBox* AddCombo(QFormLayout* form, const char* label, const QStringList& items, const char* name) {
    auto* box = new TextComboBox;
    box->setObjectName(QString::fromLatin1(name));
    box->SetItemsAndText(items, items.front());
    form->addRow(QString::fromLatin1(label), box);
    return box;
}

QPushButton* NewButton(const char* caption, const char* name) {
    auto* button = new QPushButton(QString::fromLatin1(caption));
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

}  // namespace

// The window's side of a Convert: message boxes, the save dialog and the message pump.
class TForm7::Host : public audio::AudioHost {
  public:
    // Holds a reference to the form that owns it through host_, so the form always outlives it.
    explicit Host(TForm7& form) : f_(form) {}

    void ShowMessage(const std::string& text) override { platform::ui::ShowMessage(Q(text)); }
    // A rejected save dialog gives nullopt. Otherwise the name comes back from the dialog, which
    // can differ from the proposed one; the test sees a proposal of "Wav-" with filter "*.bin".
    std::optional<std::string> AskOutputFile(const std::string& proposedName,
                                             const std::string& filter) override {
        f_.SaveDialog1.fileName = Q(proposedName);
        f_.SaveDialog1.filter = Q(filter);
        if (!f_.SaveDialog1.Execute(&f_)) {
            return std::nullopt;
        }
        return U8(f_.SaveDialog1.fileName);
    }
    // Lets queued window events run in the middle of a conversion, which is why Button2Click
    // guards against re-entry.
    void ProcessMessages() override { platform::ui::ProcessMessages(); }

  private:
    TForm7& f_;
};

// CustomizeWindowHint with only these hints leaves out the maximize button, which the test checks.
TForm7::TForm7(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      host_(std::make_unique<Host>(*this)) {
    setWindowTitle(QStringLiteral("WAV Tool"));
    // BuildLayout places EditFileName and both group boxes, so the three builders must run before
    // it.
    BuildFileRow();
    BuildWavGroup();
    BuildBinGroup();
    BuildLayout();
    OpenDialog1.filter = QString::fromLatin1(kWavFilter);
    // Stays off until ShowReading enables it for a supported reading.
    Button2->setEnabled(false);

    using platform::ui::Connect;
    Connect(Button1, &QPushButton::clicked, this, &TForm7::Button1Click);
    Connect(Button2, &QPushButton::clicked, this, &TForm7::Button2Click);
    Connect(Button3, &QPushButton::clicked, this, &TForm7::Button3Click);
    // `activated` comes only from the user's choice; the presets of a reading do not send it.
    Connect(ComboBoxChannel, &QComboBox::activated, this, &TForm7::ComboBoxChannelSelect);
    Connect(ComboBoxBitSample, &QComboBox::activated, this, &TForm7::ComboBoxBitSampleSelect);
    Connect(ComboBoxSpeed, &QComboBox::activated, this, &TForm7::ComboBoxSpeedSelect);

    resize(600, 360);
    platform::ui::CenterOnScreen(this);
}

TForm7::~TForm7() = default;

void TForm7::BuildFileRow() {
    Button1 = NewButton("Input wav file", "Button1");
    EditFileName = new QLineEdit;
    EditFileName->setObjectName(QStringLiteral("EditFileName"));
}

void TForm7::BuildWavGroup() {
    GroupBox1 = new QGroupBox(QStringLiteral("WAV Message"));
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* form = new QFormLayout(GroupBox1);
    form->setLabelAlignment(Qt::AlignRight);
    EditWavFilesSize = AddValueEdit(form, "Wav file size:   ", "EditWavFilesSize");
    EditPCMFormat = AddValueEdit(form, "PCM Format Tag:  ", "EditPCMFormat");
    EditChannels = AddValueEdit(form, "Sound Channels:  ", "EditChannels");
    EditSamplesPerSec = AddValueEdit(form, "SmaplesPerSec:  ", "EditSamplesPerSec");
    EditAvgBytesPerSec = AddValueEdit(form, "AvgBytesPerSec:  ", "EditAvgBytesPerSec");
    EditBitsPerSample = AddValueEdit(form, "BitsPerSample:   ", "EditBitsPerSample");
    EditDataSize = AddValueEdit(form, "Data Size:   ", "EditDataSize");
}

void TForm7::BuildBinGroup() {
    GroupBox2 = new QGroupBox(QStringLiteral("BIN Message"));
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* form = new QFormLayout(GroupBox2);
    form->setLabelAlignment(Qt::AlignRight);
    ComboBoxChannel = AddCombo(
        form, "Sound Channels:   ",
        {QStringLiteral("Left Channel"), QStringLiteral("Right Channel"), QStringLiteral("Two Channel")},
        "ComboBoxChannel");
    ComboBoxBitSample = AddCombo(
        form,
        "BitsPerSample:   ", {QStringLiteral("8bits"), QStringLiteral("16bits"), QStringLiteral("??bits")},
        "ComboBoxBitSample");
    // Only the bit and speed boxes get index 0; the channel box stays at -1 (kNoChannel) until a
    // reading presets it or the user chooses.
    ComboBoxBitSample->setCurrentIndex(audio::k8Bits);
    ComboBoxSpeed = AddCombo(form, "Speed:  ",
                             {QStringLiteral("1:1"), QStringLiteral("1:2"), QStringLiteral("1:4"),
                              QStringLiteral("1:8"), QStringLiteral("1:16")},
                             "ComboBoxSpeed");
    ComboBoxSpeed->setCurrentIndex(0);
    EditBinDataSize = AddValueEdit(form, "BinDataSize:   ", "EditBinDataSize");
}

void TForm7::BuildLayout() {
    Button2 = NewButton("Convert", "Button2");
    Button3 = NewButton("Close", "Button3");

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(EditFileName, 1);
    fileRow->addWidget(Button1);

    auto* groups = new QHBoxLayout;
    groups->addWidget(GroupBox1, 1);
    groups->addWidget(GroupBox2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);

    auto* column = new QVBoxLayout(this);
    column->addLayout(fileRow);
    column->addLayout(groups, 1);
    column->addLayout(buttons);
}

// Busy disables the button during a conversion, but a direct call can still arrive from the
// message pump.
void TForm7::Button1Click() {
    if (converting_) {
        return;
    }
    // The dialog's result is not looked at: after Cancel it still holds the last choice.
    OpenDialog1.Execute(this);
    const std::string name = U8(OpenDialog1.fileName);
    // Returns without reading when no file was ever chosen, or when the name has no '.'; the test
    // sets "/tmp/noextension" and wavPath stays unchanged.
    if (name.empty() || name.find('.') == std::string::npos) {
        return;
    }
    EditFileName->setText(OpenDialog1.fileName);
    wavPath = name;
    LoadWavFile(wavPath);
}

// On failure only the message appears and kLoadFailed (1) is returned; the edits and boxes keep
// what the previous reading showed.
int TForm7::LoadWavFile(const std::string& path) {
    if (audio::LoadWavFile(path, reading, storage_.file) != audio::kLoadOk) {
        platform::ui::ShowMessage(Q(audio::kMsgOpenFileFailed));
        return audio::kLoadFailed;
    }
    // The values are on screen before the reading's messages appear, in the order channels, bits,
    // chunk walk.
    ShowReading();
    for (const std::string& message : reading.messages) {
        platform::ui::ShowMessage(Q(message));
    }
    return audio::kLoadOk;
}

void TForm7::ShowReading() {
    const audio::FmtRecord& fmt = reading.header.fmt;
    EditWavFilesSize->setText(QString::number(reading.fileSize));
    EditPCMFormat->setText(QString::number(fmt.formatTag));
    EditChannels->setText(QString::number(fmt.channels));
    EditSamplesPerSec->setText(QString::number(fmt.samplesPerSec));
    EditAvgBytesPerSec->setText(QString::number(fmt.avgBytesPerSec));
    EditBitsPerSample->setText(QString::number(fmt.bitsPerSample));
    // Without a data chunk there is no data: 0, never an earlier file's size.
    EditDataSize->setText(QString::number(reading.dataSize));
    // Presets set through setCurrentIndex send no activated signal, so this shows the raw data
    // size whatever the speed box says: in the test a 9-byte file shows 9 even at 1:4.
    EditBinDataSize->setText(QString::number(reading.dataSize));
    // A reading without a channel preset leaves the box's current choice.
    if (reading.channelPreset) {
        ComboBoxChannel->setCurrentIndex(*reading.channelPreset);
    }
    ComboBoxBitSample->setCurrentIndex(reading.sampleSizePreset);
    ComboBoxChannel->setEnabled(reading.channelBoxEnabled);
    ComboBoxBitSample->setEnabled(reading.sampleSizeBoxEnabled);
    Button2->setEnabled(reading.supported);
}

// The speed box index is turned into a divisor, and the other two indexes go in as they stand.
// Before any file, reading's dataSize of 0 gives 0. In the test, 40 bytes of 16-bit stereo give 20
// for the left channel, then 5 at 1:4, then 2 at 8 bits.
uint64_t TForm7::CalcBinDataSize() {
    const audio::BinDataSize size =
        audio::CalcBinDataSize(reading, ComboBoxChannel->currentIndex(), ComboBoxBitSample->currentIndex(),
                               audio::RateDivisor(ComboBoxSpeed->currentIndex()));
    if (size.warn8Bit) {
        platform::ui::ShowMessage(Q(audio::kMsg8BitWarning));
    }
    return size.size;
}

void TForm7::ShowBinDataSize() { EditBinDataSize->setText(QString::number(CalcBinDataSize())); }

// All three boxes share this path, so any user choice shows the size (and any warning) for all
// current choices.
void TForm7::ComboBoxChannelSelect() { ShowBinDataSize(); }
void TForm7::ComboBoxBitSampleSelect() { ShowBinDataSize(); }
void TForm7::ComboBoxSpeedSelect() { ShowBinDataSize(); }

// Refuses a second Convert that arrives from the message pump while a conversion runs.
void TForm7::Button2Click() {
    if (converting_) {
        return;
    }
    // The conversion lets window messages run: a second Convert or another reading must wait.
    struct Busy {
        TForm7& f;
        bool convertEnabled;
        // Remembers whether Convert was enabled, so the destructor restores that state instead of
        // enabling a button the reading had left off.
        explicit Busy(TForm7& form) : f(form), convertEnabled(form.Button2->isEnabled()) {
            f.converting_ = true;
            f.Button1->setEnabled(false);
            f.Button2->setEnabled(false);
        }
        // Runs on every way out of Button2Click, including an exception, so the window never stays
        // locked. Input is always re-enabled.
        ~Busy() {
            f.converting_ = false;
            f.Button1->setEnabled(true);
            f.Button2->setEnabled(convertEnabled);
        }
    } busy(*this);
    // The name comes from the editable EditFileName text, while the bytes come from the file at
    // wavPath.
    const audio::AudioChoices choices{ComboBoxChannel->currentIndex(), ComboBoxBitSample->currentIndex(),
                                      ComboBoxSpeed->currentIndex(), U8(EditFileName->text())};
    // storage_ holds the file bytes from the last reading and the bin from earlier Converts, both
    // reused here; pumpInterval limits how often window messages run.
    audio::ConvertToAudioBin(reading, wavPath, choices, output_, *host_, storage_, pumpInterval);
}

// close() hides the window; the reading, wavPath and the box choices stay for the next show.
void TForm7::Button3Click() { close(); }
