// Message boxes, the standard error box and the exception net of the application object.
#include "platform/ui/ui.h"

#include <QMessageBox>

namespace platform::ui {
namespace {

// When a handler is set, Run passes every message to it and shows no box, so callers get its
// answer instead of the user's.
MessageHandler& Handler() {
    static MessageHandler handler;
    return handler;
}

// Each Buttons value has a case; the final return only covers a value outside the enum.
QMessageBox::StandardButtons ToQt(Buttons buttons) {
    switch (buttons) {
    case Buttons::Ok: return QMessageBox::Ok;
    case Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// Any result other than Ok, Yes or No, such as Cancel, is reported as Cancel.
Answer FromQt(int button) {
    switch (button) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

Answer Run(const MessageEvent& event) {
    if (Handler()) {
        return Handler()(event);
    }
    // Kinds other than Error and Question show no icon.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    if (event.kind == MessageKind::Error) {
        icon = QMessageBox::Critical;
    } else if (event.kind == MessageKind::Question) {
        icon = QMessageBox::Question;
    }
    // The box takes the active window as its parent, or no parent when no window is active.
    QMessageBox box(icon, event.title, event.text, ToQt(event.buttons), QApplication::activeWindow());
    return FromQt(box.exec());
}

}  // namespace

QString ProgramName() { return QCoreApplication::applicationName(); }

void SetMessageHandler(MessageHandler handler) { Handler() = std::move(handler); }

void ShowMessage(const QString& text) { Run({MessageKind::Message, ProgramName(), text, Buttons::Ok}); }

void ShowMessage(std::string_view utf8) { ShowMessage(Q(utf8)); }

void ShowErrorBox(const QString& text) { Run({MessageKind::Error, ProgramName(), text, Buttons::Ok}); }

// An empty title falls back to the program name, as ShowMessage and ShowErrorBox always use.
Answer Ask(const QString& text, Buttons buttons, const QString& title) {
    return Run({MessageKind::Question, title.isEmpty() ? ProgramName() : title, text, buttons});
}

void ShowException(const std::exception& error) { ShowErrorBox(QString::fromUtf8(error.what())); }

// No message is known, so the error box shows empty text.
void ShowUnknownException() { ShowErrorBox(QString()); }

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

// An exception escaping an event handler is shown as an error box instead of ending the program,
// and the event then counts as not handled.
bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowUnknownException();
    }
    return false;
}

}  // namespace platform::ui
