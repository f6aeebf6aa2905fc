// Serivo: the serial terminal for the display module.
#include "platform/ui/ui.h"
#include "serivo/clear_window.h"
#include "serivo/notice_window.h"
#include "serivo/terminal_window.h"

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Serivo"));
    // The main window ends the program; it quits the application itself when it closes.
    app.setQuitOnLastWindowClosed(false);
    TForm1 form1;
    Form1 = &form1;
    TForm3 form3([&form1] { form1.ClearActiveList(); });
    Form3 = &form3;
    TForm4 form4;
    Form4 = &form4;
    form1.show();
    const int result = QApplication::exec();
    Form4 = nullptr;
    Form3 = nullptr;
    Form1 = nullptr;
    return result;
}
