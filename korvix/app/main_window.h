// The main window of Korvix: the picture converter (picture list, preview, conversion settings,
// batch of one picture per timer tick) and the menu that shows the tool windows.
#pragma once

#include <QMainWindow>

#include <memory>

#include "korvix/picture/batch.h"
#include "korvix/picture/batch_widgets.h"
#include "platform/ui/file_dialog.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;

namespace platform::ui {
class RadioGroup;
}

class TForm1 : public QMainWindow {
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Menu.
    QAction* File1 = nullptr;        // "Exit"
    QAction* Bootloader1 = nullptr;  // "Bootloader"
    QAction* ICON1 = nullptr;        // "Cursor"
    QAction* Font1 = nullptr;        // "Font"
    QAction* BinFile1 = nullptr;     // "BinFile"
    QAction* GIFTool1 = nullptr;     // "GIFTool"
    QAction* WAVTool1 = nullptr;     // "WAVTool"
    QAction* Dorvane1 = nullptr;     // "Dorvane"

    // "Control" column.
    QGroupBox* GroupBox1 = nullptr;
    QPushButton* BtnInputPicture = nullptr;
    QPushButton* BtnSConvert = nullptr;
    QPushButton* BtnMConvert = nullptr;
    QPushButton* BtnExit = nullptr;
    QComboBox* ComboBox1 = nullptr;
    platform::ui::RadioGroup* RadioGroup1 = nullptr;  // channel order
    platform::ui::RadioGroup* RadioGroup2 = nullptr;  // rotation
    QLabel* Label1 = nullptr;
    QLineEdit* EditAPNG = nullptr;
    QCheckBox* CheckBoxY = nullptr;
    QCheckBox* CheckBoxX = nullptr;
    QCheckBox* CheckBoxNBin = nullptr;
    QCheckBox* CheckBoxVNPng = nullptr;
    QPushButton* BtnBmpUP = nullptr;
    QPushButton* BtnBmpDown = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

    // "Picture" area.
    QGroupBox* GroupBox2 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QLabel* Image1 = nullptr;

    // Dialogs (tests answer them through their responders) and the batch timer.
    platform::ui::FileDialog OpenPictureDialog1{platform::ui::FileDialog::Kind::Open};
    platform::ui::FileDialog SaveDialog1{platform::ui::FileDialog::Kind::Save};
    QTimer* Timer1 = nullptr;
    int dialogAccepted = 0;
    // How long "Exit" waits after stopping the batch timer.
    int exitWaitMs = 300;

    // Handlers.
    void FormShow();
    void BtnInputPictureClick();
    void ListBox1Click();
    void BtnSConvertClick();
    void BtnMConvertClick();
    void Timer1Timer();
    void BtnExitClick();
    void File1Click();
    void SaveDialog1CanClose();
    void BtnBmpUPClick();
    void BtnBmpDownClick();
    void Bootloader1Click();
    void ICON1Click();
    void Font1Click();
    void BinFile1Click();
    void GIFTool1Click();
    void WAVTool1Click();
    void Dorvane1Click();

    korvix::picture::PictureConverter& Converter() { return *converter_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Host;
    friend class Host;

    void BuildMenu();
    QGroupBox* BuildControlColumn();
    QGroupBox* BuildPictureArea();
    void ConnectHandlers();
    void UpdateBatchButtons();
    void ListRowChanged();
    void ListItemClicked();

    std::unique_ptr<Host> host_;
    std::unique_ptr<korvix::picture::PictureConverter> converter_;
    korvix::picture::ListClicks listClicks_;
    bool closeAfterBlock_ = false;
};
