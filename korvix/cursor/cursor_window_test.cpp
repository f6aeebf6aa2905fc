/*
 * Drives the cursor window TForm3 with synthetic mouse events and button clicks, then checks the
 * grid image's pixels, the chosen tool, the pen colour, the memo text and the exported bin. The
 * fixture records each message text and answers Ok. Its save-dialog responder records the proposed
 * "name|filter" and returns `answer`, which SetUp points at "Cursor-a" in a temporary folder.
 * Members are built in declaration order, so the test application exists before the form. TearDown
 * removes the message handler, whose lambda captures the fixture.
 */
#include "korvix/cursor/cursor_window.h"

#include "korvix/flashimage/placement_fixture.h"
#include "platform/files/files.h"
#include "platform/ui/test_application.h"
#include "platform/ui/ui.h"

#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using korvix::cursor::Tool;
using platform::ui::MessageEvent;

constexpr QRgb kGrey = 0xFF777777;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kTeal = 0xFF008080;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

// Cells are 9 pixels apart with grid lines on multiples of 9, so 9 * cell + 5 lands inside a cell:
// Px(2) is 23, within cell 2's interior of 19 to 26.
constexpr int Px(int cell) { return 9 * cell + 5; }

void Mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // A move names no triggering button, as Qt mouse moves do; a release holds none, a press or
    // move holds the given button.
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Press and release at the widget's centre, which is enough to pick an icon or a colour panel.
void Click(QWidget* widget) {
    const QPoint at(widget->width() / 2, widget->height() / 2);
    Mouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton);
    Mouse(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton);
}

class CursorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ui::SetMessageHandler([this](const MessageEvent& e) {
            messages.push_back(e.text.toStdString());
            return platform::ui::Answer::Ok;
        });
        // The lambda reads `answer` at call time, so a test may change it before clicking Export.
        form.SaveDialog1.responder = [this](const platform::ui::FileDialog& dialog) -> std::optional<QString> {
            proposals.push_back(dialog.fileName + QLatin1Char('|') + dialog.filter);
            return answer;
        };
        answer = QString::fromStdString(dir.Path() + "Cursor-a");
    }
    void TearDown() override { platform::ui::SetMessageHandler({}); }

    // Every pixel of a cell in the grid view, and its frame of grid lines.
    void ExpectCell(int cx, int cy, QRgb colour) {
        const QImage& grid = form.Image1->picture;
        // Both bounds are inclusive, so the frame lines on every side are checked: cell 31 spans
        // pixels 279 to 288, which is the image's last column.
        for (int y = 9 * cy; y <= 9 * cy + 9; ++y) {
            for (int x = 9 * cx; x <= 9 * cx + 9; ++x) {
                const bool line = x % 9 == 0 || y % 9 == 0;
                ASSERT_EQ(grid.pixel(x, y), line ? kGrey : colour) << "cell " << cx << ", " << cy << " pixel " << x << ", " << y;
            }
        }
    }
    std::vector<uint8_t> ReadBin(const std::string& path) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(platform::ReadWholeFile(path, bytes)) << path;
        return bytes;
    }

    // The comma expression runs TestApplication during member initialization and stores true, so
    // it must stay declared before `form`.
    bool appReady = (platform::ui::TestApplication(), true);  // the application must exist before the window
    korvix::flashimage::testing::TempFolder dir;
    TForm3 form;
    // What the save dialog returns: nullopt acts as a cancelled dialog and an empty string as an
    // empty name.
    std::optional<QString> answer;
    std::vector<QString> proposals;
    std::vector<std::string> messages;
};

TEST_F(CursorWindowTest, StartsWithAWhiteGridTheDotToolAndARedPen) {
    EXPECT_EQ(form.windowTitle(), "Cursor tool");
    EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
    EXPECT_EQ(form.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // 32 cells of 9 pixels plus the closing grid line give 32 * 9 + 1 = 289.
    EXPECT_EQ(form.Image1->size(), QSize(289, 289));
    EXPECT_EQ(form.Image1->picture.size(), QSize(289, 289));
    ExpectCell(0, 0, kWhite);
    ExpectCell(31, 31, kWhite);
    EXPECT_EQ(form.Image1->picture.pixel(288, 288), kGrey);
    EXPECT_EQ(form.editor.tool(), Tool::Dot);
    EXPECT_EQ(form.Panel5->Colour().rgb(), kRed);
    const std::vector<std::pair<ColourPanel*, QRgb>> panels = {
        {form.Panel1, kRed}, {form.Panel2, kTeal}, {form.Panel3, kWhite}, {form.Panel4, kBlack}};
    for (const auto& [panel, colour] : panels) {
        EXPECT_EQ(panel->Colour().rgb(), colour);
    }

    // The icons: white on the grid's grey; the box from (5, 5) to (55, 29) without its right and
    // bottom edges, the line along row 16 without its end point, the dot of four pixels.
    struct Pixel {
        ImageControl* icon;
        QPoint at;
        QRgb colour;
    };
    for (const Pixel& p : {Pixel{form.Image2, {5, 5}, kWhite}, Pixel{form.Image2, {54, 28}, kWhite},
                           Pixel{form.Image2, {55, 29}, kGrey}, Pixel{form.Image2, {30, 16}, kGrey},
                           Pixel{form.Image3, {30, 5}, kWhite}, Pixel{form.Image3, {5, 5}, kGrey},
                           Pixel{form.Image3, {30, 16}, kGrey}, Pixel{form.Image4, {5, 16}, kWhite},
                           Pixel{form.Image4, {54, 16}, kWhite}, Pixel{form.Image4, {55, 16}, kGrey},
                           Pixel{form.Image5, {31, 17}, kWhite}, Pixel{form.Image5, {32, 16}, kGrey}}) {
        EXPECT_EQ(p.icon->picture.size(), QSize(60, 34));
        EXPECT_EQ(p.icon->picture.pixel(p.at), p.colour) << p.at.x() << ", " << p.at.y();
    }
    // Image6 shows the current tool's icon, which at start is the dot tool's.
    EXPECT_EQ(form.Image6->picture, form.Image5->picture);
}

TEST_F(CursorWindowTest, MouseDrawsARectangleWithAnyButtonAlsoFromOutsideTheGrid) {
    Click(form.Image2);
    Click(form.Panel4);
    // Clicking the box icon picked the rectangle tool, and the black panel set the pen.
    EXPECT_EQ(form.editor.tool(), Tool::Rectangle);
    EXPECT_EQ(form.Image6->picture, form.Image2->picture);
    EXPECT_EQ(form.Panel5->Colour().rgb(), kBlack);

    // The right-button drag from cell (2, 2) ends on cell (5, 5), yet only the outline of cells 2
    // to 4 turns black; the end cell stays out, as in the box icon.
    Mouse(form.Image1, QEvent::MouseButtonPress, {Px(2), Px(2)}, Qt::RightButton);
    Mouse(form.Image1, QEvent::MouseMove, {400, -30}, Qt::RightButton);
    Mouse(form.Image1, QEvent::MouseMove, {Px(5), Px(5)}, Qt::RightButton);
    Mouse(form.Image1, QEvent::MouseButtonRelease, {Px(5), Px(5)}, Qt::RightButton);
    for (int y = 2; y <= 4; ++y) {
        for (int x = 2; x <= 4; ++x) {
            ExpectCell(x, y, x == 3 && y == 3 ? kWhite : kBlack);
        }
    }
    ExpectCell(5, 5, kWhite);
    ExpectCell(6, 2, kWhite);  // the move outside the grid left nothing behind

    // "Clear" keeps the tool and the pen.
    form.Button3->click();
    ExpectCell(2, 2, kWhite);
    EXPECT_EQ(form.editor.tool(), Tool::Rectangle);
    EXPECT_EQ(form.Panel5->Colour().rgb(), kBlack);

    // The dot tool paints under the pointer, a click on the last pixel column nothing.
    Click(form.Image5);
    Click(form.Panel2);
    // A middle-button press also paints. x = 288 is the grid line after cell 31, so the second
    // press paints nothing and pixel 287 of cell 31 stays white.
    Mouse(form.Image1, QEvent::MouseButtonPress, {Px(7), Px(1)}, Qt::MiddleButton);
    Mouse(form.Image1, QEvent::MouseButtonPress, {288, Px(1)}, Qt::LeftButton);
    ExpectCell(7, 1, kTeal);
    EXPECT_EQ(form.Image1->picture.pixel(287, Px(1)), kWhite);
}

TEST_F(CursorWindowTest, ExportShowsTheTextAndWritesTheBin) {
    Click(form.Panel1);
    for (int x = 0; x < 2; ++x) {
        Mouse(form.Image1, QEvent::MouseButtonPress, {Px(x), Px(0)}, Qt::LeftButton);
    }
    // Codes 0, 0, 2, 2 from the left: 0b00001010.
    form.Button1->click();
    // Export reports a single "OK" and proposes the name "Cursor-" with the filter "*.bin".
    EXPECT_EQ(messages, std::vector<std::string>{"OK"});
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_EQ(proposals[0], "Cursor-|*.bin");
    // 32 * 32 cells at 2 bits each make 256 bytes; untouched white cells are code 2, so every
    // other byte is 0b10101010 = 0xAA.
    std::vector<uint8_t> expected(256, 0xAA);
    expected[0] = 0x0A;
    // The answer had no extension, and the window added ".bin" when writing.
    EXPECT_EQ(ReadBin(dir.Path() + "Cursor-a.bin"), expected);
    // 256 bytes at 16 per line make 16 lines, each of 16 "0xHH," texts of 5 characters, 80 in all.
    ASSERT_EQ(form.Memo1->blockCount(), 16);
    EXPECT_EQ(form.Memo1->document()->firstBlock().text().left(10), "0x0A,0xAA,");
    for (QTextBlock block = form.Memo1->document()->firstBlock(); block.isValid(); block = block.next()) {
        EXPECT_EQ(block.text().size(), 80);
    }
}

TEST_F(CursorWindowTest, ExportReportsCancelEmptyNamesAndFilesThatCannotBeOpened) {
    // A cancelled dialog writes and reports nothing, yet the memo already holds the 16 lines of
    // text.
    answer = std::nullopt;
    form.Button1->click();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(form.Memo1->blockCount(), 16);
    EXPECT_TRUE(fs::is_empty(dir.Path()));

    answer = QString();
    form.Button1->click();
    EXPECT_EQ(messages, std::vector<std::string>{"Error file's name"});

    messages.clear();
    // A folder that does not exist makes the open fail; the message names the path with ".bin"
    // added, and nothing is created.
    const std::string missing = dir.Path() + "no/c";
    answer = QString::fromStdString(missing);
    form.Button1->click();
    EXPECT_EQ(messages, std::vector<std::string>{"Can't open " + missing + ".bin"});
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST_F(CursorWindowTest, ImportPaintsTheMemoTextAndLeavesTheMemo) {
    const QString text = QStringLiteral("0x1B,\n// max");
    form.Memo1->setPlainText(text);
    form.Button2->click();
    // 0x1B is 0b00 01 10 11, so cells 0 to 3 of row 0 take codes 0 to 3: red, teal, white, black,
    // the order of Panel1 to Panel4.
    ExpectCell(0, 0, kRed);
    ExpectCell(1, 0, kTeal);
    ExpectCell(2, 0, kWhite);
    ExpectCell(3, 0, kBlack);
    ExpectCell(4, 0, kRed);  // "max" supplied the byte 0x00, the rest stayed 0
    ExpectCell(31, 31, kRed);
    // Import reads the memo without rewriting it and shows no message.
    EXPECT_EQ(form.Memo1->toPlainText(), text);
    EXPECT_TRUE(messages.empty());

    // The window hides on "Close" and keeps its pattern.
    form.show();
    form.Button4->click();
    EXPECT_FALSE(form.isVisible());
    ExpectCell(1, 0, kTeal);
}

}  // namespace
