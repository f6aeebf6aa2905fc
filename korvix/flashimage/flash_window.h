// Flash image builder window: the bin list of one bin folder, the command list with its editor,
// "Make Bin" (UserInfo bin, image address list, flash image) and the start of the terminal.
#pragma once

#include <QWidget>

#include <string>

#include "korvix/flashimage/bin_list.h"
#include "korvix/flashimage/list_editing.h"
#include "korvix/flashimage/make_bin.h"
#include "platform/ui/file_dialog.h"

class QCheckBox;
class QEvent;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;

class TForm8 : public QWidget {
    Q_OBJECT

public:
    explicit TForm8(QWidget* parent = nullptr);

    // "Input Bin Files": choose a bin, list the bins of its folder, then choose a command list.
    void BtnAddAllClick();
    // Bin list: delete, move up, move down.
    void BtnRemoveClick();
    void BtnUPClick();
    void BtnDNClick();
    // "Close": hides the window; its lists, folders and options stay.
    void BtnCloseClick();
    // "Make Bin".
    void Button1Click();
    // "Serivo": starts the terminal beside this program; a missing one is not reported.
    void BtnSerivoClick();
    // The save dialog was confirmed.
    void SaveDialog1CanClose();
    // Enter replaces the selected command with the edit line; Tab shows "VK_TAB".
    void Edit1KeyDown(int key);
    // Copies the selected command into the edit line.
    void ListBox2Click();
    // Command list editing, loading and saving.
    void BtnInsertClick();
    void BtnRemCmdClick();
    void BtnUpCmdClick();
    void BtnDnCmdClick();
    void BtnInputClick();
    void BtnSaveClick();

    QGroupBox* GroupBox1 = nullptr;  // "Bin Files"
    QListWidget* ListBox1 = nullptr;  // the bin list
    QPushButton* BtnAddAll = nullptr;
    QPushButton* BtnRemove = nullptr;
    QPushButton* BtnUP = nullptr;
    QPushButton* BtnDN = nullptr;
    QPushButton* BtnClose = nullptr;
    QPushButton* Button1 = nullptr;  // "Make Bin"
    QPushButton* BtnSerivo = nullptr;
    QCheckBox* CheckBoxNFBIN = nullptr;  // "NandFlash Bin": the 0x20000 head
    QGroupBox* GroupBox3 = nullptr;  // "Command List"
    QLineEdit* Edit1 = nullptr;      // the command line being edited
    QListWidget* ListBox2 = nullptr;  // the command list
    QPushButton* BtnInsert = nullptr;
    QPushButton* BtnRemCmd = nullptr;
    QPushButton* BtnUpCmd = nullptr;
    QPushButton* BtnDnCmd = nullptr;
    QPushButton* BtnInput = nullptr;
    QPushButton* BtnSave = nullptr;
    QListWidget* ListBox3 = nullptr;  // hidden
    QStatusBar* StatusBar1 = nullptr;

    // Bins and command list files; tests answer them through their responders.
    platform::ui::FileDialog OpenDialog1{platform::ui::FileDialog::Kind::Open};
    // Command list files, the UserInfo bin and the flash image.
    platform::ui::FileDialog SaveDialog1{platform::ui::FileDialog::Kind::Save};
    // The pause before the flash image and each bin are opened; tests pass a no-op.
    korvix::flashimage::SleepFunction sleep;

    // The bin folder with the bin list in its current order, and the command list's entries.
    korvix::flashimage::BinSet Bins() const;
    const std::vector<std::string>& Commands() const { return commands_.Entries(); }
    const korvix::flashimage::MakeBinState& LastMakeBin() const { return makeBin_; }
    const std::string& ListOpenFolder() const { return listOpenFolder_; }
    const std::string& ListSaveFolder() const { return listSaveFolder_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildBinGroup();
    void BuildCommandGroup();
    void ConnectHandlers();
    // Chooses and reads a command list file; false (nothing changed) when one could not be read.
    bool LoadCommandList(bool fromBinFolder);
    bool ExecuteSaveDialog();
    std::optional<std::string> AnswerMakeBinDialog(const korvix::flashimage::SaveDialogRequest& request);
    void ShowBins();
    void ShowCommands();

    std::string binFolder_;
    korvix::flashimage::ListEntryEditing binList_{korvix::flashimage::kBinListMembers};
    korvix::flashimage::ListEntryEditing commands_{korvix::flashimage::kCommandListMembers};
    std::string listOpenFolder_;
    std::string listSaveFolder_;
    korvix::flashimage::MakeBinState makeBin_;  // head, placement and image folder of the last run
    int dialogAccepted = 0;
    bool keyMovingCommand_ = false;  // a key press in the command list is being handled
};
