// Bootloader window: the settings of the boot script; "Creat" builds it, shows it as hexadecimal
// text and writes it as the bootloader bin.
#pragma once

#include "korvix/boot/boot_script.h"
#include "platform/ui/file_dialog.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace platform::ui {
class TextComboBox;
}

class TForm2 : public QWidget {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);

    // "Creat": read the settings, build, show and write the script.
    void Button1Click();
    // "Close": hides the window; settings and memo stay.
    void Button2Click();

    // Fills bootParameters from the controls, clamps and writes the PWM values back. Throws
    // platform::EConvertError for an edit that holds no integer.
    void ReadBootParameters();
    void ShowBootScript();

    QGroupBox* GroupBox1 = nullptr;  // "Parameters"
    QGroupBox* GroupBox2 = nullptr;  // "HS"
    QGroupBox* GroupBox3 = nullptr;  // "VS"
    QGroupBox* GroupBox4 = nullptr;  // "Mode Select"
    QGroupBox* GroupBox5 = nullptr;  // "LCD RGB IF"
    QGroupBox* GroupBox6 = nullptr;  // "SPI Flash"
    QGroupBox* GroupBox7 = nullptr;  // "PLL"
    QGroupBox* GroupBox8 = nullptr;  // "PWM1"

    QLineEdit* EditXSIZE = nullptr;
    QLineEdit* EditHSPW = nullptr;
    QLineEdit* EditHSBP = nullptr;
    QLineEdit* EditHSFP = nullptr;
    QLineEdit* EditYSIZE = nullptr;
    QLineEdit* EditVSPW = nullptr;
    QLineEdit* EditVSBP = nullptr;
    QLineEdit* EditVSFP = nullptr;

    QCheckBox* CheckBoxPCLK = nullptr;
    QCheckBox* CheckBoxHSYNC = nullptr;
    QCheckBox* CheckBoxVSYNC = nullptr;
    QCheckBox* CheckBoxDEP = nullptr;
    QCheckBox* CheckBoxDEM = nullptr;

    platform::ui::TextComboBox* ComboBoxLCDIF = nullptr;
    platform::ui::TextComboBox* ComboBoxLCDRGB = nullptr;
    platform::ui::TextComboBox* ComboBoxColorIF = nullptr;

    platform::ui::TextComboBox* ComboBoxSPIReadCmd = nullptr;
    platform::ui::TextComboBox* ComboBoxFlashAddrMode = nullptr;
    platform::ui::TextComboBox* ComboBoxCANVASMODE = nullptr;
    platform::ui::TextComboBox* ComboBoxSpeed = nullptr;
    platform::ui::TextComboBox* ComboBoxSPI = nullptr;
    QLineEdit* EditFlashAddr = nullptr;
    platform::ui::TextComboBox* ComboBoxPageSize = nullptr;

    QLineEdit* EditCCLKOD = nullptr;
    QLineEdit* EditCCLKR = nullptr;
    QLineEdit* EditCCLK = nullptr;
    QLineEdit* EditMCLKOD = nullptr;
    QLineEdit* EditMCLKR = nullptr;
    QLineEdit* EditMCLK = nullptr;
    QLineEdit* EditSCLKOD = nullptr;
    QLineEdit* EditSCLKR = nullptr;
    QLineEdit* EditSCLK = nullptr;

    QLineEdit* EditPPre = nullptr;
    QLineEdit* EditPWMT = nullptr;
    QLineEdit* EditPWM = nullptr;

    QPushButton* Button1 = nullptr;  // "Creat"
    QPushButton* Button2 = nullptr;  // "Close"
    QPushButton* Button3 = nullptr;  // "Import", hidden
    QPlainTextEdit* Memo1 = nullptr;

    // The save dialog of the bootloader bin; tests answer it through its responder.
    platform::ui::FileDialog SaveDialog1{platform::ui::FileDialog::Kind::Save};

    korvix::boot::BootParameters bootParameters;
    korvix::boot::BootScript bootScript;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void BuildPanelGroups();
    void BuildModeGroup();
    void BuildLcdGroup();
    void BuildFlashGroup();
    void BuildPllGroup();
    void BuildPwmGroup();
    void BuildLayout();
    void WriteBackClockEdits();
    void SaveBootloaderBin();
    QList<QLineEdit*> Edits() const;
};
