/*
 * Drives TForm1 through its widgets, with every dialog and message box scripted. SetUp records
 * each message text and answers Ok. It also installs responders that return a chosen picture and
 * the path "out", and checks the save dialog's suggested name and filter. The pictures live in a
 * temporary folder. The batch is stepped by calling Timer1Timer directly instead of waiting for
 * the timer. Most tests use a TForm1 built on its own; the start-up and close tests go through
 * CreateForms so the global windows exist. Bin bytes and address lines are compared exactly.
 */
#include "korvix/app/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>

#include "korvix/app/forms.h"
#include "korvix/picture/picture_fixtures.h"
#include "platform/chinese/chinese.h"
#include "platform/chinese/chinese_fixtures.h"
#include "platform/ui/radio_group.h"
#include "platform/ui/test_application.h"
#include "platform/ui/ui.h"

namespace {

using korvix::picture::testing::EncodeJpeg;
using korvix::picture::testing::EncodePng;
using korvix::picture::testing::PngSpec;
using korvix::picture::testing::ReadBytes;
using korvix::picture::testing::TempFolder;
using korvix::picture::testing::WriteBytes;
using platform::ui::Q;

// Makes sure the QApplication exists before any widget is built; SetUp calls it first.
QApplication& App() { return platform::ui::TestApplication(); }

// A 24-bit BMP, rows stored bottom first and padded to 4 bytes; pixels r, g, b top row first.
std::vector<uint8_t> EncodeBmp(int width, int height, const std::vector<uint8_t>& rgb) {
    // Each row is padded to a multiple of 4 bytes. For width 1, (3 + 3) / 4 * 4 = 4, so a 1 x 1
    // picture has 4 data bytes and a 58-byte file.
    const int stride = (width * 3 + 3) / 4 * 4;
    const uint32_t dataSize = uint32_t(stride * height);
    // 54 bytes is the 14-byte file header plus the 40-byte info header. Everything not set below
    // stays zero.
    std::vector<uint8_t> out(54 + dataSize, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out[at + size_t(i)] = uint8_t(v >> (8 * i));
        }
    };
    out[0] = 'B';
    out[1] = 'M';
    // Bytes 2 and 10 hold the file size and the pixel data offset. Bytes 14 to 34 hold the info
    // header: its size, width, height, one plane, 24 bits per pixel, and the image size.
    put32(2, uint32_t(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    out[26] = 1;
    out[28] = 24;
    put32(34, dataSize);
    for (int y = 0; y < height; ++y) {
        // A positive height means the rows are stored bottom-up, so source row 0 is written last.
        uint8_t* row = out.data() + 54 + size_t((height - 1 - y) * stride);
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = rgb.data() + size_t((y * width + x) * 3);
            // BMP stores each pixel as blue, green, red.
            row[x * 3] = p[2];
            row[x * 3 + 1] = p[1];
            row[x * 3 + 2] = p[0];
        }
    }
    return out;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        platform::ui::SetMessageHandler([this](const platform::ui::MessageEvent& e) {
            messages.push_back(e.text.toStdString());
            return platform::ui::Answer::Ok;
        });
        form = std::make_unique<TForm1>();
        // With 0, Exit does not sleep the test thread.
        form->exitWaitMs = 0;
        form->OpenPictureDialog1.responder = [this](const platform::ui::FileDialog&) -> std::optional<QString> {
            ++openDialogs;
            return Q(chosenPicture);
        };
        // The returned path makes the batch write out.bin and out-Addr.txt in the temporary
        // folder.
        form->SaveDialog1.responder = [this](const platform::ui::FileDialog& d) -> std::optional<QString> {
            ++saveDialogs;
            EXPECT_EQ(d.fileName, QStringLiteral("Picture-"));
            EXPECT_EQ(d.filter, QStringLiteral("*.bin"));
            return Q(dir + "out");
        };
    }
    void TearDown() override {
        // The form is destroyed while the handler still records, so messages shown during teardown
        // do not go to a real box.
        form.reset();
        platform::ui::SetMessageHandler({});
    }

    // a.png (2 x 1, red and opaque black), b.jpg (3 x 2 grey 128), c.bmp (1 x 1 blue).
    void WriteThreePictures() {
        WriteBytes(dir + "a.png", EncodePng(PngSpec{2, 1, 6, 8, {255, 0, 0, 255, 0, 0, 0, 255}}));
        WriteBytes(dir + "b.jpg", EncodeJpeg(3, 2, 1, std::vector<uint8_t>(6, 128)));
        WriteBytes(dir + "c.bmp", EncodeBmp(1, 1, {0, 0, 255}));
    }
    void InputPicture(const std::string& name) {
        chosenPicture = dir + name;
        form->BtnInputPicture->click();
    }
    std::vector<std::string> ListEntries() const {
        std::vector<std::string> entries;
        for (int i = 0; i < form->ListBox1->count(); ++i) {
            entries.push_back(form->ListBox1->item(i)->text().toStdString());
        }
        return entries;
    }
    // Runs the batch's ticks; every re-arm must be the 50 ms wait.
    void RunBatch() {
        // The guard caps the loop at 100 ticks, so a batch that keeps re-arming fails the test
        // instead of hanging it.
        for (int guard = 0; form->Timer1->isActive() && guard < 100; ++guard) {
            form->Timer1Timer();
            if (form->Timer1->isActive()) {
                EXPECT_EQ(form->Timer1->interval(), 50);
            }
        }
    }
    std::string File(const std::string& name) const {
        const auto bytes = ReadBytes(dir + name);
        return std::string(bytes.begin(), bytes.end());
    }
    // A press and then a release are sent to the viewport, so they pass through the form's event
    // filter as a real click would. The release carries no held button.
    void ClickListRow(int row) {
        const QRect rect = form->ListBox1->visualItemRect(form->ListBox1->item(row));
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(rect.center()), QPointF(form->ListBox1->viewport()->mapToGlobal(rect.center())),
                              Qt::LeftButton, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(form->ListBox1->viewport(), &event);
        }
    }

    TempFolder temp;
    std::string dir = temp.Path() + "/";
    std::unique_ptr<TForm1> form;
    std::vector<std::string> messages;
    std::string chosenPicture;
    int openDialogs = 0;
    int saveDialogs = 0;
};

TEST_F(MainWindowTest, StartUpCreatesEveryWindowAndShowsOnlyTheMainWindowWithItsDefaults) {
    // The fixture's own form is dropped, so only the windows made by CreateForms exist.
    form.reset();
    std::unique_ptr<TForm1> main = CreateForms();
    main->show();
    ASSERT_EQ(Form1, main.get());
    const std::vector<std::pair<QWidget*, QString>> tools = {
        {Form2, QString()}, {Form3, QStringLiteral("Cursor tool")}, {Form4, QStringLiteral("Creat Chinese Font Lib ")},
        {Form5, QStringLiteral("BinFile Combine")}, {Form6, QStringLiteral("GIF Tool")},
        {Form7, QStringLiteral("WAV Tool")}, {Form8, QStringLiteral("Dorvane Tool")}};
    for (const auto& [window, caption] : tools) {
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isWindow());
        EXPECT_FALSE(window->isVisible());
        // Form2's caption is given as a null QString, so its title is not checked.
        if (!caption.isNull()) {
            EXPECT_EQ(window->windowTitle(), caption);
        }
    }
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Dorvane Tool V1.641"));
    EXPECT_TRUE(Form1->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(Form1->ComboBox1->currentText(), QStringLiteral("R5G6B5"));
    EXPECT_EQ(Form1->RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(Form1->RadioGroup2->ItemIndex(), 0);
    EXPECT_EQ(Form1->EditAPNG->text(), QStringLiteral("150"));
    EXPECT_TRUE(platform::ui::IsDigitsOnly(Form1->EditAPNG));
    for (QCheckBox* box : {Form1->CheckBoxX, Form1->CheckBoxY, Form1->CheckBoxNBin, Form1->CheckBoxVNPng}) {
        EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
    }
    EXPECT_TRUE(Form1->Memo1->toPlainText().isEmpty());
    EXPECT_EQ(Form1->ListBox1->count(), 0);
    EXPECT_FALSE(Form1->Timer1->isActive());
    QStringList menu;
    for (QAction* action : Form1->menuBar()->actions()) {
        menu << action->text();
    }
    EXPECT_EQ(menu, (QStringList{"Exit", "Bootloader", "Cursor", "Font", "BinFile", "GIFTool", "WAVTool", "Dorvane"}));

    // A menu item shows its window without blocking; a second choice shows the same one again.
    Form1->ICON1->trigger();
    EXPECT_TRUE(Form3->isVisible());
    QWidget* cursor = Form3;
    Form3->close();
    EXPECT_FALSE(cursor->isVisible());
    Form1->ICON1->trigger();
    EXPECT_EQ(Form3, cursor);
    EXPECT_TRUE(Form3->isVisible());

    // Closing the main window ends the program although a tool window is open.
    QTimer::singleShot(0, Form1, [] { Form1->File1->trigger(); });
    QTimer::singleShot(5000, &App(), [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
    // The destructor of the registered main window clears every global.
    main.reset();
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(Form8, nullptr);
}

TEST_F(MainWindowTest, ClosingTheMainWindowEndsAFontRunUnwritten) {
    form.reset();
    std::unique_ptr<TForm1> main = CreateForms();
    main->show();
    int fontDialogs = 0;
    Form4->SaveDialog1.responder = [&](const platform::ui::FileDialog&) -> std::optional<QString> {
        ++fontDialogs;
        return QString::fromStdString(dir + "Font_C1_16");
    };
    Form1->Font1->trigger();
    // Closed from the run's own message pump, as a user's click would be.
    QTimer::singleShot(0, Form1, [] { Form1->close(); });
    Form4->ButtonMakeBin->click();
    EXPECT_FALSE(Form4->Running());
    EXPECT_EQ(fontDialogs, 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "Font_C1_16.bin"));
    main.reset();
}

// The font window draws its GB2312 sample through the character mapping when it is created:
// dictionaries that cannot be read leave the sample blank, every window starts as usual, and the
// tables that need the mapping are refused with their message.
TEST_F(MainWindowTest, StartUpWithCharacterDictionariesThatCannotBeRead) {
    using platform::ChineseMapping;
    form.reset();
    const std::string t2s =
        platform::testing::WriteDamagedMappingConfig(temp.Path(), ChineseMapping::ToSimplified);
    const std::string s2t =
        platform::testing::WriteDamagedMappingConfig(temp.Path(), ChineseMapping::ToTraditional);
    ASSERT_FALSE(t2s.empty());
    ASSERT_FALSE(s2t.empty());
    // Points both mappings at the damaged configs and sets LC_ALL for the rest of the test. The
    // destructor restores the default file names and the environment even when an assertion ends
    // the test early.
    struct Mapping {
        Mapping(const std::string& simplified, const std::string& traditional) {
            setenv("LC_ALL", "zh_CN.UTF-8", 1);
            platform::SetChineseMappingConfig(ChineseMapping::ToSimplified, simplified);
            platform::SetChineseMappingConfig(ChineseMapping::ToTraditional, traditional);
        }
        ~Mapping() {
            platform::SetChineseMappingConfig(ChineseMapping::ToSimplified, "t2s.json");
            platform::SetChineseMappingConfig(ChineseMapping::ToTraditional, "s2t.json");
            unsetenv("LC_ALL");
        }
    } damaged(t2s, s2t);

    std::unique_ptr<TForm1> main;
    EXPECT_NO_THROW(main = CreateForms());
    ASSERT_NE(main, nullptr);
    main->show();
    EXPECT_TRUE(Form1->isVisible());
    Form1->Font1->trigger();
    EXPECT_TRUE(Form4->isVisible());
    EXPECT_EQ(Form4->ComboBoxCode->currentIndex(), int(korvix::font::CodeTable::GB2312));
    Form4->ButtonMakeBin->click();
    Form4->ComboBoxCode->setCurrentIndex(int(korvix::font::CodeTable::TraditionalGB2312));
    Form4->ButtonMakeBin->click();
    // One message for each table refused; the plain GB2312 table uses the simplified mapping and
    // the traditional one uses the other.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "The character mapping of GB2312 cannot be loaded: OpenCC's " + t2s +
                                " or its dictionaries are missing.",
                            "The character mapping of 繁体GB2312 cannot be loaded: OpenCC's " + s2t +
                                " or its dictionaries are missing."}));
    main.reset();
}

TEST_F(MainWindowTest, InputPictureListsTheFolderInItsOrderAndSelectsTheChoice) {
    WriteThreePictures();
    for (const char* name : {"c.Png", "notes.txt", ".png", "photo.old.png"}) {
        WriteBytes(dir + name, {1});
    }
    std::filesystem::create_directories(dir + "sub/deep");
    WriteBytes(dir + "sub/d.bmp", {1});
    WriteBytes(dir + "sub/deep/e.png", {1});
    InputPicture("b.jpg");
    // The expected list holds lower-case picture extensions from the folder and one level of
    // subfolder, with ".png" kept. c.Png, notes.txt, photo.old.png and sub/deep/e.png are left
    // out.
    EXPECT_EQ(ListEntries(), (std::vector<std::string>{dir + ".png", dir + "a.png", dir + "b.jpg", dir + "c.bmp",
                                                       dir + "sub/d.bmp"}));
    // Row 2 is the chosen b.jpg, previewed at its own 3 x 2 size.
    EXPECT_EQ(form->ListBox1->currentRow(), 2);
    ASSERT_FALSE(form->Image1->pixmap().isNull());
    EXPECT_EQ(form->Image1->pixmap().size(), QSize(3, 2));

    // A click in the list shows that entry, turned by the rotation choice of that moment.
    form->RadioGroup2->SetItemIndex(1);
    ClickListRow(1);
    EXPECT_EQ(form->Converter().CurrentPath(), dir + "a.png");
    EXPECT_EQ(form->Image1->pixmap().size(), QSize(1, 2));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // The Down key reaches the list unswallowed and selects b.jpg, whose 3 x 2 preview turns into
    // 2 x 3.
    QCoreApplication::sendEvent(form->ListBox1, &down);  // a keyboard move shows its entry too
    EXPECT_EQ(form->Converter().CurrentPath(), dir + "b.jpg");
    EXPECT_EQ(form->Image1->pixmap().size(), QSize(2, 3));
    // ".png" holds a single byte and cannot be opened, so the previous preview stays.
    ClickListRow(0);  // not a picture
    EXPECT_EQ(messages.back(), "Fail to Open the file");
    EXPECT_EQ(form->Image1->pixmap().size(), QSize(2, 3));

    // A cancelled dialog keeps its last name: the same folder is listed and shown again.
    form->OpenPictureDialog1.responder = [](const platform::ui::FileDialog&) { return std::optional<QString>(); };
    form->BtnInputPicture->click();
    EXPECT_EQ(form->ListBox1->currentRow(), 2);
    EXPECT_EQ(form->Image1->pixmap().size(), QSize(2, 3));
}

TEST_F(MainWindowTest, AllConvertWritesTheBinAndAddressListOfThreeKinds) {
    WriteThreePictures();
    InputPicture("a.png");
    form->BtnMConvert->click();
    EXPECT_EQ(saveDialogs, 1);
    EXPECT_TRUE(form->Timer1->isActive());
    // The first block waits 500 ms, and both convert buttons stay disabled until the batch ends.
    EXPECT_EQ(form->Timer1->interval(), 500);
    EXPECT_FALSE(form->BtnMConvert->isEnabled());
    RunBatch();
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_TRUE(form->BtnMConvert->isEnabled());

    // R5G6B5 low byte first: red F800; the opaque black PNG pixel lifted to 0821; grey 128 is
    // 8410; blue 001F.
    std::string grey;
    // Taking the top bits of grey 128 gives 16 for red and blue and 32 for green, so (16 << 11) |
    // (32 << 5) | 16 = 0x8410, stored as 10 84. There are six pixels for the 3 x 2 picture.
    for (int i = 0; i < 6; ++i) {
        grey += "\x10\x84";
    }
    EXPECT_EQ(File("out.bin"), std::string("\x00\xF8\x21\x08", 4) + grey + std::string("\x1F\x00", 2));
    // Each line gives width, height, byte offset and byte length, at two bytes per pixel. a.png
    // takes 4 bytes at 0, b.jpg takes 12 = 0xC at 4, and c.bmp takes 2 at 0x10 = 16. Lines end in
    // CRLF.
    const std::string list = "{2, 1, 0x00000000, 0x00000004},//" + dir + "a.png\r\n" +
                             "{3, 2, 0x00000004, 0x0000000C},//" + dir + "b.jpg\r\n" +
                             "{1, 1, 0x00000010, 0x00000002},//" + dir + "c.bmp\r\n";
    EXPECT_EQ(File("out-Addr.txt"), list);
    EXPECT_EQ(messages, (std::vector<std::string>{"Start to convert, please wait...", "Convert ok"}));
    // The selection ends on the last picture and the bar is full.
    EXPECT_EQ(form->ListBox1->currentRow(), 2);
    EXPECT_EQ(form->ProgressBar1->value(), 100);
}

TEST_F(MainWindowTest, ACorruptPictureStopsTheBatchWithItsFailLine) {
    WriteThreePictures();
    // These five bytes are not a decodable picture.
    WriteBytes(dir + "b.jpg", {0xFF, 0xD8, 0xFF, 0x00, 0x01});
    InputPicture("a.png");
    form->BtnMConvert->click();
    RunBatch();
    // The memo keeps the line for a.png and then the fail line. Only a.png's four bytes reach
    // out.bin, no address file is written, and "Convert ok" never appears.
    EXPECT_EQ(form->Memo1->toPlainText().toStdString(),
              "{2, 1, 0x00000000, 0x00000004},//" + dir + "a.png\nFail to convert " + dir + "b.jpg");
    EXPECT_EQ(File("out.bin"), std::string("\x00\xF8\x21\x08", 4));
    EXPECT_FALSE(std::filesystem::exists(dir + "out-Addr.txt"));
    EXPECT_EQ(messages.back(), "Start to convert, please wait...");
    EXPECT_TRUE(form->BtnMConvert->isEnabled());
}

// A 64 x 64 RLE8 BMP whose first row's literal run passes the row's end by 2 pixels, their bytes
// 00 01: the reader ends the bitmap there, so the picture is refused at its preview and in a batch.
TEST_F(MainWindowTest, ARunLengthBmpLeavingPixelsUncodedFailsPreviewAndBatch) {
    WriteThreePictures();
    std::vector<uint8_t> stream = {0, 66};
    stream.resize(2 + 64, 7);
    stream.insert(stream.end(), {0, 1, 0, 0});
    for (int y = 1; y < 64; ++y) {
        stream.insert(stream.end(), {64, uint8_t(y), 0, 0});
    }
    stream.insert(stream.end(), {0, 1});
    // Every palette entry is the same colour.
    const std::vector<uint32_t> palette(256, 0x336699);
    WriteBytes(dir + "c.bmp", korvix::picture::testing::EncodeBmp({40, 64, 64, 8, 1, palette, {}, stream}));
    InputPicture("c.bmp");
    // The preview refuses the picture.
    EXPECT_EQ(messages.back(), "Fail to Open the file");
    InputPicture("a.png");
    form->BtnMConvert->click();
    RunBatch();
    // In the batch, a.png and b.jpg convert before c.bmp stops it.
    EXPECT_EQ(form->Memo1->toPlainText().toStdString(),
              "{2, 1, 0x00000000, 0x00000004},//" + dir + "a.png\n{3, 2, 0x00000004, 0x0000000C},//" + dir +
                  "b.jpg\nFail to convert " + dir + "c.bmp");
    EXPECT_FALSE(std::filesystem::exists(dir + "out-Addr.txt"));
}

TEST_F(MainWindowTest, MoveButtonsExchangeNeighboursWithinTheList) {
    WriteThreePictures();
    InputPicture("a.png");
    const qint64 preview = form->Image1->pixmap().cacheKey();
    const std::vector<std::string> start = ListEntries();
    // Up on the first entry and Down on the last change nothing. Otherwise the selection moves
    // with the entry.
    form->BtnBmpUP->click();  // first entry
    EXPECT_EQ(ListEntries(), start);
    form->BtnBmpDown->click();
    EXPECT_EQ(ListEntries(), (std::vector<std::string>{start[1], start[0], start[2]}));
    EXPECT_EQ(form->ListBox1->currentRow(), 1);
    form->BtnBmpDown->click();
    EXPECT_EQ(form->ListBox1->currentRow(), 2);
    form->BtnBmpDown->click();  // last entry
    EXPECT_EQ(ListEntries(), (std::vector<std::string>{start[1], start[2], start[0]}));
    EXPECT_EQ(form->ListBox1->currentRow(), 2);
    form->BtnBmpUP->click();
    EXPECT_EQ(ListEntries(), (std::vector<std::string>{start[1], start[0], start[2]}));
    EXPECT_EQ(form->Image1->pixmap().cacheKey(), preview);  // moves never reload the preview

    std::filesystem::remove(dir + "b.jpg");
    std::filesystem::remove(dir + "c.bmp");
    // With only a.png left in the folder, the list has a single entry.
    InputPicture("a.png");  // one entry: neither button moves anything
    form->BtnBmpUP->click();
    form->BtnBmpDown->click();
    EXPECT_EQ(ListEntries(), std::vector<std::string>{dir + "a.png"});
}

TEST_F(MainWindowTest, ASecondStartAndListClicksAreRefusedWhileTheBatchRuns) {
    WriteThreePictures();
    InputPicture("a.png");
    form->BtnMConvert->click();
    // The buttons are disabled now, so the handlers are called directly to show that the converter
    // refuses them too. The save dialog count and the 500 ms wait stay the same.
    form->BtnSConvertClick();  // waiting for the first tick
    form->BtnMConvertClick();
    EXPECT_EQ(saveDialogs, 1);
    EXPECT_EQ(form->Timer1->interval(), 500);

    // Clicks that reach the window while the first block is converted are ignored.
    int pumped = 0;
    // Queued, so the lambda runs inside the message pump of the first block during Timer1Timer.
    // pumped being 1 proves it ran there, and every click in it must have been ignored.
    QMetaObject::invokeMethod(
        form.get(),
        [&] {
            ++pumped;
            ClickListRow(2);
            form->BtnInputPicture->click();
            form->BtnBmpDown->click();
            form->BtnMConvertClick();
        },
        Qt::QueuedConnection);
    form->Timer1Timer();
    EXPECT_EQ(pumped, 1);
    EXPECT_EQ(openDialogs, 1);
    EXPECT_EQ(saveDialogs, 1);
    EXPECT_EQ(form->Memo1->toPlainText().toStdString(), "{2, 1, 0x00000000, 0x00000004},//" + dir + "a.png");
    // Row 1 is b.jpg, and a.png is still first because the Down click was swallowed.
    EXPECT_EQ(form->ListBox1->currentRow(), 1);  // the batch moved on to the second picture
    EXPECT_EQ(ListEntries()[0], dir + "a.png");

    // Between pictures the list stays usable and decides the next picture.
    ClickListRow(2);
    form->Timer1Timer();
    EXPECT_EQ(form->Memo1->toPlainText().split('\n').last().toStdString(),
              "{1, 1, 0x00000004, 0x00000002},//" + dir + "c.bmp");
    RunBatch();
    EXPECT_EQ(saveDialogs, 1);
    EXPECT_EQ(messages.back(), "Convert ok");
}

TEST_F(MainWindowTest, ClosingDuringABlockAbandonsItBeforeTheWindowCloses) {
    WriteThreePictures();
    InputPicture("a.png");
    form->show();
    form->BtnMConvert->click();
    // The queued close runs during the first block. closeEvent puts it off, and the same
    // Timer1Timer closes the window after the block is abandoned. Because of that, nothing reaches
    // the memo or out.bin.
    QMetaObject::invokeMethod(form.get(), [&] { form->close(); }, Qt::QueuedConnection);
    form->Timer1Timer();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
    EXPECT_FALSE(std::filesystem::exists(dir + "out.bin"));
}

TEST_F(MainWindowTest, ExitStopsAWaitingBatchAndCloses) {
    WriteThreePictures();
    InputPicture("a.png");
    form->show();
    form->BtnMConvert->click();
    // Exit comes before the first tick, so the batch stops with no block converted.
    form->BtnExit->click();
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Converter().BatchRunning());
}

}  // namespace
