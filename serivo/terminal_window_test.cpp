#include "serivo/terminal_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/ui/text_combo_box.h"
#include "platform/ui/ui.h"
#include "serivo/clear_window.h"
#include "serivo/notice_window.h"
#include "serivo/upload_test_support.h"

namespace {

using serivo::testing_support::ModuleScript;
using serivo::testing_support::OpenPtyMaster;
using serivo::testing_support::SimulatedModule;

class TerminalWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "serivo_test";
            static char* argv[] = {name, nullptr};
            new platform::ui::Application(argc, argv);
        }
    }
    void SetUp() override {
        messages.clear();
        platform::ui::SetMessageHandler([this](const platform::ui::MessageEvent& event) {
            messages.push_back(event.text.toStdString());
            return platform::ui::Answer::Ok;
        });
        dir = std::filesystem::temp_directory_path() / ("terminal_window_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        form3 = std::make_unique<TForm3>([this] { form->ClearActiveList(); });
        Form3 = form3.get();
        form4 = std::make_unique<TForm4>();
        Form4 = form4.get();
        form->show();
    }
    void TearDown() override {
        form.reset();
        platform::ui::SetMessageHandler({});
        platform::ui::FileDialog::SetGlobalResponder({});
        std::filesystem::remove_all(dir);
    }
    // Processes messages until `done` holds or `ms` have passed.
    template <class F>
    static void WaitFor(F done, int ms) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms) {
            QApplication::processEvents();
        }
    }
    static void Wait(int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QApplication::processEvents();
        }
    }
    // Opens the terminal's port on the slave of a fresh pseudo-terminal; returns the master.
    int OpenPty() {
        const int master = OpenPtyMaster(slave_);
        form->CBCom->SetTextNoSelection(QString::fromStdString(slave_));
        form->BtnOpenComClick();
        return master;
    }
    // What the terminal wrote to the master: reads until `count` bytes came or `ms` passed.
    static std::vector<uint8_t> Receive(int master, size_t count, int ms = 10000) {
        std::vector<uint8_t> got;
        QElapsedTimer timer;
        timer.start();
        while (got.size() < count && timer.elapsed() < ms) {
            pollfd p{master, POLLIN, 0};
            uint8_t buffer[4096];
            if (::poll(&p, 1, 10) == 1) {
                const ssize_t n = ::read(master, buffer, std::min(sizeof buffer, count - got.size()));
                got.insert(got.end(), buffer, buffer + std::max<ssize_t>(n, 0));
            }
            QApplication::processEvents();
        }
        return got;
    }
    // Loads a list file of these lines into the list that `click` makes active.
    void LoadList(void (TForm1::*click)(), const std::string& lines) {
        const std::string file = (dir / "list.txt").string();
        std::ofstream(file, std::ios::binary) << lines;
        (form.get()->*click)();
        Answer(file);
        form->BtnOpenCommandClick();
    }
    void Answer(const std::string& path) {
        platform::ui::FileDialog::SetGlobalResponder(
            [path](const platform::ui::FileDialog&) -> std::optional<QString> {
                if (path.empty()) {
                    return std::nullopt;
                }
                return QString::fromStdString(path);
            });
    }

    std::unique_ptr<TForm1> form;
    std::unique_ptr<TForm3> form3;
    std::unique_ptr<TForm4> form4;
    std::vector<std::string> messages;
    std::filesystem::path dir;
    std::string slave_;
};

TEST_F(TerminalWindowTest, StartingState) {
    EXPECT_EQ(form->windowTitle(), "Serivo V1.6 D0 Unicode");
    form->resize(400, 300);
    EXPECT_EQ(form->size(), QSize(1076, 712));
    EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    for (QPushButton* off : {form->BtnUpdateInfo, form->BtnSend, form->BtnSLoop, form->BtnSendAllOnce}) {
        EXPECT_FALSE(off->isEnabled()) << off->text().toStdString();
    }
    for (QPushButton* on : {form->BtnOpenCom, form->BtnLoadInfo, form->BtnClose, form->Button1, form->BtnClear}) {
        EXPECT_TRUE(on->isEnabled()) << on->text().toStdString();
    }
    EXPECT_EQ(form->BtnOpenCom->text(), "Open Comm");
    EXPECT_EQ(form->BtnSendAllOnce->text(), "Send All Once ");
    EXPECT_EQ(form->BtnSaveCommand->text(), "Save Commnad List");
    EXPECT_EQ(form->CBBate->currentText(), "115200");
    EXPECT_FALSE(form->CheckBoxCAN->isChecked());
    EXPECT_TRUE(form->CheckBoxSE->isChecked());
    EXPECT_TRUE(form->CheckBoxDUNI->isChecked());
    EXPECT_EQ(form->Edit_Ltime->text(), "1000");
    EXPECT_EQ(form->Edit_Wtime->text(), "300");
    EXPECT_FALSE(form->Edit_Wtime->isVisible());
    EXPECT_TRUE(platform::ui::IsDigitsOnly(form->Edit_Wtime));
    ASSERT_EQ(form->ListBox1->count(), 1);
    EXPECT_EQ(form->ListBox1->item(0)->text(), "Please click the listbox you want to input files!");
    EXPECT_EQ(form->ListBox1->currentRow(), 0);
    ASSERT_EQ(form->ListBox2->count(), 1);
    EXPECT_EQ(form->ListBox2->item(0)->text(), " ");
    EXPECT_EQ(form->ListBox2->currentRow(), 0);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->Timer1->interval(), 500);
    // The port list is built once, about half a second after start.
    WaitFor([&] { return !form->Timer1->isActive(); }, 10000);
    EXPECT_FALSE(form->Timer1->isActive());

    form->BtnInsertClick();
    EXPECT_EQ(messages, std::vector<std::string>{"Please select a ListBox first!"});
}

TEST_F(TerminalWindowTest, CloseWarnsOnceAboutChangedListsThenEnds) {
    form->ListBox2Click();
    form->Edit1->setText("01 02");
    form->Edit1Enter();  // one entry: goes above it without counting as a change
    form->BtnUPClick();  // counts as a change, moved or not
    QElapsedTimer timer;
    timer.start();
    form->close();  // asked by the window manager: the Close button's steps
    EXPECT_EQ(messages, std::vector<std::string>{"Repeat list had been changed,please save!"});
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->State().closing);
    form->BtnCloseClick();
    EXPECT_FALSE(form->isVisible());
    EXPECT_GE(timer.elapsed(), 1000);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(TerminalWindowTest, WorkersStartAgainWhenThePortIsOpenedAfterAWarnedClose) {
    const int master = OpenPty();
    ASSERT_TRUE(form->State().portOpen) << (messages.empty() ? "" : messages[0]);
    EXPECT_EQ(form->BtnOpenCom->text(), "Close Comm");
    EXPECT_TRUE(form->BtnSend->isEnabled());
    const uint8_t bytes[] = {0x01, 0xA0, 0xFF};
    ASSERT_EQ(::write(master, bytes, 3), 3);
    WaitFor([&] { return !form->Memo2->toPlainText().isEmpty(); }, 10000);
    EXPECT_EQ(form->Memo2->toPlainText(), "01 A0 FF \n");

    form->ListBox1Click();
    form->BtnUPClick();
    form->BtnCloseClick();
    EXPECT_FALSE(form->State().portOpen);
    EXPECT_FALSE(form->BtnSend->isEnabled());
    EXPECT_EQ(messages, std::vector<std::string>{"Command list had been changed,please save!"});

    // The port scan may have emptied the port box meanwhile: a typed path is not listed.
    form->CBCom->SetTextNoSelection(QString::fromStdString(slave_));
    form->BtnOpenComClick();
    ASSERT_TRUE(form->State().portOpen) << messages.back();
    form->Button2Click();
    ASSERT_EQ(::write(master, bytes, 1), 1);
    WaitFor([&] { return !form->Memo2->toPlainText().isEmpty(); }, 10000);
    EXPECT_EQ(form->Memo2->toPlainText(), "01 \n");
    ::close(master);
}

TEST_F(TerminalWindowTest, SendCommandWritesTheFrameAndAnEmptyLineShowsTheNotice) {
    const int master = OpenPty();
    ASSERT_TRUE(form->State().portOpen);
    form->Edit1->setText("01 02");
    form->BtnSendClick();
    const std::vector<uint8_t> frame = {0xAA, 0x01, 0x02, 0x13, 0x73, 0xE4, 0x1B, 0x11, 0xEE};
    EXPECT_EQ(Receive(master, frame.size()), frame);
    pollfd p{master, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 50), 0);
    EXPECT_TRUE(form->ListBox1->isEnabled());

    bool noticeSeen = false;
    QTimer::singleShot(100, form.get(), [&] { noticeSeen = form4->isVisible(); });
    form->Edit1->setText("  / nothing");
    form->BtnSendClick();
    EXPECT_TRUE(noticeSeen);
    EXPECT_FALSE(form4->isVisible());
    EXPECT_EQ(form4->Label1->text(), "No thing to send!    ");
    EXPECT_EQ(::poll(&p, 1, 50), 0);
    ::close(master);
}

TEST_F(TerminalWindowTest, LoopSendsFromItsCopyOfTheLoopListAndCloseJoinsIt) {
    const int master = OpenPty();
    ASSERT_TRUE(form->State().portOpen);
    form->ListBox1Click();
    form->Edit1->setText("AA BB");
    form->Edit1Enter();
    form->AddtoLoop1Click();
    ASSERT_EQ(form->ListBox2->count(), 4);
    form->Edit_Ltime->setText("20");
    form->BtnSLoopClick();
    EXPECT_EQ(form->BtnSLoop->text(), "Stop Loop");
    EXPECT_FALSE(form->BtnInsert->isEnabled());
    EXPECT_TRUE(form->BtnClear->isEnabled());
    std::vector<uint8_t> got = Receive(master, 18);
    ASSERT_EQ(got.size(), 18u);  // two frames of AA AA BB, CRC and the end marks
    EXPECT_EQ(got[0], 0xAA);
    EXPECT_EQ(got[1], 0xAA);
    EXPECT_EQ(got[2], 0xBB);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 9, got.begin() + 9));
    got.resize(4096);
    EXPECT_EQ(form->ListBox2->currentRow(), 0);
    form->BtnCloseClick();  // the loop list changed: warned, the workers have ended
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->State().portOpen);
    // Nothing is sent any more: the port is closed and the loop worker has ended.
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    while (::read(master, got.data(), got.size()) > 0) {
    }
    Wait(100);
    EXPECT_LE(::read(master, got.data(), got.size()), 0);
    ::close(master);
}

// A selection moved by the keyboard does what a click does: the list becomes active, both lists
// are coloured and the entry goes to the edit line.
TEST_F(TerminalWindowTest, KeyboardMovesInAListActAsAClick) {
    LoadList(&TForm1::ListBox1Click, "A1\nB1\n");
    LoadList(&TForm1::ListBox2Click, "A2\nB2\n");
    const QColor window = form->palette().color(QPalette::Base);
    const QColor silver(192, 192, 192);
    struct Case {
        QListWidget* list;
        QListWidget* other;
        void (TForm1::*otherClick)();
        serivo::ListId id;
    };
    const Case cases[] = {
        {form->ListBox1, form->ListBox2, &TForm1::ListBox2Click, serivo::ListId::Main},
        {form->ListBox2, form->ListBox1, &TForm1::ListBox1Click, serivo::ListId::Loop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.id));
        c.list->setCurrentRow(0);
        (form.get()->*c.otherClick)();
        form->Edit1->setText("typed");
        auto key = [&](int code) {
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
            QApplication::sendEvent(c.list, &press);
            QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
            QApplication::sendEvent(c.list, &release);
        };
        key(Qt::Key_Up);  // at the first entry: nothing moves, nothing happens
        EXPECT_EQ(form->Edit1->text().toStdString(), "typed");
        EXPECT_NE(form->Lists().activeList, c.id);
        key(Qt::Key_Down);
        EXPECT_EQ(c.list->currentRow(), 1);
        EXPECT_EQ(form->Edit1->text().toStdString(), c.list->item(1)->text().toStdString());
        EXPECT_EQ(form->Lists().activeList, c.id);
        EXPECT_EQ(c.list->palette().color(QPalette::Base).name().toStdString(), window.name().toStdString());
        EXPECT_EQ(c.other->palette().color(QPalette::Base).name().toStdString(), silver.name().toStdString());
        // A selection set by the program is no keyboard move, not even while a key that moved
        // nothing is still held down (the loop worker selects the entry it sends at any time).
        form->Edit1->setText("typed");
        c.list->setCurrentRow(0);
        EXPECT_EQ(form->Edit1->text().toStdString(), "typed");
        (form.get()->*c.otherClick)();
        form->Edit1->setText("typed");
        QKeyEvent held(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
        QApplication::sendEvent(c.list, &held);
        c.list->setCurrentRow(1);
        EXPECT_EQ(form->Edit1->text().toStdString(), "typed");
        EXPECT_NE(form->Lists().activeList, c.id);
        QKeyEvent released(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
        QApplication::sendEvent(c.list, &released);
    }
}

// A press of any button but the left one only makes the list active; it never moves the selection,
// so "Add to Loop" from the popup menu appends the entry the user had selected.
TEST_F(TerminalWindowTest, OtherButtonsOnlyMakeTheListActive) {
    LoadList(&TForm1::ListBox1Click, "A\nB\nC\n");
    QListWidget* list = form->ListBox1;
    struct Case {
        QEvent::Type type;
        Qt::MouseButton button;
        int selectedAfter;
    };
    const Case cases[] = {
        {QEvent::MouseButtonPress, Qt::RightButton, 1},    {QEvent::MouseButtonDblClick, Qt::RightButton, 1},
        {QEvent::MouseButtonPress, Qt::MiddleButton, 1},   {QEvent::MouseButtonRelease, Qt::RightButton, 1},
        {QEvent::MouseButtonPress, Qt::LeftButton, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.button));
        list->setCurrentRow(1);
        form->ListBox2Click();
        const QPointF at = list->visualItemRect(list->item(2)).center();
        QMouseEvent event(c.type, at, list->viewport()->mapToGlobal(at), c.button, c.button, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &event);
        EXPECT_EQ(list->currentRow(), c.selectedAfter);
        if (c.type != QEvent::MouseButtonRelease) {
            EXPECT_EQ(form->Lists().activeList, serivo::ListId::Main);
        }
    }
    EXPECT_TRUE(messages.empty());  // no double click sent anything
    list->setCurrentRow(1);
    form->ListBox2Click();
    const QPointF at = list->visualItemRect(list->item(2)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    form->AddtoLoop1Click();
    ASSERT_GE(form->ListBox2->count(), 1);
    EXPECT_EQ(form->ListBox2->item(0)->text(), "B");
}

// A loop entry refused at every pass, with a loop time of 0. Its message box is modal, and the
// window processes messages while a box is open: one box at a time, and "Stop Loop" and "Close"
// work once it is closed.
TEST_F(TerminalWindowTest, LoopMessageBoxesOpenOneAtATime) {
    const int master = OpenPty();
    ASSERT_TRUE(form->State().portOpen);
    int open = 0;
    int deepest = 0;
    platform::ui::SetMessageHandler([&](const platform::ui::MessageEvent& event) {
        messages.push_back(event.text.toStdString());
        deepest = std::max(deepest, ++open);
        if (open == 1) {
            WaitFor([&] { return deepest > 1; }, 100);  // the box's own message loop
        }
        --open;
        return platform::ui::Answer::Ok;
    });
    form->ListBox2Click();
    form->Edit1->setText("ABC DE");
    form->Edit1Enter();
    form->Edit_Ltime->setText("0");
    form->BtnSLoopClick();
    WaitFor([&] { return messages.size() >= 3; }, 10000);
    form->BtnSLoopClick();
    EXPECT_EQ(form->BtnSLoop->text(), "Start Loop");
    EXPECT_EQ(deepest, 1);
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages, std::vector<std::string>(messages.size(), "Error1 command!"));
    form->BtnCloseClick();  // a box the worker may still wait for does not hold the close up
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(deepest, 1);
    ::close(master);
}

// The sends process window messages before and while they encode; an edit of the lists meanwhile
// changes the lists only, never what the click sent.
TEST_F(TerminalWindowTest, SendsTakeTheEntriesAsTheyWereAtTheClick) {
    const int master = OpenPty();
    ASSERT_TRUE(form->State().portOpen);
    // Entries too long to live inside the text object itself, so a freed one is noticed.
    const std::vector<uint8_t> frame0102 = {0xAA, 0x01, 0x02, 0x13, 0x73, 0xE4, 0x1B, 0x11, 0xEE};
    auto later = [this](std::function<void()> edit) {
        QMetaObject::invokeMethod(form.get(), std::move(edit), Qt::QueuedConnection);
    };

    LoadList(&TForm1::ListBox2Click, "01 02 / the first entry\n01 02 / the second entry\n");
    ASSERT_EQ(form->ListBox2->count(), 5);
    later([this] { form->ClearActiveList(); });  // "OK" of "Clear Command" during the send
    form->BtnSendAllOnceClick();
    std::vector<uint8_t> both = frame0102;
    both.insert(both.end(), frame0102.begin(), frame0102.end());
    EXPECT_EQ(Receive(master, both.size()), both);
    EXPECT_TRUE(Receive(master, 1, 50).empty());
    EXPECT_EQ(form->ListBox2->count(), 0);

    LoadList(&TForm1::ListBox1Click, "01 02 / the entry clicked\n03 04 / another one\n");
    form->ListBox1->setCurrentRow(0);
    later([this] {
        form->Edit1->setText("05 06");
        form->Edit1Enter();  // replaces the entry being sent
    });
    form->ListBox1DblClick();
    EXPECT_EQ(Receive(master, frame0102.size()), frame0102);
    EXPECT_TRUE(Receive(master, 1, 50).empty());
    EXPECT_EQ(form->ListBox1->item(0)->text(), "05 06");
    ::close(master);
}

// Without "D0-D7 UniCode" an entry goes to the encoder in the ANSI code page: a lone surrogate of
// a UTF-16 list file is one "?", and the characters after it are sent and counted.
TEST_F(TerminalWindowTest, ALoneSurrogateOfAUtf16ListFileIsOneUnknownCharacter) {
    const int master = OpenPty();
    ASSERT_TRUE(form->State().portOpen);
    form->CheckBoxDUNI->setChecked(false);
    std::string file = "\xFF\xFE";
    for (char16_t u : std::u16string{u'A', u'A', u' ', u'"', 0xD800, u'B', u'1', u'"', u'\r', u'\n'}) {
        file += char(u & 0xFF);
        file += char(u >> 8);
    }
    LoadList(&TForm1::ListBox1Click, file);
    ASSERT_EQ(form->ListBox1->count(), 4);
    form->ListBox1->setCurrentRow(0);
    const std::vector<uint8_t> data = {0xAA, '?', 'B', '1'};
    const uint16_t crc = serivo::testing_support::BitwiseXmodem(data.data(), data.size());
    std::vector<uint8_t> frame = {0xAA};
    frame.insert(frame.end(), data.begin(), data.end());
    frame.insert(frame.end(), {uint8_t(crc >> 8), uint8_t(crc & 0xFF), 0xE4, 0x1B, 0x11, 0xEE});
    form->ListBox1DblClick();
    EXPECT_EQ(Receive(master, frame.size()), frame);
    EXPECT_TRUE(Receive(master, 1, 50).empty());

    messages.clear();
    form->Button1Click();
    char crcText[32];
    std::snprintf(crcText, sizeof crcText, "Crc value : 0x%02X 0x%02X", crc >> 8, crc & 0xFF);
    EXPECT_EQ(messages, std::vector<std::string>{crcText});
    ::close(master);
}

TEST_F(TerminalWindowTest, UploadRunsWithTheWindowLocked) {
    std::string slave;
    const int master = OpenPtyMaster(slave);
    SimulatedModule module(master, ModuleScript{}, serivo::FrameForm::Marked);
    form->CBCom->SetTextNoSelection(QString::fromStdString(slave));
    form->BtnOpenComClick();
    ASSERT_TRUE(form->State().portOpen);

    std::vector<uint8_t> bin(12288);
    for (size_t i = 0; i < bin.size(); ++i) {
        bin[i] = static_cast<uint8_t>(i * 7);
    }
    const std::string path = (dir / "UserInfo.bin").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bin.data()), 12288);
    Answer(path);
    form->BtnLoadInfoClick();
    EXPECT_EQ(form->EditFiles->text().toStdString(), path);
    EXPECT_EQ(form->EditCRC->text().size(), 4);

    std::vector<std::string> enabledDuringUpload;
    QTimer::singleShot(50, form.get(), [&] {
        for (QPushButton* b : {form->BtnOpenCom, form->BtnUpdateInfo, form->BtnSend, form->BtnSLoop,
                               form->BtnSendAllOnce, form->BtnLoadInfo, form->BtnClose, form->BtnOpenCommand,
                               form->BtnSaveCommand, form->BtnInsert, form->BtnDelete, form->BtnUP, form->BtnDN}) {
            if (b->isEnabled()) {
                enabledDuringUpload.push_back(b->text().toStdString());
            }
        }
        if (form->ListBox1->isEnabled() || form->ListBox2->isEnabled()) {
            enabledDuringUpload.push_back("lists");
        }
    });
    form->BtnUpdateInfoClick();
    EXPECT_TRUE(enabledDuringUpload.empty()) << enabledDuringUpload[0];
    EXPECT_TRUE(form->BtnUpdateInfo->isEnabled());
    EXPECT_TRUE(form->BtnClose->isEnabled());
    module.Stop();
    EXPECT_EQ(module.Image(), bin);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(form->Memo2->toPlainText().endsWith("Len=4096\n"));

    // A file of the wrong size forgets the bin (its name and checksum stay shown); the upload refuses.
    const QString crc = form->EditCRC->text();
    const std::string wrong = (dir / "wrong.bin").string();
    std::ofstream(wrong, std::ios::binary).write(reinterpret_cast<const char*>(bin.data()), 12288).put('\0');
    Answer(wrong);
    form->BtnLoadInfoClick();
    form->BtnUpdateInfoClick();
    const std::string refused = "Error size of file,please review you bin file!";
    EXPECT_EQ(messages, (std::vector<std::string>{refused, refused}));
    EXPECT_EQ(form->EditFiles->text().toStdString(), path);
    EXPECT_EQ(form->EditCRC->text(), crc);
}

// "Time over!" is a modal box, and the window goes on processing messages while it is open: what
// the module sends meanwhile is no reply any more and reaches the receive memo.
TEST_F(TerminalWindowTest, BytesThatComeWhileTimeOverIsShownReachTheMemo) {
    std::string slave;
    const int master = OpenPtyMaster(slave);
    ModuleScript script;
    script.pageAnswers[0] = {};  // the first page is never answered
    SimulatedModule module(master, script, serivo::FrameForm::Marked);
    form->CBCom->SetTextNoSelection(QString::fromStdString(slave));
    form->BtnOpenComClick();
    ASSERT_TRUE(form->State().portOpen);
    const std::string path = (dir / "UserInfo.bin").string();
    std::ofstream(path, std::ios::binary) << std::string(12288, '\x5A');
    Answer(path);
    form->BtnLoadInfoClick();

    const QString late = QStringLiteral("01 A0 FF \n");
    platform::ui::SetMessageHandler([&](const platform::ui::MessageEvent& event) {
        messages.push_back(event.text.toStdString());
        const uint8_t bytes[] = {0x01, 0xA0, 0xFF};
        EXPECT_EQ(::write(master, bytes, 3), 3);
        // The box's own message loop, until the bytes are shown.
        WaitFor([&] { return form->Memo2->toPlainText().contains(late); }, 10000);
        return platform::ui::Answer::Ok;
    });
    form->BtnUpdateInfoClick();
    EXPECT_EQ(messages, std::vector<std::string>{"Time over!"});
    EXPECT_TRUE(form->Memo2->toPlainText().endsWith(late + "Send error : page 0\n"))
        << form->Memo2->toPlainText().toStdString();
    module.Stop();
}

TEST_F(TerminalWindowTest, ListFilesLoadIntoTheActiveListAndFailedSavesStayChanged) {
    const std::string file = (dir / "loop.txt").string();
    std::ofstream(file, std::ios::binary) << "AA\n01 02\n";
    Answer(file);
    form->BtnOpenCommandClick();
    EXPECT_EQ(messages, std::vector<std::string>{"Please select a list box for input files! -1"});
    messages.clear();

    form->ListBox2Click();
    form->BtnOpenCommandClick();
    EXPECT_EQ(form->Memo2->toPlainText(), "Txt code is ansi.");
    ASSERT_EQ(form->ListBox2->count(), 5);
    EXPECT_EQ(form->ListBox2->item(1)->text(), "01 02");
    EXPECT_EQ(form->State().loopEntries.size(), 5u);  // the loop worker's copy follows

    form->ListBox2->setCurrentRow(1);
    form->BtnDNClick();
    ASSERT_TRUE(form->Lists().loop.changed);
    Answer((dir / "no" / "such" / "loop").string());
    form->BtnSaveCommandClick();
    EXPECT_EQ(messages, (std::vector<std::string>{"You will save loop list.", "open Creat file error!\n"}));
    EXPECT_TRUE(form->Lists().loop.changed);

    Answer("");  // cancelled
    form->BtnSaveCommandClick();
    EXPECT_FALSE(form->Lists().loop.changed);

    form->BtnUPClick();
    Answer((dir / "saved").string());
    form->BtnSaveCommandClick();
    EXPECT_FALSE(form->Lists().loop.changed);
    EXPECT_TRUE(std::filesystem::exists(dir / "saved.txt"));

    // A failed save of the unchanged active list leaves it unchanged.
    messages.clear();
    Answer((dir / "no" / "such" / "loop").string());
    form->BtnSaveCommandClick();
    EXPECT_EQ(messages, (std::vector<std::string>{"You will save loop list.", "open Creat file error!\n"}));
    EXPECT_FALSE(form->Lists().loop.changed);
}

TEST_F(TerminalWindowTest, AVanishedPortLeavesOnlySendAllOnceEnabled) {
    const int master = OpenPty();
    ASSERT_TRUE(form->State().portOpen);
    ::close(master);  // the pseudo-terminal's device node goes with its master
    form->ScanPorts();
    EXPECT_FALSE(form->State().portOpen);
    EXPECT_EQ(form->BtnOpenCom->text(), "Open Comm");
    for (QPushButton* off : {form->BtnSend, form->BtnSLoop, form->BtnUpdateInfo}) {
        EXPECT_FALSE(off->isEnabled()) << off->text().toStdString();
    }
    EXPECT_TRUE(form->BtnSendAllOnce->isEnabled());
    form->BtnSendAllOnceClick();  // writes nothing
    EXPECT_TRUE(messages.empty());

    // Opened and closed again by the button: it follows the port once more.
    const int again = OpenPty();
    ASSERT_TRUE(form->State().portOpen);
    form->BtnOpenComClick();
    EXPECT_FALSE(form->BtnSendAllOnce->isEnabled());
    ::close(again);
}

}  // namespace
