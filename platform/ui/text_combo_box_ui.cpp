// Editable combo box that keeps "no item chosen" until the user picks one.
#include "platform/ui/text_combo_box.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace platform::ui {

TextComboBox::TextComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // No completer: completing a typed text would choose an item the user did not pick.
    setCompleter(nullptr);
    // Qt chooses the item that matches a typed text when editing finishes (Enter or focus
    // leaving); a typed text must keep no item chosen.
    QObject::disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    // Typing drops the chosen item, as in a drop-down combo box whose edit the user changed.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        const int cursor = lineEdit()->cursorPosition();
        const QSignalBlocker blocker(this);
        SetTextNoSelection(text);
        lineEdit()->setCursorPosition(cursor);
    });
    setCurrentIndex(-1);
}

void TextComboBox::SetItemsAndText(const QStringList& items, const QString& text) {
    clear();
    addItems(items);
    SetTextNoSelection(text);
}

void TextComboBox::SetTextNoSelection(const QString& text) {
    setCurrentIndex(-1);
    setEditText(text);
}

}  // namespace platform::ui
