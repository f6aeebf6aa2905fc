// The notice window "No thing to send!    ": shown for about half a second over the main window
// when a command line gives no bytes.
#pragma once

#include <QWidget>

class QLabel;

class TForm4 : public QWidget {
public:
    explicit TForm4(QWidget* parent = nullptr);

    // Centres the notice on `over`, shows it without blocking for about half a second while
    // pending messages are processed, then closes it.
    void ShowNotice(QWidget* over);

    QLabel* Label1 = nullptr;

private:
    bool showing_ = false;
};

extern TForm4* Form4;
