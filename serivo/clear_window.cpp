/*
 * Builds the fixed-size confirmation window and wires its two buttons through the guarded Connect.
 * OK runs the clear callback, when one was given, and then closes; Cancel only closes.
 */
#include "serivo/clear_window.h"

#include <QLabel>
#include <QPushButton>

#include "platform/ui/ui.h"

TForm3* Form3 = nullptr;

TForm3::TForm3(std::function<void()> clearActiveList, QWidget* parent)
    : QWidget(parent, Qt::Window), clearActiveList_(std::move(clearActiveList)) {
    setWindowTitle(QStringLiteral("Clear Command List"));
    setFixedSize(379, 140);
    auto* question = new QLabel(QStringLiteral("Clear Command List"), this);
    question->setGeometry(24, 24, 330, 24);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(80, 88, 90, 28);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setGeometry(210, 88, 90, 28);
    platform::ui::Connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    platform::ui::Connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
    platform::ui::CenterOnScreen(this);
}

void TForm3::Button1Click() {
    // An empty callback is allowed; OK then just closes the window.
    if (clearActiveList_) {
        clearActiveList_();
    }
    close();
}

void TForm3::Button2Click() {
    close();
}
