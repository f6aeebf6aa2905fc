/*
 * Drives TForm2 through its public controls under gtest. The message handler and the save dialog's
 * responder are replaced, so every message is recorded and the dialog's answer comes from the
 * answer field. Each test gets a fresh temporary directory. Written bins are read back and
 * compared with BuildBootScript of the expected parameters, and single value bytes are checked at
 * fixed offsets. One Qt application is created on first use and shared by all tests.
 */
#include "korvix/boot/boot_window.h"

#include "korvix/boot/boot_script.h"
#include "platform/files/files.h"
#include "platform/ui/text_combo_box.h"
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using korvix::boot::BootParameters;
using korvix::boot::BootScript;
using korvix::boot::BuildBootScript;
using platform::ui::MessageEvent;
using platform::ui::MessageKind;

QApplication& App() {
    // argc and argv are static because QApplication keeps referring to them for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "Korvix";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down in static destructors crashes at exit.
    static platform::ui::Application* app = new platform::ui::Application(argc, argv);
    return *app;
}

class BootWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        std::string pattern = (fs::temp_directory_path() / "boot_window_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the created path. A null
        // result means failure, and ASSERT stops SetUp.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // Every message is recorded and answered Ok at once, so no message box waits for input.
        platform::ui::SetMessageHandler([this](const MessageEvent& e) {
            messages.push_back(e);
            return platform::ui::Answer::Ok;
        });
        // The responder records the proposed name and filter joined by '|' and returns answer; an
        // empty optional acts as a cancelled dialog.
        form.SaveDialog1.responder = [this](const platform::ui::FileDialog& dialog) -> std::optional<QString> {
            proposals.push_back(dialog.fileName + QLatin1Char('|') + dialog.filter);
            return answer;
        };
        // By default the dialog answers "Bootloader" in the temporary directory, which the window
        // saves as Bootloader.bin.
        answer = QString::fromStdString((dir / "Bootloader").string());
    }
    void TearDown() override {
        // The handler captures this fixture, so it is cleared before the fixture goes away.
        platform::ui::SetMessageHandler({});
        fs::remove_all(dir);
    }

    BootScript ReadBin(const fs::path& path) {
        std::vector<uint8_t> bytes;
        // EXPECT rather than ASSERT lets a missing file give an empty byte list, so the caller's
        // comparison fails instead of the helper stopping.
        EXPECT_TRUE(platform::ReadWholeFile(path.string(), bytes)) << path;
        return bytes;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const MessageEvent& e : messages) {
            texts.push_back(e.text.toStdString());
        }
        return texts;
    }
    static void Type(QLineEdit* edit, const QString& text) {
        for (QChar c : text) {
            // Each character is sent as a key press carrying only text, so it passes through the
            // edit's input filtering the way typing does, unlike setText.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    }

    fs::path dir;
    // Members are initialised in declaration order, so this runs before form is constructed.
    bool appReady = (App(), true);  // the application must exist before the window
    TForm2 form;
    std::optional<QString> answer;
    std::vector<QString> proposals;
    std::vector<MessageEvent> messages;
};

TEST_F(BootWindowTest, StartsWithTheDefaults) {
    EXPECT_EQ(form.windowTitle(), "Creat bootloader in spiflash");
    EXPECT_EQ(form.EditXSIZE->text(), "1024");
    EXPECT_EQ(form.EditMCLK->text(), "100");
    EXPECT_TRUE(form.CheckBoxPCLK->isChecked());
    EXPECT_FALSE(form.CheckBoxDEM->isChecked());
    EXPECT_EQ(form.ComboBoxCANVASMODE->currentText(), "Block - 16bpp");
    EXPECT_EQ(form.ComboBoxSpeed->currentIndex(), -1);
    EXPECT_EQ(form.ComboBoxSpeed->currentText(), "DIV 4");
    EXPECT_FALSE(form.ComboBoxSPIReadCmd->isEnabled());
    EXPECT_FALSE(form.Button3->isVisibleTo(&form));
    EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
}

TEST_F(BootWindowTest, CreatWritesTheDefaultBin) {
    form.Memo1->setPlainText(QStringLiteral("old"));
    form.Button1->click();
    EXPECT_EQ(Texts(), std::vector<std::string>{"OK"});
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_EQ(proposals[0], "Bootloader|*.bin");
    EXPECT_EQ(ReadBin(dir / "Bootloader.bin"), BuildBootScript(BootParameters{}));
    // The default script shows as 91 memo lines, and the first, second and last lines are checked
    // against fixed text.
    EXPECT_EQ(form.Memo1->blockCount(), 91);
    EXPECT_EQ(form.Memo1->document()->firstBlock().text(), "61 72 77 63 77 62 78 67 //ID ");
    EXPECT_EQ(form.Memo1->document()->findBlockByNumber(1).text(), "11 05 13 8A ");
    EXPECT_EQ(form.Memo1->document()->lastBlock().text(), "AA AA 00 ");
}

TEST_F(BootWindowTest, CreatClampsAndWritesBack) {
    // Each value is set outside its limit so that every clamp is exercised.
    form.EditCCLKOD->setText("7");
    form.EditSCLKR->setText("40");
    form.EditCCLKR->setText("0");
    form.EditMCLKR->setText("1");
    form.EditCCLK->setText("0100");
    form.EditMCLK->setText("133");
    form.EditSCLK->setText("065");
    form.EditPWMT->setText("50");
    form.EditPWM->setText("70");
    form.EditPPre->setText("300");
    form.Button1->click();
    EXPECT_EQ(Texts(), std::vector<std::string>{"OK"});

    EXPECT_EQ(form.EditCCLKOD->text(), "3");
    EXPECT_EQ(form.EditSCLKR->text(), "31");
    EXPECT_EQ(form.EditCCLKR->text(), "2");
    EXPECT_EQ(form.EditMCLKR->text(), "2");
    EXPECT_EQ(form.EditCCLK->text(), "100");  // as read, though the script uses 80
    EXPECT_EQ(form.EditMCLK->text(), "133");
    EXPECT_EQ(form.EditSCLK->text(), "065");  // never rewritten
    EXPECT_EQ(form.EditPWM->text(), "50");
    EXPECT_EQ(form.EditPWMT->text(), "50");
    EXPECT_EQ(form.EditPPre->text(), "255");

    BootParameters expected;
    expected.cclkOd = 3;
    expected.sclkR = 31;
    expected.cclkR = 2;
    expected.mclkR = 2;
    expected.cclkN = 100;
    expected.mclkN = 133;
    expected.pwmPeriod = 50;
    expected.pwmDuty = 50;
    expected.pwmPrescaler = 255;
    const BootScript bin = ReadBin(dir / "Bootloader.bin");
    EXPECT_EQ(bin, BuildBootScript(expected));
    // Both the default and the clamped scripts are 367 bytes long.
    ASSERT_EQ(bin.size(), 367u);
    EXPECT_EQ(bin[8 + 4 * 4 + 3], 0xC4);  // 09h: OD 3, R 2 and bit 8 of 80
}

TEST_F(BootWindowTest, CombosGiveTheirCodes) {
    struct Case {
        const char* name;
        std::function<void(TForm2&)> change;
        int byteOffset;  // value byte of a record in the bin
        int value;
    };
    constexpr int kReg01 = 8 + 4 * 7 + 4 + 3;
    constexpr int kRegBB = 8 + 4 * 7 + 4 + 4 * 3 + 4 + 4 * 5 + 10 + 4 * 15 + 3;
    const Case cases[] = {
        {"24bit TFT", [](TForm2& f) { f.ComboBoxLCDIF->setCurrentIndex(2); }, kReg01, 0x82},
        {"18bit TFT", [](TForm2& f) { f.ComboBoxLCDIF->setCurrentIndex(1); }, kReg01, 0x8A},
        {"16bit TFT", [](TForm2&) {}, kReg01, 0x92},
        {"speed untouched", [](TForm2&) {}, kRegBB, 0x01},
        {"DIV 16", [](TForm2& f) { f.ComboBoxSpeed->setCurrentIndex(7); }, kRegBB, 0x07},
        {"typed speed text counts as none",
         [](TForm2& f) {
             // Index 7 is picked first, so reading the none code 1 shows that typing dropped the
             // picked item.
             f.ComboBoxSpeed->setCurrentIndex(7);
             Type(f.ComboBoxSpeed->lineEdit(), "x");
         },
         kRegBB, 0x01},
        {"typed item text and Enter pick nothing",
         [](TForm2& f) {
             // Typing an item's exact text and pressing Enter still leaves index -1, so typed text
             // is never matched to an item.
             f.ComboBoxSpeed->lineEdit()->clear();
             Type(f.ComboBoxSpeed->lineEdit(), "DIV 16");
             QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QApplication::sendEvent(f.ComboBoxSpeed->lineEdit(), &enter);
             EXPECT_EQ(f.ComboBoxSpeed->currentIndex(), -1);
         },
         kRegBB, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh window so earlier changes do not carry over. All cases share the
        // responder and overwrite the same Bootloader.bin.
        TForm2 window;
        window.SaveDialog1.responder = form.SaveDialog1.responder;
        c.change(window);
        window.Button1->click();
        const BootScript bin = ReadBin(dir / "Bootloader.bin");
        ASSERT_EQ(bin.size(), 367u);
        EXPECT_EQ(bin[static_cast<size_t>(c.byteOffset)], c.value);
    }
    TForm2 typed;
    // An unpicked canvas combo reads as its none code 2, not as the code of the item it showed
    // before.
    Type(typed.ComboBoxCANVASMODE->lineEdit(), "Z");
    EXPECT_EQ(typed.ComboBoxCANVASMODE->currentIndex(), -1);
    typed.ReadBootParameters();
    EXPECT_EQ(typed.bootParameters.canvasMode, 2);
}

TEST_F(BootWindowTest, RefusedSettingsLeaveMemoAndFilesAlone) {
    struct Case {
        const char* name;
        QLineEdit* TForm2::*edit;
        const char* text;
        std::string message;
        MessageKind kind;
    };
    const Case cases[] = {
        {"empty XSIZE", &TForm2::EditXSIZE, "", "'' is not a valid integer value", MessageKind::Error},
        {"pasted letters", &TForm2::EditPWMT, "12a", "'12a' is not a valid integer value", MessageKind::Error},
        {"beyond 32 bits", &TForm2::EditFlashAddr, "4294967296", "'4294967296' is not a valid integer value",
         MessageKind::Error},
        {"MCLK_N 0", &TForm2::EditMCLK, "0", "MCLK_N must be from 1 to 1000 (the SDRAM refresh is derived from it)",
         MessageKind::Message},
        {"MCLK_N 1001", &TForm2::EditMCLK, "1001",
         "MCLK_N must be from 1 to 1000 (the SDRAM refresh is derived from it)", MessageKind::Message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        TForm2 window;
        window.SaveDialog1.responder = form.SaveDialog1.responder;
        window.Memo1->setPlainText(QStringLiteral("kept"));
        // 999 is above the default period of 100, so a PWM write-back would have changed this text
        // to 100.
        window.EditPWM->setText("999");
        (window.*c.edit)->setText(QString::fromLatin1(c.text));
        window.Button1->click();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text.toStdString(), c.message);
        EXPECT_EQ(messages[0].kind, c.kind);
        EXPECT_EQ(window.Memo1->toPlainText(), "kept");
        // No proposal was recorded, so the save dialog never opened.
        EXPECT_TRUE(proposals.empty());
        EXPECT_FALSE(fs::exists(dir / "Bootloader.bin"));
        if (c.kind == MessageKind::Error) {
            EXPECT_EQ(window.EditPWM->text(), "999");  // no write-back before every edit was read
        }
    }
}

TEST_F(BootWindowTest, DialogOutcomes) {
    answer.reset();  // cancelled: script shown, nothing written, no message
    form.Button1->click();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(form.Memo1->blockCount(), 91);
    EXPECT_TRUE(fs::is_empty(dir));

    // An empty name is rejected before any file is opened.
    answer = QString();
    form.Button1->click();
    EXPECT_EQ(Texts(), std::vector<std::string>{"Error file's name"});
    EXPECT_TRUE(fs::is_empty(dir));

    messages.clear();
    // A path inside a missing directory fails to open, and the message shows the name with ".bin"
    // added.
    const std::string missing = (dir / "none" / "boot").string();
    answer = QString::fromStdString(missing);
    form.Button1->click();
    EXPECT_EQ(Texts(), std::vector<std::string>{"Can't open " + missing + ".bin"});

    // An older, longer file is cut to the script.
    messages.clear();
    ASSERT_TRUE(platform::WriteNewFile((dir / "old.bin").string(), std::string(600, 'x')));
    answer = QString::fromStdString((dir / "old.bin").string());
    form.Button1->click();
    EXPECT_EQ(Texts(), std::vector<std::string>{"OK"});
    // The result equals the default script exactly, so the file was truncated rather than only
    // overwritten at the start.
    EXPECT_EQ(ReadBin(dir / "old.bin"), BuildBootScript(BootParameters{}));
}

TEST_F(BootWindowTest, ShowGivesDigitsOnlyAndCloseOnlyHides) {
    form.show();
    int edits = 0;
    for (QLineEdit* edit : form.findChildren<QLineEdit*>()) {
        // Combo boxes own line edits of their own; skipping those leaves the 21 edits that
        // FormShow set up.
        if (qobject_cast<QComboBox*>(edit->parentWidget()) == nullptr) {
            ++edits;
            EXPECT_TRUE(platform::ui::IsDigitsOnly(edit)) << edit->objectName().toStdString();
        }
    }
    EXPECT_EQ(edits, 21);
    form.EditXSIZE->setText("");
    // The letter is dropped as it is typed, so "8a0" becomes "80".
    Type(form.EditXSIZE, "8a0");
    EXPECT_EQ(form.EditXSIZE->text(), "80");

    // Cancelling the dialog builds and shows the script without writing any file.
    answer.reset();
    form.Button1->click();
    const QString memo = form.Memo1->toPlainText();
    form.Button2->click();
    EXPECT_FALSE(form.isVisible());
    form.show();
    // After Close and a new show, the typed text and the memo are unchanged.
    EXPECT_EQ(form.EditXSIZE->text(), "80");
    EXPECT_EQ(form.Memo1->toPlainText(), memo);
}

}  // namespace
