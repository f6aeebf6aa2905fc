/*
 * Drives TForm6 under the test application. File dialogs are answered by responders, and every
 * message box text is recorded in `messages` and answered Ok. Each test starts with a.gif, one 2×1
 * frame, and b.GIF, two 1×1 frames, in a temporary folder. The open dialog returns whatever
 * `chosen` holds when it runs. The tests check the initial controls, the list-height rule, a whole
 * All Convert run down to the bin bytes and address text, and that the progress bar is painted
 * only with message pump passes.
 */
#include "korvix/gif/gif_window.h"

#include "korvix/gif/gif_fixtures.h"
#include "korvix/picture/picture_fixtures.h"
#include "platform/ui/progress.h"
#include "platform/ui/radio_group.h"
#include "platform/ui/test_application.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <gtest/gtest.h>

namespace {

using korvix::gif::testing::EncodeGif;
using korvix::gif::testing::FrameSpec;
using korvix::picture::MakeColour;
using korvix::picture::testing::ReadBytes;
using korvix::picture::testing::TempFolder;
using korvix::picture::testing::WriteBytes;
using platform::ui::Q;

class GifWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application must exist before any widget is made.
        platform::ui::TestApplication();
        platform::ui::SetMessageHandler([this](const platform::ui::MessageEvent& e) {
            messages.push_back(e.text.toStdString());
            return platform::ui::Answer::Ok;
        });
        form = std::make_unique<TForm6>();
        // Reads `chosen` when the dialog runs, so a test sets it before clicking Input Picture.
        form->OpenDialog1.responder = [this](const platform::ui::FileDialog&) {
            return std::optional(Q(chosen));
        };
        // The dialog must offer "Gif-" and *.bin. The answer dir + "anim" leads to anim.bin and
        // anim-Addr.txt.
        form->SaveDialog1.responder = [this](const platform::ui::FileDialog& d) -> std::optional<QString> {
            EXPECT_EQ(d.fileName, QStringLiteral("Gif-"));
            EXPECT_EQ(d.filter, QStringLiteral("*.bin"));
            return Q(dir + "anim");
        };
        const auto red = MakeColour(255, 0, 0);
        const auto blue = MakeColour(0, 0, 255);
        // a.gif is red then blue in one row. b.GIF swaps the palette, so its frame 0 is blue and
        // frame 1 red.
        WriteBytes(dir + "a.gif", EncodeGif({2, 1, {red, blue}, {FrameSpec(0, 0, 2, 1, {0, 1})}}));
        WriteBytes(dir + "b.GIF",
                   EncodeGif({1, 1, {blue, red}, {FrameSpec(0, 0, 1, 1, {0}), FrameSpec(0, 0, 1, 1, {1})}}));
    }
    void TearDown() override {
        form.reset();
        platform::ui::SetMessageHandler({});
    }
    // Sends a press, then a release, at the row's centre on the viewport, so the form's event
    // filter sees the press as a real click.
    void ClickListRow(int row) {
        const QRect rect = form->ListBox1->visualItemRect(form->ListBox1->item(row));
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(rect.center()),
                              QPointF(form->ListBox1->viewport()->mapToGlobal(rect.center())), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(form->ListBox1->viewport(), &event);
        }
    }
    // Size of the preview's pixmap.
    QSize Preview() const { return form->Image1->pixmap().size(); }
    std::string File(const std::string& name) const {
        const auto bytes = ReadBytes(dir + name);
        return std::string(bytes.begin(), bytes.end());
    }

    TempFolder temp;
    // Uses temp, which must be declared before it to be initialised first.
    std::string dir = temp.Path() + "/";
    std::unique_ptr<TForm6> form;
    std::vector<std::string> messages;
    std::string chosen;
};

TEST_F(GifWindowTest, OpensMaximisedWithItsControlsAndCloseOnlyHides) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("GIF Tool"));
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(form->GroupBox1->title(), QStringLiteral("Ctrl"));
    EXPECT_EQ(form->GroupBox2->title(), QStringLiteral("GIF Picture"));
    const std::vector<std::pair<QPushButton*, const char*>> buttons = {{form->Button1, "Input Picture"},
                                                                       {form->BtnSConvert, "Single Convert"},
                                                                       {form->BtnAConvert, "All Convert"},
                                                                       {form->Button2, "Close"}};
    for (const auto& [button, caption] : buttons) {
        EXPECT_EQ(button->text(), QString::fromLatin1(caption));
    }
    ASSERT_EQ(form->ComboBox1->count(), 2);
    EXPECT_EQ(form->ComboBox1->itemText(1), QStringLiteral("R8G8B8"));
    EXPECT_EQ(form->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(form->RadioGroup1->title(), QStringLiteral("RGB"));
    EXPECT_EQ(form->RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(form->RadioGroup2->title(), QStringLiteral("Rotation"));
    EXPECT_EQ(form->RadioGroup2->Count(), 3);
    EXPECT_EQ(form->RadioGroup2->ItemIndex(), 0);
    EXPECT_EQ(form->CheckBoxNBin->text(), QStringLiteral("NandFlash BIN   "));
    for (QCheckBox* box : {form->CheckBoxX, form->CheckBoxY, form->CheckBoxNBin}) {
        EXPECT_FALSE(box->isChecked());
    }
    EXPECT_EQ(form->OpenDialog1.filter,
              QStringLiteral(
                  "All(*.gif;*.GIF)|*.gif;*.GIF|gif Image File (*.gif)|*.gif|GIF Image File (*.GIF)|*.GIF"));
    EXPECT_FALSE(form->Timer1->isActive());

    form->show();
    form->Button2->click();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(GifWindowTest, TheListTakesHalfTheControlGroupsHeight) {
    form->showNormal();
    // Odd heights such as 301 check the integer halving.
    for (QSize size : {QSize(900, 700), QSize(900, 301), QSize(1000, 900), QSize(700, 420)}) {
        form->resize(size);
        // Lets the resize and layout events run before measuring.
        QCoreApplication::processEvents();
        EXPECT_EQ(form->ListBox1->height(), form->GroupBox1->height() / 2) << size.height();
    }
}

TEST_F(GifWindowTest, AllConvertGreysTheRunControlsAndWritesTheBinAndList) {
    form->show();
    // Choosing b.GIF lists both files of the folder and selects b.GIF's row, row 1.
    chosen = dir + "b.GIF";
    form->Button1->click();
    ASSERT_EQ(form->ListBox1->count(), 2);
    EXPECT_EQ(form->ListBox1->currentRow(), 1);
    EXPECT_EQ(Preview(), QSize(1, 1));

    // "R 90 Degree" turns the 2×1 a.gif into 1×2.
    form->RadioGroup2->SetItemIndex(1);
    ClickListRow(0);
    EXPECT_EQ(Preview(), QSize(1, 2));  // a.gif, turned
    form->RadioGroup2->SetItemIndex(0);
    ClickListRow(0);  // the current row again: shown anew with the new turn
    EXPECT_EQ(Preview(), QSize(2, 1));

    form->BtnAConvert->click();
    for (QWidget* control : std::initializer_list<QWidget*>{form->Button1, form->BtnSConvert,
                                                            form->BtnAConvert, form->ListBox1}) {
        EXPECT_FALSE(control->isEnabled());
    }
    // The test calls Timer1Timer directly instead of waiting out the 500 ms.
    EXPECT_EQ(form->Timer1->interval(), 500);
    for (int guard = 0; form->Timer1->isActive() && guard < 10; ++guard) {
        form->Timer1Timer();
    }
    EXPECT_TRUE(form->BtnAConvert->isEnabled());
    EXPECT_TRUE(form->ListBox1->isEnabled());
    EXPECT_EQ(messages, (std::vector<std::string>{"Start to convert, please wait...", "Convert ok"}));
    EXPECT_EQ(form->Memo1->toPlainText(),
              QStringLiteral("//0\n{2, 1, 0x00000000, 0x00000004},//a.gif-Frames0\n//1\n"
                             "{1, 1, 0x00000004, 0x00000002},//b.GIF-Frames0\n"
                             "{1, 1, 0x00000006, 0x00000002},//b.GIF-Frames1"));
    // R5G6B5 little-endian: red 0xF800 is 00 F8 and blue 0x001F is 1F 00. The bin is a's red and
    // blue, then b's blue and red. The length of 8 is given because the bytes contain zeros.
    EXPECT_EQ(File("anim.bin"), std::string("\x00\xF8\x1F\x00"
                                            "\x1F\x00"
                                            "\x00\xF8",
                                            8));
    // In the file, group headers end with "\r\n" and entries with "\n\r\n". The memo shows plain
    // newlines.
    EXPECT_EQ(File("anim-Addr.txt"),
              "//0\r\n{2, 1, 0x00000000, 0x00000004},//a.gif-Frames0\n\r\n//1\r\n"
              "{1, 1, 0x00000004, 0x00000002},//b.GIF-Frames0\n\r\n"
              "{1, 1, 0x00000006, 0x00000002},//b.GIF-Frames1\n\r\n");
    EXPECT_EQ(form->ProgressBar1->value(), 100);
}

// A frame of 400 rows moves the bar through ~100 positions; the bar is painted only with the
// passes of the message pump, at most one per pump interval, never once per position.
TEST_F(GifWindowTest, ARunPaintsTheProgressBarOnlyWithTheMessagePasses) {
    const auto grey = MakeColour(128, 128, 128);
    // 8×400 pixels, all index 0. Both frames are the same and both map entries are grey.
    const FrameSpec frame(0, 0, 8, 400, std::vector<uint8_t>(8 * 400, 0));
    WriteBytes(dir + "tall.gif", EncodeGif({8, 400, {grey, grey}, {frame, frame}}));
    form->show();
    chosen = dir + "tall.gif";
    form->Button1->click();
    form->BtnSConvert->click();
    QCoreApplication::processEvents();
    // Counting starts after the pending events have run, so only the run's paints count.
    const platform::ui::PaintCount count(form->ProgressBar1);
    int positions = 0;
    QObject::connect(form->ProgressBar1, &QProgressBar::valueChanged, [&] { ++positions; });

    const auto start = std::chrono::steady_clock::now();
    // One call converts both frames. "Convert ok" is checked right after it.
    form->Timer1Timer();
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(messages.back(), "Convert ok");
    EXPECT_EQ(form->ProgressBar1->value(), 100);
    // About 100 positions per frame: at least 98 for each of the two frames.
    EXPECT_GE(positions, 2 * 98);  // every position of both frames still reaches the bar
    // At most one paint per pump interval that has passed, plus one.
    EXPECT_LE(count.paints, 1 + took / platform::ui::MessagePump::kDefaultInterval);
}

}  // namespace
