// The terminal's main window: port settings, the command edit line, the main and loop lists, the
// receive memo and the UserInfo upload.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial/device_monitor.h"
#include "platform/serial/port_list.h"
#include "platform/ui/file_dialog.h"
#include "serivo/command_encoder.h"
#include "serivo/list_model.h"
#include "serivo/shared_state.h"
#include "serivo/workers.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QFrame;
class QSocketNotifier;
class QTimer;

namespace platform::ui {
class TextComboBox;
}

class TForm1 : public QWidget {
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Port and sending.
    void BtnOpenComClick();
    void Timer1Timer();
    void ScanPorts();
    void BtnSendClick();
    void ListBox1DblClick();
    void Button1Click();  // "CRC Value"
    void BtnSendAllOnceClick();
    void BtnSLoopClick();
    // Lists.
    void ListBox1Click();
    void ListBox2Click();
    void ListBox1MouseDown();
    void ListBox2MouseDown();
    void BtnInsertClick();
    void BtnDeleteClick();
    void BtnUPClick();
    void BtnDNClick();
    void Edit1Enter();
    void Edit1Tab();
    void AddtoLoop1Click();
    void BtnClearClick();
    void ClearActiveList();  // "OK" of the clear window
    // List files.
    void BtnOpenCommandClick();
    void BtnSaveCommandClick();
    int SaveListFile(const std::u16string& text);
    // UserInfo bin.
    void BtnLoadInfoClick();
    void BtnUpdateInfoClick();
    // Window.
    void Button2Click();  // "Clear Recive"
    void BtnCloseClick();
    void FormShow();

    // Appends text (CR LF line ends) to the receive memo.
    void AppendMemo(const std::string& text);
    void SetMemoText(const QString& text);
    const serivo::TerminalLists& Lists() const { return lists_; }
    serivo::SharedState& State() { return state_; }
    bool Uploading() const { return uploading_; }

    // Controls, by their names in the window's design.
    QFrame* Panel1 = nullptr;
    QLineEdit* EditFiles = nullptr;
    QLineEdit* EditCRC = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QListWidget* ListBox2 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* AddtoLoop1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GBComSet = nullptr;
    platform::ui::TextComboBox* CBCom = nullptr;
    QComboBox* CBBate = nullptr;
    QCheckBox* CheckBoxCAN = nullptr;
    QCheckBox* CheckBoxSE = nullptr;
    QCheckBox* CheckBoxDUNI = nullptr;
    QPushButton* BtnOpenCom = nullptr;
    QPushButton* BtnLoadInfo = nullptr;
    QPushButton* BtnUpdateInfo = nullptr;
    QPushButton* BtnSend = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* BtnClose = nullptr;
    QFrame* Panel4 = nullptr;
    QPushButton* BtnOpenCommand = nullptr;
    QPushButton* BtnSaveCommand = nullptr;
    QPushButton* BtnInsert = nullptr;
    QPushButton* BtnDelete = nullptr;
    QPushButton* BtnUP = nullptr;
    QPushButton* BtnDN = nullptr;
    QPushButton* BtnClear = nullptr;
    QPushButton* Button1 = nullptr;
    QFrame* Panel3 = nullptr;
    QPushButton* BtnSendAllOnce = nullptr;
    QPushButton* BtnSLoop = nullptr;
    QLineEdit* Edit_Ltime = nullptr;
    QLineEdit* Edit_Wtime = nullptr;
    QTimer* Timer1 = nullptr;
    platform::ui::FileDialog OpenDialog1{platform::ui::FileDialog::Kind::Open};
    platform::ui::FileDialog SaveDialog1{platform::ui::FileDialog::Kind::Save};

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTop();
    void BuildSendGroup();
    void BuildRecGroup();
    void BuildRightColumn();
    void ConnectHandlers();
    void StartingState();

    // Enables the controls by the port, looping and upload states.
    void UpdateControls();
    void ColourLists();
    // While looping the loop list looks active, whichever list is.
    void ColourListsForLoop();
    // Redraws a list from the model; the loop list's copy for the loop worker follows it.
    void RefreshList(serivo::ListId id);
    void PublishLoopOptions();
    void ShowEditResult(const serivo::EditResult& result);
    void ShowSendResult(const serivo::SendResult& result);
    void ShowNotice();
    serivo::FrameOptions Options() const;
    void SendLine(const std::u16string& line);
    // Pauses `ms` milliseconds while processing pending messages.
    void PumpPause(int ms);
    void StartWorkers();
    void StopWorkers();
    serivo::WorkerCallbacks MakeWorkerCallbacks();
    void SaveOneList(serivo::ListId id);
    // Follows a list's selection into the model; a move made by a key press counts as a click.
    void SelectionMoved(QListWidget* list, int row);

    serivo::SharedState state_;
    serivo::TerminalLists lists_;
    std::unique_ptr<serivo::Workers> workers_;
    std::vector<platform::SerialDevice> ports_;
    platform::DeviceMonitor deviceMonitor_;
    QSocketNotifier* deviceNotifier_ = nullptr;
    std::vector<uint8_t> userInfoImage_;
    size_t userInfoSize_ = 0;
    uint16_t userInfoChecksum_ = 0;
    bool uploading_ = false;
    // A port that vanished leaves "Send All Once " enabled (it writes nothing while closed).
    bool sendAllOnceKept_ = false;
    bool closeRunning_ = false;
    bool closeAccepted_ = false;
    // The list whose key press is being handled: the selection it moves acts as a click.
    QObject* keyMovingList_ = nullptr;
};

extern TForm1* Form1;
