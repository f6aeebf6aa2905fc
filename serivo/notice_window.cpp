/*
 * Builds the fixed-size borderless notice window with its blue label and shows it briefly, centred
 * over another window. ShowNotice keeps processing messages while it waits, and showing_ makes a
 * nested call from that processing return at once.
 */
#include "serivo/notice_window.h"

#include <QFont>
#include <QLabel>
#include <QThread>

#include "platform/ui/ui.h"

TForm4* Form4 = nullptr;

TForm4::TForm4(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setFixedSize(423, 161);
    Label1 = new QLabel(QStringLiteral("No thing to send!    "), this);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(32);
    Label1->setFont(font);
    Label1->setStyleSheet(QStringLiteral("color: blue;"));
    Label1->setGeometry(24, 56, 390, 48);
}

void TForm4::ShowNotice(QWidget* over) {
    // A notice asked for while one is up (from the messages it processes) is not stacked.
    if (showing_) {
        return;
    }
    showing_ = true;
    const QRect main = over->geometry();
    move(main.x() + (main.width() - width()) / 2, main.y() + (main.height() - height()) / 2);
    show();
    // 100 steps of 5 ms: about half a second, plus the time spent processing messages.
    for (int step = 0; step < 100; ++step) {
        platform::ui::ProcessMessages();
        QThread::msleep(5);
    }
    close();
    showing_ = false;
}
