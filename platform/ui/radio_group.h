// A radio group: a captioned box of exclusive radio buttons with an item index (-1: none chosen).
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QString>
#include <QStringList>

namespace platform::ui {

class RadioGroup : public QGroupBox {
public:
    RadioGroup(const QString& caption, const QStringList& items, int itemIndex, QWidget* parent = nullptr);

    int ItemIndex() const { return buttons_->checkedId(); }
    void SetItemIndex(int index);
    int Count() const { return int(buttons_->buttons().size()); }
    // Emits idClicked(int) when the user picks an item.
    QButtonGroup* Buttons() const { return buttons_; }

private:
    QButtonGroup* buttons_;
};

}  // namespace platform::ui
