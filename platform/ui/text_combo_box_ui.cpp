// Editable combo box that keeps "no item chosen" until the user picks one.
#include "platform/ui/text_combo_box.h"

#include <QLineEdit>

namespace platform::ui {

TextComboBox::TextComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // No completer: completing a typed text would choose an item the user did not pick.
    setCompleter(nullptr);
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
