// Qt pieces shared by every window of both programs: message boxes, the standard error box, the
// guard that every event handler runs in, the digits-only edit style, centring and the message pump.
#pragma once

#include <QApplication>
#include <QObject>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/text/text.h"

class QLineEdit;

namespace platform::ui {

// ---- Message boxes -----------------------------------------------------------------------------

enum class MessageKind {
    Message,   // ShowMessage: plain OK box
    Error,     // the standard error box of an escaped exception (stop icon)
    Question,  // Ask
};

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

struct MessageEvent {
    MessageKind kind = MessageKind::Message;
    QString title;
    QString text;
    Buttons buttons = Buttons::Ok;
};

// The title of every message box: the program's name (QCoreApplication::applicationName()).
QString ProgramName();

// Modal OK box titled with the program's name, no icon.
void ShowMessage(const QString& text);
void ShowMessage(std::string_view utf8);
// The standard error box: modal OK box with the stop icon, titled with the program's name.
void ShowErrorBox(const QString& text);
// Modal box with a choice of buttons; the title defaults to the program's name.
Answer Ask(const QString& text, Buttons buttons, const QString& title = QString());

// Tests (offscreen, nobody to press OK) route every box above to this handler instead of showing
// it; the handler's answer is returned by Ask (ShowMessage and ShowErrorBox ignore it). Pass an
// empty function to show real boxes again.
using MessageHandler = std::function<Answer(const MessageEvent&)>;
void SetMessageHandler(MessageHandler handler);

// ---- Handler guard -----------------------------------------------------------------------------

// Shows the standard error box for an exception that ended a handler. EConvertError carries the
// text "'%s' is not a valid integer value"; any other exception shows its what(); anything that is
// not an exception shows an empty text.
void ShowException(const std::exception& error);
void ShowUnknownException();

// Runs one event handler; no exception leaves it (none may cross Qt's event loop).
template <class F>
void Guarded(QWidget* owner, F&& handler) noexcept {
    (void)owner;
    try {
        std::forward<F>(handler)();
    } catch (const platform::EConvertError& error) {
        ShowException(error);
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowUnknownException();
    }
}

namespace detail {
template <class Receiver, class F, class... Args>
void InvokeHandler(Receiver* receiver, F& handler, Args&&... args) {
    if constexpr (std::is_member_function_pointer_v<F>) {
        if constexpr (std::is_invocable_v<F&, Receiver*, Args...>) {
            std::invoke(handler, receiver, std::forward<Args>(args)...);
        } else {
            std::invoke(handler, receiver);
        }
    } else if constexpr (std::is_invocable_v<F&, Args...>) {
        handler(std::forward<Args>(args)...);
    } else {
        handler();
    }
}
}  // namespace detail

// Connects a signal to a handler that runs inside Guarded. The handler is a member function of the
// receiver (&TForm1::BtnExitClick) or any callable; it may take the signal's arguments or none.
//   Connect(BtnExit, &QPushButton::clicked, this, &TForm1::BtnExitClick);
template <class Sender, class Signal, class Receiver, class F>
QMetaObject::Connection Connect(Sender* sender, Signal signal, Receiver* receiver, F handler) {
    QWidget* owner = nullptr;
    if constexpr (std::is_base_of_v<QWidget, Receiver>) {
        owner = receiver;
    }
    return QObject::connect(sender, signal, receiver, [receiver, owner, handler](auto&&... args) mutable {
        Guarded(owner, [&] { detail::InvokeHandler(receiver, handler, args...); });
    });
}

// The application object: an exception that escapes any event handler (one not wrapped in Guarded)
// is shown in the standard error box instead of ending the program.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// ---- Edits, windows, message pump --------------------------------------------------------------

// Digits-only edit style: typed characters other than 0-9 are refused; editing keys, shortcuts and
// pasted text pass unfiltered. Installing it again on the same edit changes nothing.
void SetDigitsOnly(QLineEdit* edit);
bool IsDigitsOnly(const QLineEdit* edit);

// Centres a window on its screen: top = (screen height - window height) / 2 and left likewise,
// integer halves, window size including its frame.
void CenterOnScreen(QWidget* window);

// Processes pending window messages (QCoreApplication::processEvents).
void ProcessMessages();

// Integer text of an edit box read as decimal the way the run-time library does; throws
// EConvertError ("'%s' is not a valid integer value") for a non-number or an empty box.
int ReadIntegerText(const QLineEdit* edit);

// UTF-8 <-> QString.
inline QString Q(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }
inline std::string U8(const QString& text) { return text.toStdString(); }

}  // namespace platform::ui
