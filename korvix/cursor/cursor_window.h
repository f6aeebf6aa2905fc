// Cursor editor window (placeholder until the tool is built): a top-level window whose Close only hides it.
#pragma once

#include <QWidget>

class TForm3 : public QWidget {
public:
    explicit TForm3(QWidget* parent = nullptr);
};
