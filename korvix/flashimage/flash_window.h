// Flash image builder window (placeholder until the tool is built): a top-level window whose Close only hides it.
#pragma once

#include <QWidget>

class TForm8 : public QWidget {
public:
    explicit TForm8(QWidget* parent = nullptr);
};
