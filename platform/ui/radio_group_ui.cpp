/*
 * Builds a caption box of radio buttons stacked top to bottom, each added to an exclusive button
 * group under its list position as id, so the checked id is the item index and -1 when none is
 * checked.
 */
#include "platform/ui/radio_group.h"

#include <QRadioButton>
#include <QVBoxLayout>

namespace platform::ui {

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, int itemIndex, QWidget* parent)
    : QGroupBox(caption, parent), buttons_(new QButtonGroup(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(2);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        // The id is the list position, so checkedId and button(index) use item indexes directly.
        buttons_->addButton(button, i);
        layout->addWidget(button);
    }
    SetItemIndex(itemIndex);
}

// Any index with no button, such as -1 or Count(), clears the choice instead of leaving the old
// one checked.
void RadioGroup::SetItemIndex(int index) {
    if (QAbstractButton* button = buttons_->button(index)) {
        button->setChecked(true);
        return;
    }
    // No item: an exclusive group keeps one checked unless exclusivity is lifted for the moment.
    if (QAbstractButton* checked = buttons_->checkedButton()) {
        buttons_->setExclusive(false);
        checked->setChecked(false);
        buttons_->setExclusive(true);
    }
}

}  // namespace platform::ui
