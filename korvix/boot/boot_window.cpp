/*
 * Builds the bootloader window's grouped controls. On "Creat" it reads every edit, check box and
 * combo into bootParameters and clamps them, then asks CheckBootParameters for a refusal. If there
 * is none, it builds bootScript, writes the clamped clock values back into the edits, shows the
 * script in the memo and offers to save it as a bin file. bootParameters and bootScript are the
 * state these steps share. ReadBootParameters must run before the check and the build, and the
 * save writes the script that was just built. Digit-only input is installed on the line edits each
 * time the window is shown, not at construction.
 */
#include "korvix/boot/boot_window.h"

#include "korvix/boot/boot_settings.h"
#include "korvix/boot/bootloader_bin.h"
#include "platform/ui/text_combo_box.h"
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QThread>
#include <QVBoxLayout>

using korvix::boot::ChoiceCode;
using korvix::boot::ChoiceList;
using platform::ui::Q;
using platform::ui::TextComboBox;
using platform::ui::U8;

namespace {

// addRow reparents the edit to the form's widget. The object name equals the field name, so
// lookups by name find it.
QLineEdit* AddEdit(QFormLayout* form, const char* label, const char* text, const char* name) {
    auto* edit = new QLineEdit(QString::fromLatin1(text));
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaximumWidth(90);
    form->addRow(QString::fromLatin1(label), edit);
    return edit;
}

// `index` -1 shows `text` with no item chosen.
TextComboBox* AddCombo(QFormLayout* form, const char* label, const ChoiceList& choices, int index, const char* name,
                       const char* text = "") {
    auto* box = new TextComboBox;
    box->setObjectName(QString::fromLatin1(name));
    QStringList items;
    for (const std::string& item : choices.items) {
        items << Q(item);
    }
    box->SetItemsAndText(items, QString::fromLatin1(text));
    // With index -1 the shown text stays and currentIndex remains -1, which ChoiceCode maps to the
    // list's none code.
    if (index >= 0) {
        box->setCurrentIndex(index);
    }
    form->addRow(QString::fromLatin1(label), box);
    return box;
}

QFormLayout* NewForm(QGroupBox* group) {
    auto* form = new QFormLayout(group);
    form->setLabelAlignment(Qt::AlignRight);
    return form;
}

// A checked box gives 1 and an unchecked one gives 0, the form BootParameters flags take.
int Flag(const QCheckBox* box) { return box->isChecked() ? 1 : 0; }

}  // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Creat bootloader in spiflash"));
    // The group builders must run before BuildLayout, because it places GroupBox2 to GroupBox8 in
    // its grid and they would still be null otherwise.
    BuildPanelGroups();
    BuildModeGroup();
    BuildLcdGroup();
    BuildFlashGroup();
    BuildPllGroup();
    BuildPwmGroup();
    BuildLayout();

    SaveDialog1.title = QStringLiteral("Save As");
    // Starts from the struct's defaults, and the memo starts empty until the first build.
    bootParameters = korvix::boot::BootParameters{};
    Memo1->clear();
    resize(980, 660);
    // Runs after resize, so the final size is the one centred.
    platform::ui::CenterOnScreen(this);
}

void TForm2::BuildPanelGroups() {
    GroupBox2 = new QGroupBox(QStringLiteral("HS"));
    QFormLayout* hs = NewForm(GroupBox2);
    EditXSIZE = AddEdit(hs, "Hs Size(X):  ", "1024", "EditXSIZE");
    EditHSPW = AddEdit(hs, "Pulse Width:  ", "20", "EditHSPW");
    EditHSBP = AddEdit(hs, "Back-Porch:  ", "140", "EditHSBP");
    EditHSFP = AddEdit(hs, "Front-Porch:  ", "160", "EditHSFP");

    GroupBox3 = new QGroupBox(QStringLiteral("VS"));
    QFormLayout* vs = NewForm(GroupBox3);
    EditYSIZE = AddEdit(vs, "Vs Size(Y):  ", "600", "EditYSIZE");
    EditVSPW = AddEdit(vs, "Pulse Width:  ", "3", "EditVSPW");
    EditVSBP = AddEdit(vs, "Back-Porch:  ", "20", "EditVSBP");
    EditVSFP = AddEdit(vs, "Front-Porch:  ", "12", "EditVSFP");
}

void TForm2::BuildModeGroup() {
    GroupBox4 = new QGroupBox(QStringLiteral("Mode Select"));
    auto* column = new QVBoxLayout(GroupBox4);
    // Each box is added to the group's single column in call order, which fixes the on-screen
    // order.
    auto add = [column](const char* caption, const char* name, bool checked) {
        auto* box = new QCheckBox(QString::fromLatin1(caption));
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(checked);
        column->addWidget(box);
        return box;
    };
    CheckBoxPCLK = add("PCLK Fall Active", "CheckBoxPCLK", true);
    CheckBoxHSYNC = add("HSYNC High Active  ", "CheckBoxHSYNC", false);
    CheckBoxVSYNC = add("VSYNC High Active   ", "CheckBoxVSYNC", false);
    CheckBoxDEP = add("DE Low Active  ", "CheckBoxDEP", false);
    CheckBoxDEM = add("DE Mode", "CheckBoxDEM", false);
    column->addStretch();
}

void TForm2::BuildLcdGroup() {
    using namespace korvix::boot;
    GroupBox5 = new QGroupBox(QStringLiteral("LCD RGB IF"));
    QFormLayout* form = NewForm(GroupBox5);
    // The start indices match the lists: colour index 1 is "16bpp", code 1.
    ComboBoxLCDIF = AddCombo(form, "LCD Interface: ", LcdInterfaceChoices(), 0, "ComboBoxLCDIF");
    ComboBoxLCDRGB = AddCombo(form, "LCD IF RGB :  ", LcdRgbChoices(), 0, "ComboBoxLCDRGB");
    ComboBoxColorIF = AddCombo(form, "Main Win Color:  ", ColourChoices(), 1, "ComboBoxColorIF");
}

void TForm2::BuildFlashGroup() {
    using namespace korvix::boot;
    GroupBox6 = new QGroupBox(QStringLiteral("SPI Flash"));
    QFormLayout* form = NewForm(GroupBox6);
    ComboBoxSPIReadCmd = AddCombo(form, "Read Command :   ", ReadCommandChoices(), 0, "ComboBoxSPIReadCmd");
    // Disabled combos are still read by ReadBootParameters, so their start item, index 0, always
    // supplies the code.
    ComboBoxSPIReadCmd->setEnabled(false);
    ComboBoxFlashAddrMode = AddCombo(form, "Address Mode :   ", AddressModeChoices(), 0, "ComboBoxFlashAddrMode");
    ComboBoxFlashAddrMode->setEnabled(false);
    // Index 3 is "Block - 16bpp", which gives canvas code 1.
    ComboBoxCANVASMODE = AddCombo(form, "In Linear Mode :   ", CanvasModeChoices(), 3, "ComboBoxCANVASMODE");
    // Starts with no item picked and only the text "DIV 4". It reads as the none code 1, the same
    // code index 1 "DIV 4" would give.
    ComboBoxSpeed = AddCombo(form, "SPI Speed:   ", SpiSpeedChoices(), -1, "ComboBoxSpeed", "DIV 4");
    // Index 1 "SPI1" gives 1 to spi1Flag.
    ComboBoxSPI = AddCombo(form, "N59 SPI Interface: ", SpiInterfaceChoices(), 1, "ComboBoxSPI");
    EditFlashAddr = AddEdit(form, "Picture Address :  ", "512", "EditFlashAddr");
    // This combo is never read into the parameters.
    ComboBoxPageSize = AddCombo(form, "Flash Page Size:   ", PageSizeChoices(), 0, "ComboBoxPageSize");
    ComboBoxPageSize->setEnabled(false);
}

void TForm2::BuildPllGroup() {
    GroupBox7 = new QGroupBox(QStringLiteral("PLL"));
    auto* grid = new QGridLayout(GroupBox7);
    // Each logical column takes two grid columns, with the label at 2c and the edit at 2c+1, so
    // column 2 uses grid columns 4 and 5.
    auto add = [grid](int row, int column, const char* label, const char* text, const char* name) {
        auto* edit = new QLineEdit(QString::fromLatin1(text));
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaximumWidth(60);
        grid->addWidget(new QLabel(QString::fromLatin1(label)), row, column * 2, Qt::AlignRight);
        grid->addWidget(edit, row, column * 2 + 1);
        return edit;
    };
    EditCCLKOD = add(0, 0, "CCLK_OD:  ", "2", "EditCCLKOD");
    EditCCLKR = add(0, 1, "CCLK_R:   ", "5", "EditCCLKR");
    EditCCLK = add(0, 2, "CCLK_N:  ", "80", "EditCCLK");
    EditMCLKOD = add(1, 0, "MCLK_OD:  ", "2", "EditMCLKOD");
    EditMCLKR = add(1, 1, "MCLK_R:   ", "5", "EditMCLKR");
    EditMCLK = add(1, 2, "MCLK_N:  ", "100", "EditMCLK");
    EditSCLKOD = add(2, 0, "SCLK_OD:  ", "2", "EditSCLKOD");
    EditSCLKR = add(2, 1, "SCLK_R:   ", "5", "EditSCLKR");
    EditSCLK = add(2, 2, "SCLK_N:  ", "65", "EditSCLK");
}

void TForm2::BuildPwmGroup() {
    GroupBox8 = new QGroupBox(QStringLiteral("PWM1"));
    QFormLayout* form = NewForm(GroupBox8);
    EditPPre = AddEdit(form, "PWM Pre:   ", "19", "EditPPre");
    EditPWMT = AddEdit(form, "PWM(T):   ", "100", "EditPWMT");
    EditPWM = AddEdit(form, "PWM(%):   ", "70", "EditPWM");
}

void TForm2::BuildLayout() {
    Button1 = new QPushButton(QStringLiteral("Creat"));
    Button2 = new QPushButton(QStringLiteral("Close"));
    Button3 = new QPushButton(QStringLiteral("Import"));
    // The hidden button has no slot connected to it.
    Button3->hide();
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    buttons->addStretch();

    GroupBox1 = new QGroupBox(QStringLiteral("Parameters"));
    auto* grid = new QGridLayout(GroupBox1);
    grid->addWidget(GroupBox2, 0, 0);
    grid->addWidget(GroupBox3, 0, 1);
    grid->addWidget(GroupBox4, 0, 2);
    grid->addWidget(GroupBox5, 1, 0, 1, 2);
    grid->addWidget(GroupBox8, 1, 2);
    grid->addWidget(GroupBox6, 2, 0, 1, 2);
    grid->addLayout(buttons, 2, 2);
    grid->addWidget(GroupBox7, 3, 0, 1, 3);
    // Stretching the empty row 4 keeps the groups packed at the top.
    grid->setRowStretch(4, 1);

    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The memo gets stretch 1 and takes all extra width, while the parameter panel keeps its
    // natural width.
    auto* row = new QHBoxLayout(this);
    row->addWidget(Memo1, 1);
    row->addWidget(GroupBox1, 0);

    // Only "Creat" and "Close" are connected to slots.
    platform::ui::Connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    platform::ui::Connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
}

QList<QLineEdit*> TForm2::Edits() const {
    // Lists the window's 21 plain line edits, leaving out the line edits inside combo boxes.
    return {EditXSIZE,  EditHSPW,   EditHSBP,   EditHSFP,   EditYSIZE, EditVSPW,   EditVSBP,
            EditVSFP,   EditFlashAddr, EditCCLKOD, EditCCLKR, EditCCLK,  EditMCLKOD, EditMCLKR,
            EditMCLK,   EditSCLKOD, EditSCLKR,  EditSCLK,   EditPPre,  EditPWMT,   EditPWM};
}

void TForm2::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // FormShow runs after the base handler, on every show event, not only the first.
    platform::ui::Guarded(this, [this] { FormShow(); });
}

void TForm2::FormShow() {
    for (QLineEdit* edit : Edits()) {
        platform::ui::SetDigitsOnly(edit);
    }
}

// close hides the window without touching the controls, so a later show finds the same settings
// and memo.
void TForm2::Button2Click() { close(); }

void TForm2::ReadBootParameters() {
    using namespace korvix::boot;
    using platform::ui::ReadIntegerText;
    // Everything is read into a local first, and bootParameters is assigned only after every read
    // succeeds. An exception from ReadIntegerText therefore leaves bootParameters and all edits
    // unchanged.
    BootParameters p;
    p.xsize = ReadIntegerText(EditXSIZE);
    p.hspw = ReadIntegerText(EditHSPW);
    p.hsbp = ReadIntegerText(EditHSBP);
    p.hsfp = ReadIntegerText(EditHSFP);
    p.ysize = ReadIntegerText(EditYSIZE);
    p.vspw = ReadIntegerText(EditVSPW);
    p.vsbp = ReadIntegerText(EditVSBP);
    p.vsfp = ReadIntegerText(EditVSFP);
    p.pclkFlag = Flag(CheckBoxPCLK);
    p.hsyncFlag = Flag(CheckBoxHSYNC);
    p.vsyncFlag = Flag(CheckBoxVSYNC);
    p.deLowFlag = Flag(CheckBoxDEP);
    p.deModeFlag = Flag(CheckBoxDEM);
    // A combo with no item picked gives currentIndex -1, which yields the list's none code.
    p.lcdInterface = ChoiceCode(LcdInterfaceChoices(), ComboBoxLCDIF->currentIndex());
    p.rgbOrder = ChoiceCode(LcdRgbChoices(), ComboBoxLCDRGB->currentIndex());
    p.colour = ChoiceCode(ColourChoices(), ComboBoxColorIF->currentIndex());
    p.readCommand = ChoiceCode(ReadCommandChoices(), ComboBoxSPIReadCmd->currentIndex());
    p.address32Flag = ChoiceCode(AddressModeChoices(), ComboBoxFlashAddrMode->currentIndex());
    p.canvasMode = ChoiceCode(CanvasModeChoices(), ComboBoxCANVASMODE->currentIndex());
    p.spiSpeed = ChoiceCode(SpiSpeedChoices(), ComboBoxSpeed->currentIndex());
    p.spi1Flag = ChoiceCode(SpiInterfaceChoices(), ComboBoxSPI->currentIndex());
    p.pictureAddress = ReadIntegerText(EditFlashAddr);
    p.cclkOd = ReadIntegerText(EditCCLKOD);
    p.cclkR = ReadIntegerText(EditCCLKR);
    p.cclkN = ReadIntegerText(EditCCLK);
    p.mclkOd = ReadIntegerText(EditMCLKOD);
    p.mclkR = ReadIntegerText(EditMCLKR);
    p.mclkN = ReadIntegerText(EditMCLK);
    p.sclkOd = ReadIntegerText(EditSCLKOD);
    p.sclkR = ReadIntegerText(EditSCLKR);
    p.sclkN = ReadIntegerText(EditSCLK);
    p.pwmPrescaler = ReadIntegerText(EditPPre);
    p.pwmPeriod = ReadIntegerText(EditPWMT);
    p.pwmDuty = ReadIntegerText(EditPWM);

    // Only the PWM edits are written back here, and that happens before CheckBootParameters runs.
    // For example, PWM(T) 50 with PWM(%) 70 shows 50 in PWM(%) even if the build is then refused.
    ClampBootParameters(p);
    bootParameters = p;
    EditPPre->setText(QString::number(p.pwmPrescaler));
    EditPWMT->setText(QString::number(p.pwmPeriod));
    EditPWM->setText(QString::number(p.pwmDuty));
}

// The clamped OD and R values become visible; CCLK_N and MCLK_N show what was read even when the
// script uses 80 and 100 for them.
void TForm2::WriteBackClockEdits() {
    // SCLK_N is not written back, so its text stays as typed, such as "065".
    const korvix::boot::BootParameters& p = bootParameters;
    EditCCLK->setText(QString::number(p.cclkN));
    EditCCLKOD->setText(QString::number(p.cclkOd));
    EditCCLKR->setText(QString::number(p.cclkR));
    EditMCLK->setText(QString::number(p.mclkN));
    EditMCLKOD->setText(QString::number(p.mclkOd));
    EditMCLKR->setText(QString::number(p.mclkR));
    EditSCLKOD->setText(QString::number(p.sclkOd));
    EditSCLKR->setText(QString::number(p.sclkR));
}

void TForm2::ShowBootScript() {
    QString text = Q(korvix::boot::BootScriptText(bootScript));
    // Lines reach the memo with plain \n breaks; the default script fills 91 blocks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Memo1->setPlainText(text);
}

void TForm2::Button1Click() {
    ReadBootParameters();
    // Settings the refresh count cannot be derived from are refused before anything changes.
    const std::string refusal = korvix::boot::CheckBootParameters(bootParameters);
    // A refusal returns before the build, so the script, the clock edits, the memo and any file
    // stay as they were.
    if (!refusal.empty()) {
        platform::ui::ShowMessage(refusal);
        return;
    }
    // The build runs before the write-back and the display, so both reflect the same clamped
    // parameters.
    bootScript = korvix::boot::BuildBootScript(bootParameters);
    WriteBackClockEdits();
    ShowBootScript();
    // Saving comes last: a cancelled dialog still leaves the new script shown in the memo.
    SaveBootloaderBin();
}

void TForm2::SaveBootloaderBin() {
    using namespace korvix::boot;
    // Name and filter are reset before every run, so an earlier answer is not offered again.
    SaveDialog1.fileName = Q(kBootloaderProposedName);
    SaveDialog1.filter = Q(kBootloaderFilter);
    if (!SaveDialog1.Execute(this)) {
        return;
    }
    const std::string name = U8(SaveDialog1.fileName);
    const BinWriteResult check = CheckBootloaderBinName(name);
    // A nonzero code shows its message and writes nothing; an empty name gives "Error file's
    // name".
    if (check.code != 0) {
        platform::ui::ShowMessage(check.message);
        return;
    }
    const std::string path = BootloaderBinPath(name);
    // Let the dialog close before the file is opened.
    platform::ui::ProcessMessages();
    QThread::msleep(50);
    // The write's message is shown whatever the outcome, either "OK" or "Can't open" with the
    // path.
    platform::ui::ShowMessage(WriteBootloaderBin(path, bootScript).message);
}
