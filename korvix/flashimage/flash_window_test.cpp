/*
 * Drives TForm8 as a user would, clicking its buttons and sending it key and mouse events, then
 * checks the lists, the written files and the messages shown. The file dialogs never open: each
 * one answers through a responder that takes the next entry from a queue of scripted answers and
 * records the name, filter and start folder it was given. Messages are collected by a handler set
 * in SetUp. The queues are consumed in the order the window opens its dialogs, so each queue must
 * list its answers in that order.
 */
#include "korvix/flashimage/flash_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>
#include <fstream>

#include "korvix/flashimage/placement_fixture.h"
#include "platform/files/files.h"
#include "platform/ui/ui.h"

namespace {

using korvix::flashimage::testing::TempFolder;
using platform::ui::Q;
using platform::ui::U8;

// One application object is made on first use and shared by all tests, since widgets cannot be
// created without it; argc and argv are static because the application keeps referring to them.
QApplication& App() {
    static int argc = 1;
    static char name[] = "Korvix";
    static char* argv[] = {name, nullptr};
    static auto* app = new platform::ui::Application(argc, argv);  // never destroyed, as Qt wants
    return *app;
}

// Loaded, it gives 28 entries split at \n, each still ending in \r: row 25 is the line holding one
// space, row 26 is [USERCMD] and row 27 is 82h:1,2,3. Saving the unchanged entries must give back
// these bytes exactly.
const char kCommandFile[] =
    "[INFO]\r\nPCVersion:11\r\nCOMPort:UART\r\nBaudrate:115200\r\nPCBVersion:20\r\nMCUBit:8\r\n"
    "MCUType:STM\r\nN59Type:N59R\r\nN59IF:SPI\r\nXSIZE:800\r\nYSIZE:480\r\nVBPD:23\r\nVFPD:22\r\n"
    "VSPW:1\r\nHBPD:46\r\nHFPD:210\r\nHSPW:1\r\nPCLKRISING:1\r\nHSYNCPolarity:0\r\nVSYNCPolarity:0\r\n"
    "DEPolarity:1\r\nRGBSequence:BGR\r\nColorDepth:16\r\nFlashType:NAND\r\nFlashSize:128\r\n \r\n"
    "[USERCMD]\r\n82h:1,2,3\r\n";

// EXPECT rather than ASSERT lets a failed read return an empty string, so the comparison that uses
// it fails as well.
std::string ReadText(const std::string& path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::ReadWholeFile(path, bytes)) << path;
    return {bytes.begin(), bytes.end()};
}

QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) {
        items << list->item(i)->text();
    }
    return items;
}

// Only a press is sent. It passes the window's filter and then the widget's own key handling,
// which is enough for the list to move and for the line edit to take Enter or Tab.
void Key(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// Only a left-button release is sent, at 5,5 in the viewport. The window treats any release there
// as a click on the row already selected, so tests select a row first.
void ClickInto(QListWidget* list) {
    const QPointF at(5, 5);
    QMouseEvent release(QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &release);
}

// A bin folder with a picture bin and its address list, a cursor bin, a bin of no kind and the
// command list file.
struct WithApplication {
    WithApplication() { App(); }
};

// WithApplication is a base, so the application exists before the member form is constructed.
class FlashWindowTest : public ::testing::Test, WithApplication {
protected:
    void SetUp() override {
        platform::ui::SetMessageHandler([this](const platform::ui::MessageEvent& e) {
            messages.push_back(U8(e.text));
            return platform::ui::Answer::Ok;
        });
        // The picture bin is 32 bytes and the cursor bin 256, the sizes the Make Bin test finds in
        // the address list and the image; notes.bin is a bin of no kind.
        bins.Write("Picture-a.bin", std::string(32, '\x11'));
        bins.Write("Picture-a-Addr.txt", "{4, 4, 0x00000000, 0x00000020},//a.bmp\r\n");
        bins.Write("Cursor-c.bin", std::string(256, '\x22'));
        bins.Write("notes.bin", "x");
        bins.Write("list.ini", kCommandFile);
        form.sleep = [](int) {};
        // The responders hold references to the queues, so a test scripts a dialog by refilling
        // openAnswers or saveAnswers before a click.
        form.OpenDialog1.responder = Scripted(openAnswers, openRequests);
        form.SaveDialog1.responder = Scripted(saveAnswers, saveRequests);
    }
    // The handler captures this fixture, so it is removed before the fixture goes away.
    void TearDown() override { platform::ui::SetMessageHandler({}); }

    // Consumes two open dialogs: one bin of the folder, then list.ini from the command list dialog
    // that follows.
    void InputBinFiles() {
        openAnswers = {bins.Path() + "Cursor-c.bin", bins.Path() + "list.ini"};
        form.BtnAddAll->click();
    }

    struct Request {
        std::string fileName, filter, initialDir;
    };
    using Answers = std::deque<std::optional<std::string>>;
    // Answers a dialog with the next scripted answer (Cancel when none is left) and records it.
    static platform::ui::FileDialog::Responder Scripted(Answers& answers, std::vector<Request>& requests) {
        return [&answers, &requests](const platform::ui::FileDialog& d) -> std::optional<QString> {
            requests.push_back({U8(d.fileName), U8(d.filter), U8(d.initialDir)});
            // A nullopt entry is consumed as one cancelled dialog; an empty queue cancels every
            // further dialog.
            if (answers.empty() || !answers.front()) {
                if (!answers.empty()) {
                    answers.pop_front();
                }
                return std::nullopt;
            }
            const QString answer = Q(*answers.front());
            answers.pop_front();
            return answer;
        };
    }
    TempFolder bins;
    TempFolder out;
    TForm8 form;
    std::vector<std::string> messages;
    Answers openAnswers, saveAnswers;
    std::vector<Request> openRequests, saveRequests;
};

// Close on a top-level window only hides it, so the check is on visibility.
TEST_F(FlashWindowTest, ShowsItsControlsAndHidesOnClose) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Dorvane Tool"));
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    for (const auto& [button, caption] : std::vector<std::pair<QPushButton*, const char*>>{
             {form.BtnAddAll, "Input Bin Files"}, {form.BtnRemove, "Delete"}, {form.BtnUP, "Move UP"},
             {form.BtnDN, "Move Down"}, {form.BtnClose, "Close"}, {form.Button1, "Make Bin"},
             {form.BtnSerivo, "Serivo"}, {form.BtnInsert, "Insert Command"}, {form.BtnRemCmd, "Delete Command"},
             {form.BtnUpCmd, "Command UP"}, {form.BtnDnCmd, "Command Down"}, {form.BtnInput, "Input Command List"},
             {form.BtnSave, "Save Command List"}}) {
        EXPECT_EQ(button->text(), QString::fromLatin1(caption));
    }
    EXPECT_EQ(form.CheckBoxNFBIN->text(), QStringLiteral("NandFlash Bin"));
    EXPECT_FALSE(form.CheckBoxNFBIN->isChecked());
    form.show();
    EXPECT_FALSE(form.ListBox3->isVisible());
    form.BtnClose->click();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(FlashWindowTest, InputBinFilesListsTheFolderThenLoadsTheCommandListFromIt) {
    InputBinFiles();
    EXPECT_EQ(Items(form.ListBox1), (QStringList{"Cursor-c.bin", "notes.bin", "Picture-a.bin"}));
    EXPECT_EQ(form.Bins().folder, bins.Path());
    // One click opens both dialogs: the bin dialog, then the command list dialog in the bin
    // folder.
    ASSERT_EQ(openRequests.size(), 2u);
    EXPECT_EQ(openRequests[0].fileName, "*.bin");
    EXPECT_EQ(openRequests[1].fileName, "*.ini");
    EXPECT_EQ(openRequests[1].filter, "*.ini");
    EXPECT_EQ(openRequests[1].initialDir, bins.Path());
    EXPECT_EQ(form.ListBox2->count(), 28);
    EXPECT_EQ(form.ListOpenFolder(), "");  // only "Input Command List" sets it
    EXPECT_TRUE(messages.empty());

    // A cancelled bin dialog changes nothing and asks for no command list.
    openRequests.clear();
    // The queue is empty now, so the bin dialog is cancelled and the command list dialog never
    // opens.
    form.BtnAddAll->click();
    EXPECT_EQ(openRequests.size(), 1u);
    EXPECT_EQ(openRequests[0].initialDir, bins.Path());
    EXPECT_EQ(form.ListBox1->count(), 3);

    // The preset pattern counts only in the file-name part: a folder may hold "*.bin" in its name.
    TempFolder starred;
    // A folder whose name contains *.bin, created with POSIX mkdir.
    ASSERT_EQ(::mkdir((starred.Path() + "x*.bin").c_str(), 0755), 0);
    {
        std::ofstream((starred.Path() + "x*.bin/Wav-w.bin").c_str()) << "w";
    }
    // The command list dialog is cancelled, which is no failure and shows no message.
    openAnswers = {starred.Path() + "x*.bin/Wav-w.bin", std::nullopt};
    form.BtnAddAll->click();
    EXPECT_EQ(Items(form.ListBox1), (QStringList{"Wav-w.bin"}));
    openAnswers = {bins.Path() + "Cursor-c.bin", std::nullopt};
    form.BtnAddAll->click();
    ASSERT_EQ(form.ListBox1->count(), 3);

    // A bin folder that cannot be listed changes nothing.
    openAnswers = {"/nonexistent-folder/Picture-a.bin"};
    form.BtnAddAll->click();
    EXPECT_EQ(messages, (std::vector<std::string>{"Fail to Open the file"}));
    EXPECT_EQ(form.Bins().folder, bins.Path());
    EXPECT_EQ(form.ListBox1->count(), 3);
    messages.clear();

    // A command list that cannot be read.
    openAnswers = {bins.Path() + "Cursor-c.bin", bins.Path() + "missing.ini"};
    form.BtnAddAll->click();
    EXPECT_EQ(messages, (std::vector<std::string>{"Fail to Open the file"}));
    EXPECT_EQ(form.ListBox2->count(), 28);
}

TEST_F(FlashWindowTest, BinListMovesAndDeletes) {
    InputBinFiles();
    // A current row without a selection (as focus leaves it) is no selection.
    form.ListBox1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    // With nothing selected, Move Down does nothing.
    form.BtnDN->click();
    EXPECT_EQ(Items(form.ListBox1), (QStringList{"Cursor-c.bin", "notes.bin", "Picture-a.bin"}));
    form.ListBox1->setCurrentRow(1);
    form.BtnUP->click();
    EXPECT_EQ(Items(form.ListBox1), (QStringList{"notes.bin", "Cursor-c.bin", "Picture-a.bin"}));
    EXPECT_EQ(form.ListBox1->currentRow(), 0);
    // At the top, Move UP does nothing.
    form.BtnUP->click();
    form.BtnRemove->click();  // the first entry can never be deleted
    EXPECT_EQ(form.ListBox1->count(), 3);
    // From row 0, the first Move Down gives Cursor, notes, Picture with row 1 selected, and the
    // second gives Cursor, Picture, notes with row 2 selected. The third finds notes.bin last and
    // changes nothing.
    form.BtnDN->click();
    form.BtnDN->click();
    form.BtnDN->click();
    EXPECT_EQ(Items(form.ListBox1), (QStringList{"Cursor-c.bin", "Picture-a.bin", "notes.bin"}));
    form.ListBox1->setCurrentRow(1);
    // Deleting row 1 leaves nothing selected and the edit line empty.
    form.BtnRemove->click();
    EXPECT_EQ(Items(form.ListBox1), (QStringList{"Cursor-c.bin", "notes.bin"}));
    EXPECT_EQ(form.Bins().names, (std::vector<std::string>{"Cursor-c.bin", "notes.bin"}));
    EXPECT_TRUE(form.Edit1->text().isEmpty());
    EXPECT_TRUE(messages.empty());
}

// Each case builds its own window so no case sees another's list. The fixture's message handler
// still collects the messages of every case, and they are checked once at the end.
TEST_F(FlashWindowTest, BinListButtonsFollowCountAndSelection) {
    TempFolder abc;
    TempFolder one;
    for (const char* name : {"A.bin", "B.bin", "C.bin"}) {
        abc.Write(name, "x");
    }
    one.Write("A.bin", "x");
    struct Case {
        const char* name;
        const TempFolder* folder;
        int selected;  // -1: nothing selected
        // A pointer to the TForm8 member that holds the button to click.
        QPushButton* TForm8::*button;
        QStringList items;
        int selectedAfter;
    };
    const QStringList kAbc{"A.bin", "B.bin", "C.bin"};
    const Case cases[] = {
        {"up B", &abc, 1, &TForm8::BtnUP, {"B.bin", "A.bin", "C.bin"}, 0},
        {"down B", &abc, 1, &TForm8::BtnDN, {"A.bin", "C.bin", "B.bin"}, 2},
        {"delete B", &abc, 1, &TForm8::BtnRemove, {"A.bin", "C.bin"}, -1},
        {"delete A", &abc, 0, &TForm8::BtnRemove, kAbc, 0},
        {"up A", &abc, 0, &TForm8::BtnUP, kAbc, 0},
        {"down C", &abc, 2, &TForm8::BtnDN, kAbc, 2},
        {"up, nothing selected", &abc, -1, &TForm8::BtnUP, kAbc, -1},
        {"down, nothing selected", &abc, -1, &TForm8::BtnDN, kAbc, -1},
        {"delete, nothing selected", &abc, -1, &TForm8::BtnRemove, kAbc, -1},
        {"one entry up", &one, 0, &TForm8::BtnUP, {"A.bin"}, 0},
        {"one entry down", &one, 0, &TForm8::BtnDN, {"A.bin"}, 0},
        {"one entry delete", &one, 0, &TForm8::BtnRemove, {"A.bin"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm8 window;
        // A.bin picks the folder, and the command list dialog that follows is cancelled.
        Answers answers{c.folder->Path() + "A.bin", std::nullopt};
        std::vector<Request> requests;
        window.OpenDialog1.responder = Scripted(answers, requests);
        window.BtnAddAll->click();
        if (c.selected >= 0) {
            window.ListBox1->setCurrentRow(c.selected);
        }
        (window.*c.button)->click();
        EXPECT_EQ(Items(window.ListBox1), c.items);
        const QList<QListWidgetItem*> selected = window.ListBox1->selectedItems();
        EXPECT_EQ(selected.isEmpty() ? -1 : window.ListBox1->row(selected.first()), c.selectedAfter);
        std::vector<std::string> names;
        for (const QString& item : c.items) {
            names.push_back(U8(item));
        }
        EXPECT_EQ(window.Bins().names, names);  // Make Bin reads the list in the order shown
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(FlashWindowTest, KeyboardMovesInTheCommandListShowTheirEntry) {
    // A list file with \n line ends only, so its entries carry no \r.
    bins.Write("abc.ini", "A\nB\nC\n");
    openAnswers = {bins.Path() + "abc.ini"};
    form.BtnInput->click();
    ASSERT_EQ(Items(form.ListBox2), (QStringList{"A", "B", "C"}));
    form.ListBox2->setCurrentRow(0);  // a selection made by code copies nothing
    EXPECT_TRUE(form.Edit1->text().isEmpty());
    // The press sets the keyboard flag, the list moves to row 1, and the selection handler copies
    // B into the edit line.
    Key(form.ListBox2, Qt::Key_Down);
    EXPECT_EQ(form.ListBox2->currentRow(), 1);
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("B"));
    Key(form.ListBox2, Qt::Key_End);
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("C"));
    form.Edit1->setText(QStringLiteral("X"));
    // Return writes X over the selected row 2.
    Key(form.Edit1, Qt::Key_Return);
    EXPECT_EQ(Items(form.ListBox2), (QStringList{"A", "B", "X"}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(FlashWindowTest, CommandListEditsAndSavesByteExact) {
    openAnswers = {bins.Path() + "list.ini"};
    form.Edit1->setText(QStringLiteral("left over"));
    form.BtnInput->click();
    EXPECT_TRUE(form.Edit1->text().isEmpty());
    EXPECT_EQ(form.ListOpenFolder(), bins.Path());
    ASSERT_EQ(form.ListBox2->count(), 28);

    // An answer without an extension is saved as same.ini.
    saveAnswers = {out.Path() + "same"};
    form.BtnSave->click();
    EXPECT_EQ(ReadText(out.Path() + "same.ini"), kCommandFile);
    EXPECT_EQ(saveRequests.back().fileName, "*.ini");
    EXPECT_EQ(form.ListSaveFolder(), out.Path());

    // Click, Enter, Insert, Delete and moves on the last lines.
    form.ListBox2->setCurrentRow(27);
    ClickInto(form.ListBox2);
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("82h:1,2,3\r"));
    form.Edit1->setText(QStringLiteral("82h:4,5,6"));
    // The replacement carries no \r, yet in the saved file below that line still ends in \r\n like
    // every other line.
    Key(form.Edit1, Qt::Key_Return);
    EXPECT_EQ(form.ListBox2->item(27)->text(), QStringLiteral("82h:4,5,6"));
    EXPECT_EQ(form.ListBox2->currentRow(), 27);
    form.Edit1->setText(QStringLiteral("80h:1,2,3"));
    // Inserting with row 27 selected puts the new line at 27 and moves the selection to 28, still
    // on the replaced entry.
    form.BtnInsert->click();
    EXPECT_EQ(form.ListBox2->item(27)->text(), QStringLiteral("80h:1,2,3"));
    EXPECT_EQ(form.ListBox2->currentRow(), 28);
    // Up, then Down, brings the entry back to row 28.
    form.BtnUpCmd->click();
    form.BtnDnCmd->click();
    EXPECT_EQ(form.ListBox2->currentRow(), 28);
    form.ListBox2->setCurrentRow(25);  // the " " line
    // Removing the space line shows [USERCMD]\r, which moves up into row 25, and row 25 stays
    // selected.
    form.BtnRemCmd->click();
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("[USERCMD]\r"));
    EXPECT_EQ(form.ListBox2->currentRow(), 25);
    Key(form.Edit1, Qt::Key_Tab);
    EXPECT_EQ(messages, (std::vector<std::string>{"VK_TAB"}));

    saveAnswers = {out.Path() + "edited.ini"};
    form.BtnSave->click();
    std::string expected = kCommandFile;
    // The expected file loses the 3 bytes of the space line and gains the inserted line before the
    // replaced one, 28 - 1 + 1 = 28 lines in all.
    expected.replace(expected.find(" \r\n[USERCMD]"), 3, "");
    expected.replace(expected.find("82h:1,2,3\r\n"), 11, "80h:1,2,3\r\n82h:4,5,6\r\n");
    EXPECT_EQ(ReadText(out.Path() + "edited.ini"), expected);
    EXPECT_EQ(form.Commands().size(), 28u);

    // Cancel and the preset name save nothing; an empty name is an error.
    saveAnswers = {std::nullopt, out.Path() + "*.ini", std::string()};
    form.BtnSave->click();
    form.BtnSave->click();
    form.BtnSave->click();
    EXPECT_EQ(messages.back(), "Error file's name");
    // No file named after the pattern was written.
    EXPECT_FALSE(platform::PathExists(out.Path() + "*.ini"));
}

TEST_F(FlashWindowTest, ClickIntoAnEmptyListSaysSo) {
    // Nothing is selected in the empty list, so the click shows the no-entry message, whose text
    // is the same as the open failure's.
    ClickInto(form.ListBox2);
    EXPECT_EQ(messages, (std::vector<std::string>{"Fail to Open the file"}));
}

TEST_F(FlashWindowTest, MakeBinWithAnsweredDialogsWritesTheThreeFiles) {
    InputBinFiles();
    // No save answers are queued, so the UserInfo dialog is cancelled and Make Bin ends without a
    // message.
    form.Button1->click();  // first dialog cancelled
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(saveRequests.size(), 1u);
    EXPECT_EQ(saveRequests[0].fileName, "UserInfo");
    // With no earlier run, the dialog starts in the current folder.
    EXPECT_EQ(saveRequests[0].initialDir, U8(QDir::currentPath()));

    saveRequests.clear();
    // img answers the UserInfo dialog and gives img.bin and img.txt; flash answers the image
    // dialog, which starts in the folder of the first answer.
    saveAnswers = {out.Path() + "img", out.Path() + "flash"};
    form.CheckBoxNFBIN->setChecked(true);
    form.Button1->click();
    EXPECT_EQ(messages, (std::vector<std::string>{"OK"}));
    ASSERT_EQ(saveRequests.size(), 2u);
    EXPECT_EQ(saveRequests[1].fileName, "Dorvane_Flash");
    EXPECT_EQ(saveRequests[1].filter, "*.bin");
    EXPECT_EQ(saveRequests[1].initialDir, out.Path());
    // The NAND head fills 0x20000 bytes.
    EXPECT_EQ(ReadText(out.Path() + "img.bin").size(), 0x20000u);
    // The picture starts right after the head at 0x20000 and takes its 32 bytes, 0x20; the cursor
    // then starts at 0x20000 + 0x20 = 0x20020 and takes its 256 bytes, 0x100.
    EXPECT_EQ(ReadText(out.Path() + "img.txt"),
              "{4,4,0x00020000,0x00000020},//a.bmp---Picture No.0\r\n{0x00020020,0x00000100},//Cursor-c.bin\r\n");
    const std::string image = ReadText(out.Path() + "flash.bin");
    // The image is the head followed by the picture bin and the cursor bin; notes.bin, a bin of no
    // kind, is not in it.
    EXPECT_EQ(image, ReadText(out.Path() + "img.bin") + std::string(32, '\x11') + std::string(256, '\x22'));
}

TEST_F(FlashWindowTest, AMalformedCommandEndsMakeBinInTheErrorBoxBeforeAnyDialog) {
    InputBinFiles();
    form.ListBox2->setCurrentRow(27);
    // The keypad Enter writes a command with a malformed number over row 27.
    form.Edit1->setText(QStringLiteral("82h:1A"));
    Key(form.Edit1, Qt::Key_Enter);
    // Make Bin reports the bad number and opens no save dialog.
    form.Button1->click();
    EXPECT_EQ(messages, (std::vector<std::string>{"'1A' is not a valid integer value"}));
    EXPECT_TRUE(saveRequests.empty());
}

}  // namespace
