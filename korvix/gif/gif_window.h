// GIF converter window: lists the GIFs of one folder, previews the first frame of the selected one,
// and converts every frame of one GIF or of all listed GIFs into one GIF frame bin with its address
// list. Close only hides it, so the list, the settings and the frame canvas stay.
#pragma once

#include "korvix/gif/gif_converter.h"
#include "korvix/picture/batch_widgets.h"
#include "platform/ui/file_dialog.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;

namespace platform::ui {
class RadioGroup;
}

class TForm6 : public QWidget {
public:
    explicit TForm6(QWidget* parent = nullptr);
    ~TForm6() override;

    // "Ctrl" group.
    QGroupBox* GroupBox1 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QPushButton* Button1 = nullptr;                   // "Input Picture"
    QPushButton* BtnSConvert = nullptr;               // "Single Convert"
    QPushButton* BtnAConvert = nullptr;               // "All Convert"
    QPushButton* Button2 = nullptr;                   // "Close"
    QComboBox* ComboBox1 = nullptr;                   // pixel format
    platform::ui::RadioGroup* RadioGroup1 = nullptr;  // channel order
    platform::ui::RadioGroup* RadioGroup2 = nullptr;  // rotation
    QCheckBox* CheckBoxX = nullptr;
    QCheckBox* CheckBoxY = nullptr;
    QCheckBox* CheckBoxNBin = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

    // "GIF Picture" group.
    QGroupBox* GroupBox2 = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QLabel* Image1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

    // Dialogs (tests answer them through their responders) and the run timer.
    platform::ui::FileDialog OpenDialog1{platform::ui::FileDialog::Kind::Open};
    platform::ui::FileDialog SaveDialog1{platform::ui::FileDialog::Kind::Save};
    QTimer* Timer1 = nullptr;
    int dialogAccepted = 0;

    // Handlers.
    void Button1Click();
    void BtnSConvertClick();
    void BtnAConvertClick();
    void Button2Click();
    void ListBox1Click();
    void Timer1Timer();
    void SaveDialog1CanClose();
    void FormResize();

    korvix::gif::GifConverter& Converter() { return *converter_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Host;

    QGroupBox* BuildControlGroup();
    QGroupBox* BuildPictureGroup();
    void ConnectHandlers();
    void ListRowChanged();
    void ListItemClicked();
    // The run shares the canvas, the list and the range: while it runs, its controls are greyed.
    void UpdateRunControls();

    std::unique_ptr<Host> host_;
    std::unique_ptr<korvix::gif::GifConverter> converter_;
    korvix::picture::ListClicks listClicks_;
};
