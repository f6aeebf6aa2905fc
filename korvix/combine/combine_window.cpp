/*
 * Builds and drives the six-slot bin combiner window. The constructor creates eighteen boxes and
 * six pick buttons, lays them out, and leaves only the first pick button enabled; each later one
 * is enabled by a successful pick of the slot before it. Each action copies the boxes into
 * SlotTexts with ReadSlots, lets the korvix::combine functions change that copy, and writes it
 * back with WriteSlots, so the slot rules stay out of the widget code. Key releases in the start
 * boxes of slots 1 to 5 reach Repack through the event filter. The combine button reads a working
 * copy, asks for the output name and shows the entries and messages CombineBins returns.
 */
#include "korvix/combine/combine_window.h"

#include "korvix/combine/combined_bin.h"
#include "platform/ui/ui.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

using korvix::combine::kSlotCount;
using korvix::combine::SlotTexts;
using platform::ui::Q;
using platform::ui::U8;

namespace {

// Used both as the default name and as the filter of both dialogs.
constexpr const char* kBinPattern = "*.bin";
// The start boxes with a key-up handler: slots 1 to 5; typing in slot 6 re-packs nothing.
constexpr int kRepackedSlots = 5;

// Boxes are made without a parent; the layout set on the window later takes them over.
QLineEdit* NewEdit(const QString& name, bool readOnly, const QString& text) {
    auto* edit = new QLineEdit(text);
    edit->setObjectName(name);
    edit->setReadOnly(readOnly);
    return edit;
}

}  // namespace

// Qt::Window makes this a top-level window even when it has a parent.
TForm5::TForm5(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("BinFile Combine"));
    BuildSlotRows();
    BuildLayout();
    OpenDialog1.title = QStringLiteral("Open");
    // A name typed for a file that does not exist yet is created empty when it is picked.
    OpenDialog1.mustExist = false;
    SaveDialog1.title = QStringLiteral("Save As");
    // Only slot 1's button starts enabled; PickSlot enables the next one after a successful pick.
    for (int slot = 1; slot < kSlotCount; ++slot) {
        rows_[slot].button->setEnabled(false);
    }
    Memo1->clear();
    resize(760, 460);
    platform::ui::CenterOnScreen(this);
}

void TForm5::BuildSlotRows() {
    // Edit1 to Edit18 run row by row, so edit i belongs to slot i / 3, in column i % 3 (path,
    // start, length).
    QLineEdit** edits[] = {&Edit1,  &Edit2,  &Edit3,  &Edit4,  &Edit5,  &Edit6,  &Edit7,  &Edit8,  &Edit9,
                           &Edit10, &Edit11, &Edit12, &Edit13, &Edit14, &Edit15, &Edit16, &Edit17, &Edit18};
    for (int i = 0; i < 18; ++i) {
        const int column = i % 3;
        // Paths and lengths are only ever written by a pick; slot 1 always starts at 0.
        const bool readOnly = column != 1 || i == 1;
        *edits[i] = NewEdit(QStringLiteral("Edit%1").arg(i + 1), readOnly,
                            column == 0 ? QString() : QStringLiteral("0"));
    }
    // Slots 4 to 6 use Button6 to Button8 because Button4 and Button5 are the combine and close
    // buttons; object names follow the member names, not the slot numbers.
    const std::pair<QPushButton**, int> buttons[] = {{&Button1, 1}, {&Button2, 2}, {&Button3, 3},
                                                     {&Button6, 6}, {&Button7, 7}, {&Button8, 8}};
    for (int slot = 0; slot < kSlotCount; ++slot) {
        auto* button = new QPushButton(QStringLiteral("File %1").arg(slot + 1));
        button->setObjectName(QStringLiteral("Button%1").arg(buttons[slot].second));
        *buttons[slot].first = button;
        rows_[slot] = {*edits[3 * slot], *edits[3 * slot + 1], *edits[3 * slot + 2], button};
    }
    // Only start boxes get the filter, and only for slots 1 to 5, matching the five handlers in
    // eventFilter.
    for (int slot = 0; slot < kRepackedSlots; ++slot) {
        rows_[slot].start->installEventFilter(this);
    }

    using F = TForm5;
    // The handlers are listed in slot order, so picks[slot] belongs to rows_[slot].
    void (F::*picks[])() = {&F::Button1Click, &F::Button2Click, &F::Button3Click,
                            &F::Button6Click, &F::Button7Click, &F::Button8Click};
    for (int slot = 0; slot < kSlotCount; ++slot) {
        platform::ui::Connect(rows_[slot].button, &QPushButton::clicked, this, picks[slot]);
    }
}

void TForm5::BuildLayout() {
    Label1 = new QLabel(QStringLiteral("Files   "));
    Label2 = new QLabel(QStringLiteral("Start Address  "));
    Label3 = new QLabel(QStringLiteral("Length(bytes)   "));
    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Label2, 0, 1);
    grid->addWidget(Label3, 0, 2);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const SlotRow& row = rows_[slot];
        grid->addWidget(row.path, slot + 1, 0);
        grid->addWidget(row.start, slot + 1, 1);
        grid->addWidget(row.length, slot + 1, 2);
        grid->addWidget(row.button, slot + 1, 3);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnMinimumWidth(1, 110);
    grid->setColumnMinimumWidth(2, 110);

    Button4 = new QPushButton(QStringLiteral("File Combine"));
    Button5 = new QPushButton(QStringLiteral("Close"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button4);
    buttons->addWidget(Button5);

    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addLayout(buttons);
    column->addWidget(Memo1, 1);

    platform::ui::Connect(Button4, &QPushButton::clicked, this, &TForm5::Button4Click);
    platform::ui::Connect(Button5, &QPushButton::clicked, this, &TForm5::Button5Click);
}

// FormShow runs on every show, not only the first, so the digit filters are applied again each
// time.
void TForm5::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    platform::ui::Guarded(this, [this] { FormShow(); });
}

void TForm5::FormShow() {
    for (const SlotRow& row : rows_) {
        platform::ui::SetDigitsOnly(row.start);
        platform::ui::SetDigitsOnly(row.length);
    }
}

// By key release the typed character is already in the box, so ReadSlots sees the new start. The
// event is still passed on to QWidget::eventFilter afterwards.
bool TForm5::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease) {
        using F = TForm5;
        static constexpr void (F::*kKeyUps[kRepackedSlots])() = {
            &F::Edit2KeyUp, &F::Edit5KeyUp, &F::Edit8KeyUp, &F::Edit11KeyUp, &F::Edit14KeyUp};
        for (int slot = 0; slot < kRepackedSlots; ++slot) {
            if (watched == rows_[slot].start) {
                const auto keyUp = kKeyUps[slot];
                platform::ui::Guarded(this, [this, keyUp] { (this->*keyUp)(); });
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm5::Button1Click() { PickSlot(0); }
void TForm5::Button2Click() { PickSlot(1); }
void TForm5::Button3Click() { PickSlot(2); }
void TForm5::Button6Click() { PickSlot(3); }
void TForm5::Button7Click() { PickSlot(4); }
void TForm5::Button8Click() { PickSlot(5); }

void TForm5::Edit2KeyUp() { Repack(0); }
void TForm5::Edit5KeyUp() { Repack(1); }
void TForm5::Edit8KeyUp() { Repack(2); }
void TForm5::Edit11KeyUp() { Repack(3); }
void TForm5::Edit14KeyUp() { Repack(4); }

SlotTexts TForm5::ReadSlots() const {
    SlotTexts texts;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        texts[slot] = {U8(rows_[slot].path->text()), U8(rows_[slot].start->text()),
                       U8(rows_[slot].length->text())};
    }
    return texts;
}

// Each slot's path, start and length text are compared with the window's text and set only when
// they differ.
void TForm5::WriteSlots(const SlotTexts& texts) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // Only changed boxes are written, so the box being typed in keeps its cursor.
        const std::pair<QLineEdit*, const std::string*> boxes[] = {{rows_[slot].path, &texts[slot].path},
                                                                   {rows_[slot].start, &texts[slot].start},
                                                                   {rows_[slot].length, &texts[slot].length}};
        for (const auto& [edit, text] : boxes) {
            const QString value = Q(*text);
            if (edit->text() != value) {
                edit->setText(value);
            }
        }
    }
}

void TForm5::PickSlot(int slot) {
    // The name is reset to the pattern on every pick, so the dialog never proposes the previous
    // slot's file.
    OpenDialog1.fileName = QString::fromLatin1(kBinPattern);
    OpenDialog1.filter = QString::fromLatin1(kBinPattern);
    // Cancelling, or confirming an empty name, leaves every slot unchanged.
    if (!OpenDialog1.Execute(this) || OpenDialog1.fileName.isEmpty()) {
        return;
    }
    SlotTexts texts = ReadSlots();
    const korvix::combine::PickResult picked =
        korvix::combine::PickSlotFile(texts, slot, U8(OpenDialog1.fileName));
    // The texts are written back even when a message follows, because PickSlotFile can store the
    // path after a failed open.
    WriteSlots(texts);
    // This code only enables buttons; it never disables one.
    if (picked.enableNext) {
        rows_[slot + 1].button->setEnabled(true);
    }
    if (!picked.message.empty()) {
        platform::ui::ShowMessage(picked.message);
    }
}

// If RepackSlots throws platform::EConvertError, as the fuzz test expects for a start that doesn't
// parse, WriteSlots is skipped and the boxes keep what was typed.
void TForm5::Repack(int slot) {
    SlotTexts texts = ReadSlots();
    korvix::combine::RepackSlots(texts, slot);
    WriteSlots(texts);
}

void TForm5::Button4Click() {
    using namespace korvix::combine;
    // The working copy is read before the save dialog, so boxes that don't parse throw before the
    // dialog opens, and later edits don't affect this combine.
    const WorkingCopy copy = ReadWorkingCopy(ReadSlots());
    SaveDialog1.fileName = QString::fromLatin1(kBinPattern);
    SaveDialog1.filter = QString::fromLatin1(kBinPattern);
    if (!SaveDialog1.Execute(this)) {
        return;
    }
    // Let the dialog close before the files are opened.
    platform::ui::ProcessMessages();
    // The callback handed to CombineBins sleeps 50 ms each time it is called.
    const CombineResult result = CombineBins(copy, U8(SaveDialog1.fileName), [] { QThread::msleep(50); });
    // The memo is replaced only when CombineBins reports it emptied; the entries are joined one
    // per line.
    if (result.memoEmptied) {
        QStringList lines;
        for (const std::string& entry : result.entries) {
            lines << Q(entry);
        }
        Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    }
    // Every message is shown in the order CombineBins returned it, the last being its final
    // result.
    for (const std::string& message : result.messages) {
        platform::ui::ShowMessage(message);
    }
}

// close() hides the window without destroying it, so the slot texts are still there when it is
// shown again.
void TForm5::Button5Click() { close(); }
