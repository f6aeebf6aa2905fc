// Bootloader window: the settings of the boot script, "Creat" builds, shows and writes it.
#pragma once

#include <QWidget>

class TForm2 : public QWidget {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
};
