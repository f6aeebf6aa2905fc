// The main window's port, sending, loop and UserInfo handlers, and the workers' window work.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QThread>
#include <QTimer>

#include "platform/text/text.h"
#include "platform/ui/text_combo_box.h"
#include "platform/ui/ui.h"
#include "serivo/notice_window.h"
#include "serivo/serial_port_adapter.h"
#include "serivo/terminal_window.h"
#include "serivo/upload.h"

namespace {

// The receive memo is emptied before a line is added once it holds more lines than this.
constexpr int kMemoLineLimit = 13;

// Counts lines as the user sees them. The text "a\nb\n" has three blocks, the last one empty, so
// it counts 2; an empty document counts 0.
int MemoLineCount(const QPlainTextEdit* memo) {
    const QTextDocument* document = memo->document();
    if (document->isEmpty()) {
        return 0;
    }
    // A text that ends with a line end has no further line after it.
    const bool trailingEmpty = document->lastBlock().text().isEmpty();
    return document->blockCount() - (trailingEmpty ? 1 : 0);
}

}  // namespace

serivo::WorkerCallbacks TForm1::MakeWorkerCallbacks() {
    serivo::WorkerCallbacks callbacks;
    // The workers never wait for the window: their work is queued to the user-interface thread.
    callbacks.post = [this](std::function<void()> work) {
        QMetaObject::invokeMethod(
            this, [this, work = std::move(work)] { platform::ui::Guarded(this, work); }, Qt::QueuedConnection);
    };
    callbacks.showReceived = [this](const std::string& hexLine) {
        // The memo is cleared only once it holds more than kMemoLineLimit lines: at 14 lines it is
        // emptied, and the new line becomes the first.
        if (MemoLineCount(Memo2) > kMemoLineLimit) {
            Memo2->clear();
        }
        AppendMemo(hexLine + "\r\n");
    };
    // selectLoopEntry moves the loop row and repaints at once; focusLoopEntry also gives the list
    // focus. Both also set the model's selection directly.
    callbacks.selectLoopEntry = [this](int index) {
        lists_.loop.selected = index;
        ListBox2->setCurrentRow(index);
        ListBox2->repaint();
    };
    callbacks.focusLoopEntry = [this](int index) {
        lists_.loop.selected = index;
        ListBox2->setCurrentRow(index);
        ListBox2->setFocus();
    };
    callbacks.showMessage = [](const std::string& message) { platform::ui::ShowMessage(message); };
    callbacks.showNotice = [this] { ShowNotice(); };
    return callbacks;
}

void TForm1::StartWorkers() {
    // After a warned Close the workers have ended; opening the port again starts new ones.
    if (workers_ && state_.closing) {
        workers_.reset();
    }
    if (!workers_) {
        // closing is cleared before the new Workers is made, since PauseUnlessClosing returns at
        // once while closing is set.
        state_.closing = false;
        workers_ = std::make_unique<serivo::Workers>(state_, MakeWorkerCallbacks());
    }
    workers_->StartOnce();
}

// Without a Workers object, RequestClose still sets closing and wakes any pause.
void TForm1::StopWorkers() {
    if (workers_) {
        workers_->Stop();
    } else {
        serivo::RequestClose(state_);
    }
}

void TForm1::BtnOpenComClick() {
    // On an open port the button closes it: the scan timer stops, Send All Once loses its kept
    // state, and the controls are updated.
    if (state_.portOpen) {
        sendAllOnceKept_ = false;
        Timer1->stop();
        serivo::ClosePort(state_);
        UpdateControls();
        return;
    }
    // Pending window messages are handled before the open. The last scan's port list goes along
    // with the typed name and the baud item index.
    platform::ui::ProcessMessages();
    const serivo::OpenOutcome outcome =
        serivo::OpenPort(state_, platform::ui::U8(CBCom->Text()), CBBate->currentIndex(), ports_);
    if (!outcome.ok) {
        platform::ui::ShowMessage(outcome.message);
        return;
    }
    sendAllOnceKept_ = false;
    StartWorkers();
    UpdateControls();
}

// The timer stops itself before scanning, so its 500 ms interval acts once unless it is started
// again.
void TForm1::Timer1Timer() {
    Timer1->stop();
    ScanPorts();
}

void TForm1::ScanPorts() {
    ports_ = platform::ListSerialPorts();
    // The port box is refilled with the scan's items and text, and the scan's selection is applied
    // only when one was found (selected >= 0).
    const serivo::PortScan scan = serivo::ScanPorts(state_, ports_);
    QStringList items;
    for (const std::string& item : scan.items) {
        items << platform::ui::Q(item);
    }
    CBCom->SetItemsAndText(items, platform::ui::Q(scan.text));
    if (scan.selected >= 0) {
        CBCom->setCurrentIndex(scan.selected);
    }
    // When the port vanishes, sendAllOnceKept_ keeps Send All Once enabled even though the port is
    // now closed.
    if (scan.vanished) {
        Timer1->stop();
        sendAllOnceKept_ = true;
    }
    UpdateControls();
}

void TForm1::ShowNotice() {
    Form4->ShowNotice(this);
}

void TForm1::ShowSendResult(const serivo::SendResult& result) {
    // An Empty result shows the notice window instead of a message; other results show their
    // message only when it is non-empty.
    if (result.status == serivo::SendStatus::Empty) {
        ShowNotice();
    } else if (!result.message.empty()) {
        platform::ui::ShowMessage(result.message);
    }
}

void TForm1::SendLine(const std::u16string& line) {
    const serivo::FrameOptions options = Options();
    // Pauses the sender asks for sleep on the UI thread and then process messages, so the window
    // keeps painting between them.
    const serivo::Pause pause = [](int ms) {
        QThread::msleep(static_cast<unsigned long>(ms));
        platform::ui::ProcessMessages();
    };
    platform::ui::ProcessMessages();
    if (options.d0d7Unicode) {
        ShowSendResult(serivo::SendCommandUnicode(state_, line, options, pause));
    } else {
        // Without the Unicode option, the line is first converted to the ANSI code page and sent
        // as those bytes.
        const std::string ansi = platform::Utf16ToCodePage(line, platform::AnsiCodePage());
        ShowSendResult(serivo::SendCommandAnsi(state_, ansi, options, pause));
    }
}

void TForm1::BtnSendClick() {
    // Both lists are disabled during the send; UpdateControls enables them again afterwards unless
    // an upload is running.
    ListBox1->setEnabled(false);
    ListBox2->setEnabled(false);
    if (!state_.portOpen) {
        platform::ui::ShowMessage(std::string_view(serivo::kPleaseOpenComm));
    } else {
        SendLine(Edit1->text().toStdU16String());
    }
    UpdateControls();
}

void TForm1::ListBox1DblClick() {
    // Without a valid selection only the error box is shown, and nothing is disabled.
    if (!lists_.main.HasSelection()) {
        platform::ui::ShowErrorBox(QString::fromUtf8(serivo::kListIndexError));
        return;
    }
    ListBox1->setEnabled(false);
    if (!state_.portOpen) {
        platform::ui::ShowMessage(std::string_view(serivo::kPleaseOpenComm));
    } else {
        // A copy: the send processes window messages, and the main list stays editable meanwhile.
        const std::u16string entry = lists_.main.entries[static_cast<size_t>(lists_.main.selected)];
        SendLine(entry);
    }
    UpdateControls();
}

void TForm1::Button1Click() {
    if (!lists_.main.HasSelection()) {
        platform::ui::ShowErrorBox(QString::fromUtf8(serivo::kListIndexError));
        return;
    }
    const std::u16string& entry = lists_.main.entries[static_cast<size_t>(lists_.main.selected)];
    // The CRC is computed on the entry converted to the ANSI code page. An Empty status shows the
    // notice; any other status shows the CRC message.
    const serivo::CrcText crc = serivo::ShowCommandCrc(platform::Utf16ToCodePage(entry, platform::AnsiCodePage()));
    if (crc.status == serivo::EncodeStatus::Empty) {
        ShowNotice();
    } else {
        platform::ui::ShowMessage(crc.message);
    }
}

void TForm1::BtnSendAllOnceClick() {
    // The send processes window messages after each entry, and the loop list stays editable
    // meanwhile: it sends the entries as they were at the click.
    const std::vector<std::u16string> entries = lists_.loop.entries;
    // Only the D0-D7 option is passed here, not the frame options.
    serivo::SendAllOnce(
        state_, entries, CheckBoxDUNI->isChecked(),
        [](const std::string& message) { platform::ui::ShowMessage(message); },
        [] { platform::ui::ProcessMessages(); });
}

void TForm1::BtnSLoopClick() {
    // While looping, the button only clears loopRunning and lets UpdateControls restore the
    // buttons and captions.
    if (state_.loopRunning) {
        state_.loopRunning = false;
        UpdateControls();
        return;
    }
    ColourListsForLoop();
    // The buttons and the caption change first; a loop time that is no number leaves looping off.
    state_.loopIndex = 0;
    BtnSLoop->setText(QStringLiteral("Stop Loop"));
    for (QPushButton* button : {BtnOpenCom, BtnUpdateInfo, BtnSend, BtnOpenCommand, BtnSaveCommand, BtnInsert,
                                BtnDelete, BtnUP, BtnDN}) {
        button->setEnabled(false);
    }
    state_.loopPeriodMs = platform::ui::ReadIntegerText(Edit_Ltime);
    PublishLoopOptions();
    // loopRunning is set last, after the index, the period and the options, so all of them are in
    // place before the flag turns on.
    state_.loopRunning = true;
    UpdateControls();
}

void TForm1::BtnLoadInfoClick() {
    OpenDialog1.fileName = QStringLiteral("*.bin");
    OpenDialog1.filter = QStringLiteral("*.bin");
    if (!OpenDialog1.Execute(this)) {
        return;
    }
    const QString path = OpenDialog1.fileName;
    serivo::LoadedUserInfo loaded = serivo::LoadUserInfo(platform::ui::U8(path));
    // Loaded replaces the image, size and checksum and shows the path and checksum. WrongSize
    // drops the old image, so Update refuses to run. ReadFailed keeps the previous image. Both
    // failures show the loader's message.
    switch (loaded.outcome) {
        case serivo::LoadedUserInfo::Outcome::Loaded:
            userInfoSize_ = loaded.image.size();
            userInfoImage_ = std::move(loaded.image);
            userInfoChecksum_ = loaded.checksum;
            EditFiles->setText(path);
            EditCRC->setText(platform::ui::Q(serivo::ChecksumText(userInfoChecksum_)));
            return;
        case serivo::LoadedUserInfo::Outcome::WrongSize:
            userInfoSize_ = 0;
            userInfoImage_.clear();
            break;
        case serivo::LoadedUserInfo::Outcome::ReadFailed: break;
    }
    platform::ui::ShowMessage(loaded.message);
}

void TForm1::BtnUpdateInfoClick() {
    if (!serivo::IsUserInfoSize(userInfoSize_)) {
        platform::ui::ShowMessage(std::string_view(serivo::kErrorSizeOfFile));
        return;
    }
    // While the exchange runs, uploading_ disables every control UpdateControls handles, Close
    // included, because the exchange processes window messages through hooks.processMessages.
    uploading_ = true;
    UpdateControls();
    serivo::UploadHooks hooks;
    hooks.appendMemo = [this](const std::string& text) { AppendMemo(text); };
    hooks.showMessage = [](const std::string& text) { platform::ui::ShowMessage(text); };
    hooks.processMessages = [] { platform::ui::ProcessMessages(); };
    serivo::UploadExchange exchange(state_, hooks);
    exchange.UserInfoUpload(userInfoImage_, serivo::SelectFrameForm(Options()));
    uploading_ = false;
    UpdateControls();
}
