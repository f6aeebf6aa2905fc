/*
 * Tests the shared Qt helpers under the test application, with every message box recorded in a
 * list instead of shown. Each test builds its widgets on the stack, drives them with clicks, sent
 * key events or responders, and checks the visible result: the guard's error boxes, digit
 * filtering, centring, filter translation, dialog results, combo selection, the radio index,
 * progress painting and the pacing of the message pump. The fixture installs the recording handler
 * in SetUp and removes it in TearDown, so real boxes come back even after a failed assertion ends
 * a test early.
 */
#include "platform/ui/file_dialog.h"
#include "platform/ui/font_dialog.h"
#include "platform/ui/progress.h"
#include "platform/ui/radio_group.h"
#include "platform/ui/text_combo_box.h"
#include "platform/ui/test_application.h"
#include "platform/ui/ui.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using namespace platform::ui;

// Called first in every SetUp, so the application object exists before any widget a test builds.
QApplication& App() { return platform::ui::TestApplication(); }

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // Records each box and answers Yes; the end of the guard test reads that answer back
        // through Ask.
        SetMessageHandler([this](const MessageEvent& e) {
            events.push_back(e);
            return Answer::Yes;
        });
    }
    // An empty function restores real boxes, so the handler that captures this fixture does not
    // outlive it.
    void TearDown() override { SetMessageHandler({}); }
    std::vector<MessageEvent> events;
};

// One member counts clicks and the other throws EConvertError, so one signal exercises both the
// normal path and the guarded path through Connect.
class Receiver : public QWidget {
public:
    int clicks = 0;
    void Click() { ++clicks; }
    void Bad() { throw platform::EConvertError(platform::InvalidIntegerMessage("abc")); }
};

TEST_F(UiTest, GuardShowsErrorBoxAndNothingEscapes) {
    Receiver receiver;
    QPushButton button;
    // Three handlers hang on one signal: a member that takes no arguments, a member that throws,
    // and a lambda that takes the clicked bool. Each runs in its own Guarded call, so a throw does
    // not stop the handlers after it.
    Connect(&button, &QPushButton::clicked, &receiver, &Receiver::Click);
    Connect(&button, &QPushButton::clicked, &receiver, &Receiver::Bad);
    Connect(&button, &QPushButton::clicked, &receiver, [](bool) { throw std::runtime_error("boom"); });
    button.click();
    EXPECT_EQ(receiver.clicks, 1);
    // Two error boxes arrive in connection order: first the EConvertError with its integer
    // message, then the runtime_error's what().
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, MessageKind::Error);
    EXPECT_EQ(events[0].text, QStringLiteral("'abc' is not a valid integer value"));
    // The title comes from ProgramName, which is the application name.
    EXPECT_EQ(events[0].title, QStringLiteral("Korvix"));
    EXPECT_EQ(events[1].text, QStringLiteral("boom"));

    ShowMessage(QStringLiteral("Convert ok"));
    EXPECT_EQ(events.back().kind, MessageKind::Message);
    EXPECT_EQ(events.back().title, QStringLiteral("Korvix"));
    // Ask returns whatever the handler answers, here Yes.
    EXPECT_EQ(Ask(QStringLiteral("?"), Buttons::YesNo), Answer::Yes);
}

// Sends one key press straight to the edit, so an installed event filter sees it exactly as typed
// input.
void Type(QLineEdit& edit, const QString& text, Qt::Key key = Qt::Key_unknown, Qt::KeyboardModifiers mods = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(&edit, &press);
}

TEST_F(UiTest, DigitsOnlyRefusesTypedNonDigitsButNotPaste) {
    QLineEdit edit;
    SetDigitsOnly(&edit);
    // The second install changes nothing, because SetDigitsOnly checks the property before adding
    // a filter.
    SetDigitsOnly(&edit);
    EXPECT_TRUE(IsDigitsOnly(&edit));
    Type(edit, QStringLiteral("1"), Qt::Key_1);
    // The letter, the minus sign and the space are printable non-digits and are refused, so only 1
    // and 5 reach the edit.
    Type(edit, QStringLiteral("a"), Qt::Key_A);
    Type(edit, QStringLiteral("-"), Qt::Key_Minus);
    Type(edit, QStringLiteral(" "), Qt::Key_Space);
    Type(edit, QStringLiteral("5"), Qt::Key_5);
    EXPECT_EQ(edit.text(), QStringLiteral("15"));
    // Backspace carries a control character, which isPrint rejects, so it passes the filter and
    // deletes the 5.
    Type(edit, QStringLiteral("\b"), Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("1"));
    edit.insert(QStringLiteral("x"));  // what a paste does
    EXPECT_EQ(edit.text(), QStringLiteral("1x"));
    // The pasted x makes the text non-numeric, so reading it throws.
    EXPECT_THROW(ReadIntegerText(&edit), platform::EConvertError);
    edit.setText(QStringLiteral("150"));
    EXPECT_EQ(ReadIntegerText(&edit), 150);
}

// Odd sizes make the integer halving visible: on a 1920-pixel-wide screen, (1920 - 301) / 2 = 1619
// / 2 = 809, and the half pixel is dropped.
TEST_F(UiTest, CenterOnScreenUsesIntegerHalves) {
    QWidget window;
    window.resize(301, 201);
    CenterOnScreen(&window);
    const QRect screen = window.screen()->geometry();
    EXPECT_EQ(window.x(), screen.x() + (screen.width() - 301) / 2);
    EXPECT_EQ(window.y(), screen.y() + (screen.height() - 201) / 2);
}

// The expected strings pin the rules: a bare pattern passes unchanged, description|pattern pairs
// join with ;;, semicolons inside patterns become spaces, and a description that already ends in
// its patterns does not get them added a second time.
TEST_F(UiTest, WindowsFiltersBecomeQtFilters) {
    EXPECT_EQ(QtFilterFromWindows(QStringLiteral("*.bin")), QStringLiteral("*.bin"));
    EXPECT_EQ(QtFilterFromWindows(QStringLiteral("All (*.a;*.b)|*.a;*.b|Bitmaps (*.bmp)|*.bmp")),
              QStringLiteral("All (*.a *.b);;Bitmaps (*.bmp)"));
    EXPECT_EQ(QtFilterFromWindows(QStringLiteral("Text|*.txt")), QStringLiteral("Text (*.txt)"));
}

// The responder takes the place of the real dialog: it sees the proposed name and returns the
// chosen path, or an empty optional for cancel.
TEST_F(UiTest, FileDialogCountsOnlyConfirmedChoices) {
    FileDialog dialog(FileDialog::Kind::Save);
    dialog.fileName = QStringLiteral("Picture-");
    QString proposed;
    dialog.responder = [&](const FileDialog& d) -> std::optional<QString> {
        proposed = d.fileName;
        return QStringLiteral("/tmp/x/out");
    };
    EXPECT_TRUE(dialog.Execute(nullptr));
    EXPECT_EQ(proposed, QStringLiteral("Picture-"));
    EXPECT_EQ(dialog.fileName, QStringLiteral("/tmp/x/out"));
    dialog.responder = [](const FileDialog&) { return std::optional<QString>(); };
    // Cancelling returns false and leaves fileName at the last confirmed choice.
    EXPECT_FALSE(dialog.Execute(nullptr));
    EXPECT_EQ(dialog.fileName, QStringLiteral("/tmp/x/out"));
}

TEST_F(UiTest, FontDialogShowsPointsAndReturnsPixels) {
    FontDialog dialog;
    dialog.font = QFont(QStringLiteral("No Such Face"));
    dialog.font.setPixelSize(14);
    const QFont shown = dialog.ShownFont();
    EXPECT_TRUE(QFontDatabase::hasFamily(shown.family())) << shown.family().toStdString();
    // The 14-pixel font is shown in points, because the dialog lists sizes in points.
    EXPECT_DOUBLE_EQ(shown.pointSizeF(), 10.5);
    struct Case {
        int points;  // what the dialog returns; it lists whole points
        int pixels;
    };
    // 10.5 points show as 11: confirming that size keeps the 14 pixels, another size is converted.
    for (const Case& c : {Case{11, 14}, Case{12, 16}, Case{9, 12}, Case{11, 15}}) {
        dialog.responder = [&](const FontDialog& d) -> std::optional<QFont> {
            QFont f = d.ShownFont();
            f.setPointSize(c.points);
            return f;
        };
        EXPECT_TRUE(dialog.Execute(nullptr));
        EXPECT_EQ(dialog.font.pixelSize(), c.pixels) << c.points;
        EXPECT_EQ(dialog.font.family(), QStringLiteral("No Such Face"));  // the stand-in, confirmed
    }
    dialog.responder = [](const FontDialog&) { return std::optional<QFont>(); };
    EXPECT_FALSE(dialog.Execute(nullptr));
    // The 15 pixels of the last confirmed case survive the cancel.
    EXPECT_EQ(dialog.font.pixelSize(), 15);
    // Another face is taken as chosen.
    const QStringList families = QFontDatabase::families();
    // Picks any installed family other than the one shown; a changed family alone counts as a
    // choice.
    const auto other = std::find_if(families.begin(), families.end(),
                                    [&](const QString& f) { return f != shown.family(); });
    ASSERT_NE(other, families.end());
    dialog.responder = [&](const FontDialog& d) -> std::optional<QFont> {
        QFont f = d.ShownFont();
        f.setFamily(*other);
        return f;
    };
    EXPECT_TRUE(dialog.Execute(nullptr));
    EXPECT_EQ(dialog.font.family(), *other);
}

TEST_F(UiTest, TextComboBoxShowsTextWithNoItemChosen) {
    TextComboBox combo;
    // Text equal to an item still leaves no item chosen; only setCurrentIndex, which stands for
    // the user's pick, moves Text to an item.
    combo.SetItemsAndText({QStringLiteral("COM1"), QStringLiteral("COM2")}, QStringLiteral("COM2"));
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.Text(), QStringLiteral("COM2"));
    combo.setCurrentIndex(0);  // the user picks
    EXPECT_EQ(combo.Text(), QStringLiteral("COM1"));
}

TEST_F(UiTest, RadioGroupKeepsOneItemIndex) {
    RadioGroup group(QStringLiteral("RGB"), {QStringLiteral("RGB"), QStringLiteral("BGR")}, 0);
    EXPECT_EQ(group.ItemIndex(), 0);
    group.SetItemIndex(1);
    EXPECT_EQ(group.ItemIndex(), 1);
    // -1 is kept as "nothing chosen", and Count stays at the two buttons.
    group.SetItemIndex(-1);
    EXPECT_EQ(group.ItemIndex(), -1);
    EXPECT_EQ(group.Count(), 2);
}

TEST_F(UiTest, ProgressPositionsArePaintedWithTheNextMessagePass) {
    QProgressBar bar;
    bar.setRange(0, 100);
    bar.resize(400, 20);
    bar.show();
    // This first pass clears the paints caused by show() before the counter starts.
    ProcessMessages();
    const PaintCount count(&bar);
    int changes = 0;
    QObject::connect(&bar, &QProgressBar::valueChanged, [&] { ++changes; });
    for (int position = 0; position <= 100; ++position) {
        SetProgressPosition(&bar, position);
        SetProgressPosition(&bar, position);  // the same position again is not set
    }
    EXPECT_EQ(bar.value(), 100);
    // The loop makes 202 calls for 101 positions (0 to 100), so each position changes the value
    // exactly once.
    EXPECT_EQ(changes, 101);  // a new bar stands below its range
    // Nothing has been painted yet, because the updates only queue while the event loop does not
    // run.
    EXPECT_EQ(count.paints, 0);
    ProcessMessages();
    // All the queued updates merge into a single paint.
    EXPECT_EQ(count.paints, 1);
    ProcessMessages();  // nothing changed: no paint
    EXPECT_EQ(count.paints, 1);

    // A bar whose updates are off takes the position and stays unpainted.
    bar.setUpdatesEnabled(false);
    // With updates off, the value still changes but no paint is queued, and SetProgressPosition
    // leaves updatesEnabled off.
    SetProgressPosition(&bar, 7);
    ProcessMessages();
    EXPECT_EQ(bar.value(), 7);
    EXPECT_FALSE(bar.updatesEnabled());
    EXPECT_EQ(count.paints, 1);
}

// Run passes messages on its first call and after that at most once per interval. The one-hour
// pump therefore leaves the second posted timer waiting until the zero-interval pump's first Run
// delivers it.
TEST_F(UiTest, MessagePumpPassesOncePerInterval) {
    int delivered = 0;
    auto post = [&] { QTimer::singleShot(0, [&] { ++delivered; }); };
    MessagePump slow(std::chrono::hours(1));
    post();
    slow.Run();  // the first call passes
    EXPECT_EQ(delivered, 1);
    post();
    slow.Run();
    slow.Run();
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(slow.Passes(), 1);

    // A zero interval passes on every Run: two Runs make two passes, first delivering the old
    // pending timer and then the new one.
    MessagePump eager(std::chrono::nanoseconds(0));
    eager.Run();
    EXPECT_EQ(delivered, 2);
    post();
    eager.Run();
    EXPECT_EQ(delivered, 3);
    EXPECT_EQ(eager.Passes(), 2);
}

}  // namespace
