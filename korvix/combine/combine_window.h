// Bin combiner window (placeholder until the tool is built): a top-level window whose Close only hides it.
#pragma once

#include <QWidget>

class TForm5 : public QWidget {
public:
    explicit TForm5(QWidget* parent = nullptr);
};
