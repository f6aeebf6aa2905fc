// "Clear Command List": asks before the active list is emptied.
#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

class TForm3 : public QWidget {
public:
    // `clearActiveList` runs when the user confirms with "OK".
    explicit TForm3(std::function<void()> clearActiveList, QWidget* parent = nullptr);

    void Button1Click();  // "OK"
    void Button2Click();  // "Cancel"

    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

private:
    std::function<void()> clearActiveList_;
};

extern TForm3* Form3;
