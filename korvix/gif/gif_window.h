// GIF converter window (placeholder until the tool is built): a top-level window whose Close only hides it.
#pragma once

#include <QWidget>

class TForm6 : public QWidget {
public:
    explicit TForm6(QWidget* parent = nullptr);
};
