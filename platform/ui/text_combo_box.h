// A combo box that shows a text with no item chosen: editable, current index -1 until the user
// picks an item from the list (typing drops the chosen item and never picks one; Enter neither picks
// nor adds the text as an item).
#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>

namespace platform::ui {

class TextComboBox : public QComboBox {
public:
    explicit TextComboBox(QWidget* parent = nullptr);

    // Replaces the items and shows `text` with no item chosen.
    void SetItemsAndText(const QStringList& items, const QString& text);
    // Shows `text` and leaves no item chosen.
    void SetTextNoSelection(const QString& text);
    QString Text() const { return currentText(); }
};

}  // namespace platform::ui
