// Bin combiner window: six file slots, each a path, a start address and a length, combined into
// one bin with an address list of slot entries. Close only hides it, so the slots stay.
#pragma once

#include "korvix/combine/slots.h"
#include "platform/ui/file_dialog.h"

#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TForm5 : public QWidget {
    Q_OBJECT

  public:
    explicit TForm5(QWidget* parent = nullptr);

    // "File 1" to "File 6": pick the file of a slot.
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    // Key released in the start box of slots 1 to 5: re-pack the slots behind it.
    void Edit2KeyUp();
    void Edit5KeyUp();
    void Edit8KeyUp();
    void Edit11KeyUp();
    void Edit14KeyUp();
    // "File Combine": write the combined bin and its address list.
    void Button4Click();
    // "Close": hides the window.
    void Button5Click();

    // Slot rows: path, start and length boxes.
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QLineEdit* Edit6 = nullptr;
    QLineEdit* Edit7 = nullptr;
    QLineEdit* Edit8 = nullptr;
    QLineEdit* Edit9 = nullptr;
    QLineEdit* Edit10 = nullptr;
    QLineEdit* Edit11 = nullptr;
    QLineEdit* Edit12 = nullptr;
    QLineEdit* Edit13 = nullptr;
    QLineEdit* Edit14 = nullptr;
    QLineEdit* Edit15 = nullptr;
    QLineEdit* Edit16 = nullptr;
    QLineEdit* Edit17 = nullptr;
    QLineEdit* Edit18 = nullptr;

    QPushButton* Button1 = nullptr;  // "File 1"
    QPushButton* Button2 = nullptr;  // "File 2"
    QPushButton* Button3 = nullptr;  // "File 3"
    QPushButton* Button6 = nullptr;  // "File 4"
    QPushButton* Button7 = nullptr;  // "File 5"
    QPushButton* Button8 = nullptr;  // "File 6"
    QPushButton* Button4 = nullptr;  // "File Combine"
    QPushButton* Button5 = nullptr;  // "Close"
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* Label1 = nullptr;  // "Files   "
    QLabel* Label2 = nullptr;  // "Start Address  "
    QLabel* Label3 = nullptr;  // "Length(bytes)   "

    // The open dialog of the slot files and the save dialog of the combined bin; tests answer them
    // through their responders.
    platform::ui::FileDialog OpenDialog1{platform::ui::FileDialog::Kind::Open};
    platform::ui::FileDialog SaveDialog1{platform::ui::FileDialog::Kind::Save};

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct SlotRow {
        QLineEdit* path;
        QLineEdit* start;
        QLineEdit* length;
        QPushButton* button;
    };

    void FormShow();
    void BuildSlotRows();
    void BuildLayout();
    void PickSlot(int slot);
    void Repack(int slot);
    korvix::combine::SlotTexts ReadSlots() const;
    void WriteSlots(const korvix::combine::SlotTexts& texts);

    std::array<SlotRow, korvix::combine::kSlotCount> rows_{};
};
