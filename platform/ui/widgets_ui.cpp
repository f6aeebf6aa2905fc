// Digits-only edits, centring, the message pump and integer edit text.
#include "platform/ui/ui.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

namespace platform::ui {
namespace {

constexpr const char* kDigitsOnlyProperty = "platformDigitsOnly";

// Refuses typed characters that are not 0-9, as the Windows number style does. Editing keys carry
// control characters or no text and pass; so do shortcuts, and pasting is not looked at.
class DigitsOnlyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return QObject::eventFilter(watched, event);
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            return false;
        }
        for (QChar c : key->text()) {
            if (c.isPrint() && (c < QLatin1Char('0') || c > QLatin1Char('9'))) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace

void SetDigitsOnly(QLineEdit* edit) {
    if (edit == nullptr || IsDigitsOnly(edit)) {
        return;
    }
    edit->installEventFilter(new DigitsOnlyFilter(edit));
    edit->setProperty(kDigitsOnlyProperty, true);
}

bool IsDigitsOnly(const QLineEdit* edit) {
    return edit != nullptr && edit->property(kDigitsOnlyProperty).toBool();
}

void CenterOnScreen(QWidget* window) {
    QScreen* screen = window->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->geometry();
    const QSize size = window->frameGeometry().size();
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

void ProcessMessages() { QCoreApplication::processEvents(); }

int ReadIntegerText(const QLineEdit* edit) { return platform::StrToInt(U8(edit->text())); }

}  // namespace platform::ui
