// Font library window (placeholder until the tool is built): a top-level window whose Close only hides it.
#pragma once

#include <QWidget>

class TForm4 : public QWidget {
public:
    explicit TForm4(QWidget* parent = nullptr);
};
