// Audio converter window (placeholder until the tool is built): a top-level window whose Close only hides it.
#pragma once

#include <QWidget>

class TForm7 : public QWidget {
public:
    explicit TForm7(QWidget* parent = nullptr);
};
