/*
 * Drives the TForm5 combine window through its buttons, boxes and key events, with file and
 * message dialogs answered by the fixture instead of a user. Each test gets a fresh window, a
 * temporary folder, queues of open and save answers, counters of how often each dialog was asked,
 * and every message box recorded in order. A test picks a file into a slot by queuing its path and
 * clicking the slot's button, types or erases keys in number boxes, then checks box texts, button
 * states, the combined bin, the memo and the address list.
 */
#include "korvix/combine/combine_window.h"

#include "korvix/combine/test_folder.h"
#include "platform/ui/test_application.h"
#include "platform/ui/ui.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using korvix::combine::testing::Runs;
using korvix::combine::testing::TestFolder;
using platform::ui::MessageEvent;
using platform::ui::MessageKind;

class CombineWindowTest : public ::testing::Test {
  protected:
    // The test application must exist before the window is built. The handler records each message
    // and answers Ok so that no box waits for a user. Both dialog responders are in place before
    // any test clicks a button.
    void SetUp() override {
        platform::ui::TestApplication();
        platform::ui::SetMessageHandler([this](const MessageEvent& e) {
            messages.push_back(e);
            return platform::ui::Answer::Ok;
        });
        form = std::make_unique<TForm5>();
        // Builds a responder bound by reference to one queue and one counter, both fixture
        // members. Each ask counts itself, checks that the dialog offers "*.bin", and pops the
        // front answer. An empty queue or a queued nullopt acts as a cancel.
        auto answer = [](std::deque<std::optional<QString>>& queue, int& asked) {
            return [&queue, &asked](const platform::ui::FileDialog& dialog) -> std::optional<QString> {
                ++asked;
                EXPECT_EQ(dialog.fileName, QStringLiteral("*.bin"));
                EXPECT_EQ(dialog.filter, QStringLiteral("*.bin"));
                if (queue.empty()) {
                    return std::nullopt;
                }
                std::optional<QString> chosen = queue.front();
                queue.pop_front();
                return chosen;
            };
        };
        form->OpenDialog1.responder = answer(openAnswers, opened);
        form->SaveDialog1.responder = answer(saveAnswers, saved);
        form->show();
    }
    // The window goes first, so anything it shows while closing still reaches the recording
    // handler.
    void TearDown() override {
        form.reset();
        platform::ui::SetMessageHandler({});
    }

    // The path is queued before the click, so the open dialog that the click raises takes it.
    void Pick(QPushButton* button, const std::string& path) {
        openAnswers.push_back(QString::fromStdString(path));
        button->click();
    }
    // Each character gets a press and a release with key code 0 and the character as its text. The
    // box's digit filter and its key-up handler therefore see it as typed. It lands at the box's
    // cursor, so typing "7" into "0" gives "07".
    static void Type(QLineEdit* edit, const QString& keys) {
        for (QChar c : keys) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &release);
        }
    }
    // Each Backspace release fires the box's key-up handler, so the window sees every step: "4096"
    // passes through "409", "40" and "4" before reaching "".
    static void Erase(QLineEdit* edit) {
        edit->setFocus();
        edit->end(false);
        while (!edit->text().isEmpty()) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QApplication::sendEvent(edit, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
            QApplication::sendEvent(edit, &release);
        }
    }
    // Keeps the recorded order. The default kind skips error boxes, which need MessageKind::Error.
    std::vector<std::string> Texts(MessageKind kind = MessageKind::Message) const {
        std::vector<std::string> texts;
        for (const MessageEvent& e : messages) {
            if (e.kind == kind) {
                texts.push_back(e.text.toStdString());
            }
        }
        return texts;
    }

    TestFolder dir;
    std::unique_ptr<TForm5> form;
    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    int opened = 0;
    int saved = 0;
    std::vector<MessageEvent> messages;
};

TEST_F(CombineWindowTest, StartsWithSlotOneOnlyAndDigitsOnlyNumberBoxes) {
    TForm5& f = *form;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("BinFile Combine"));
    EXPECT_TRUE(f.Button1->isEnabled());
    for (QPushButton* b : {f.Button2, f.Button3, f.Button6, f.Button7, f.Button8}) {
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    }
    EXPECT_EQ(f.Button8->text(), QStringLiteral("File 6"));
    EXPECT_EQ(f.Label2->text(), QStringLiteral("Start Address  "));
    EXPECT_TRUE(f.Memo1->toPlainText().isEmpty());
    const std::vector<QLineEdit*> paths = {f.Edit1, f.Edit4, f.Edit7, f.Edit10, f.Edit13, f.Edit16};
    const std::vector<QLineEdit*> starts = {f.Edit2, f.Edit5, f.Edit8, f.Edit11, f.Edit14, f.Edit17};
    const std::vector<QLineEdit*> lengths = {f.Edit3, f.Edit6, f.Edit9, f.Edit12, f.Edit15, f.Edit18};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(paths[i]->text().isEmpty() && paths[i]->isReadOnly());
        EXPECT_EQ(starts[i]->text(), QStringLiteral("0"));
        EXPECT_EQ(starts[i]->isReadOnly(), i == 0);
        EXPECT_EQ(lengths[i]->text(), QStringLiteral("0"));
        EXPECT_TRUE(lengths[i]->isReadOnly());
        // Every start and length box of all six slots begins at "0". Only slot 1's start box is
        // read-only.
        EXPECT_TRUE(platform::ui::IsDigitsOnly(starts[i]) && platform::ui::IsDigitsOnly(lengths[i]));
    }
    // Slot 6's box has no key-up handler: the digit stays, the letter is refused.
    Type(f.Edit17, QStringLiteral("7x"));
    EXPECT_EQ(f.Edit17->text(), QStringLiteral("07"));
    // A key released in an empty slot's box sets it back to 0.
    Type(f.Edit5, QStringLiteral("7"));
    EXPECT_EQ(f.Edit5->text(), QStringLiteral("0"));
    f.Button5->click();
    // Button5 hides the window without destroying it. TearDown destroys it.
    EXPECT_FALSE(f.isVisible());
}

TEST_F(CombineWindowTest, PicksRepacksWhileTypingAndCombines) {
    TForm5& f = *form;
    const std::string a = dir.Write("a.bin", 4096, 0x11);
    const std::string b = dir.Write("b.bin", 300, 0x22);
    const std::string c = dir.Write("c.bin", 10, 0x33);
    Pick(f.Button1, a);
    EXPECT_TRUE(f.Button2->isEnabled());
    Pick(f.Button2, b);
    Pick(f.Button3, c);
    // Each pick packs its slot behind the one before: slot 2 at 4096, the end of slot 1, and slot
    // 3 at 4096 + 300 = 4396.
    EXPECT_EQ(f.Edit5->text(), QStringLiteral("4096"));
    EXPECT_EQ(f.Edit8->text(), QStringLiteral("4396"));
    EXPECT_EQ(f.Edit9->text(), QStringLiteral("10"));
    EXPECT_TRUE(f.Button6->isEnabled());
    EXPECT_FALSE(f.Button7->isEnabled());

    // Every key released in slot 2's start box packs slot 3 behind it.
    Erase(f.Edit5);
    EXPECT_EQ(f.Edit5->text(), QString());
    EXPECT_EQ(f.Edit6->text(), QStringLiteral("300"));
    Type(f.Edit5, QStringLiteral("8"));
    EXPECT_EQ(f.Edit8->text(), QStringLiteral("308"));
    // "192" appended to "8" gives 8192, and slot 3 moves to 8192 + 300 = 8492.
    Type(f.Edit5, QStringLiteral("192"));
    EXPECT_EQ(f.Edit5->text(), QStringLiteral("8192"));
    EXPECT_EQ(f.Edit8->text(), QStringLiteral("8492"));

    saveAnswers.push_back(QString::fromStdString(dir.File("combined")));
    f.Button4->click();
    EXPECT_EQ(Texts(), std::vector<std::string>{"Combine over"});
    // The gap from 4096 up to the typed start 8192 is 4096 bytes of 0xFF. The entries give the
    // same numbers in hexadecimal: 0x1000 = 4096, 0x2000 = 8192, 0x12C = 300, 0x212C = 8492, 0xA =
    // 10.
    EXPECT_EQ(TestFolder::Read(dir.File("combined.bin")),
              Runs({{0x11, 4096}, {0xFF, 4096}, {0x22, 300}, {0x33, 10}}));
    const std::vector<std::string> entries = {"{0x00000000, 0x00001000}, //" + a,
                                              "{0x00002000, 0x0000012C}, //" + b,
                                              "{0x0000212C, 0x0000000A}, //" + c};
    EXPECT_EQ(f.Memo1->toPlainText().toStdString(), entries[0] + "\n" + entries[1] + "\n" + entries[2]);
    // The memo separates entries with LF, while the list file ends every line, the last included,
    // with CR LF.
    EXPECT_EQ(TestFolder::ReadText(dir.File("combined-Addr.txt")),
              entries[0] + "\r\n" + entries[1] + "\r\n" + entries[2] + "\r\n");

    // Picking "File 1" again empties slots 2 and 3; its buttons stay enabled.
    Pick(f.Button1, c);
    EXPECT_EQ(f.Edit3->text(), QStringLiteral("10"));
    EXPECT_TRUE(f.Edit4->text().isEmpty() && f.Edit7->text().isEmpty());
    EXPECT_EQ(f.Edit5->text(), QStringLiteral("0"));
    EXPECT_TRUE(f.Button3->isEnabled());
}

TEST_F(CombineWindowTest, BadNumbersAndCancelledDialogs) {
    TForm5& f = *form;
    const std::string a = dir.Write("a.bin", 8, 0x11);
    openAnswers.push_back(std::nullopt);
    f.Button1->click();
    EXPECT_TRUE(f.Edit1->text().isEmpty());
    EXPECT_FALSE(f.Button2->isEnabled());

    Pick(f.Button1, a);
    Pick(f.Button2, a);
    Erase(f.Edit5);
    EXPECT_TRUE(messages.empty());  // erasing the last digit reads nothing: slot 3 is empty

    // A pick that cannot read the box before it shows its own message, not the conversion error.
    Pick(f.Button3, a);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Fail to Open the file"});
    EXPECT_EQ(f.Edit7->text().toStdString(), a);
    EXPECT_EQ(f.Edit8->text(), QStringLiteral("0"));
    EXPECT_EQ(f.Edit9->text(), QStringLiteral("0"));
    EXPECT_FALSE(f.Button6->isEnabled());

    // A combine with a box that holds no number ends with the conversion error before the dialog.
    messages.clear();
    f.Button4->click();
    EXPECT_EQ(Texts(MessageKind::Error), std::vector<std::string>{"'' is not a valid integer value"});
    EXPECT_EQ(saved, 0);

    // Typing in the start box now re-packs slot 3 behind slot 2; a cancelled save writes nothing.
    messages.clear();
    Type(f.Edit5, QStringLiteral("5"));
    // Slot 2's start is now 5 after the erase, and its length is 8, so slot 3 lands at 5 + 8 = 13.
    EXPECT_EQ(f.Edit8->text(), QStringLiteral("13"));
    f.Button4->click();
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(messages.empty());
    std::vector<std::string> files;
    // Only the slot file is left in the folder, so the cancelled save wrote neither a bin nor an
    // address list.
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(a).parent_path())) {
        files.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(files, std::vector<std::string>{"a.bin"});
}

}  // namespace
