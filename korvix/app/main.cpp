// Korvix: the main window with the picture converter and the tool windows it opens.
#include <exception>

#include "korvix/app/forms.h"
#include "platform/ui/ui.h"

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Korvix"));
    try {
        std::unique_ptr<TForm1> mainWindow = CreateForms();
        mainWindow->show();
        QApplication::exec();
    } catch (const std::exception& error) {
        platform::ui::ShowException(error);
    } catch (...) {
        platform::ui::ShowUnknownException();
    }
    return 0;
}
