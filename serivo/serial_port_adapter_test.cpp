/*
 * Tests the serial port adapter and the port handling around it against a pseudo-terminal. Each
 * PtyPortTest opens the slave side through OpenPort, which installs the adapter into SharedState,
 * and reads or writes the master side to see what a device would get. The tests cover four
 * behaviours: a framed send arriving byte for byte, refusal of a second open, the receive worker
 * handing a reply to a waiting exchange and writing hex lines for the memo, and rescans that close
 * a port only when it leaves the list or its device node disappears. OpenPortTest checks the open
 * failure messages and the baud-rate table without any device.
 */
#include "serivo/serial_port_adapter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/serial/test_pty.h"
#include "platform/text/text.h"
#include "serivo/command_encoder.h"
#include "serivo/workers.h"

namespace serivo {
namespace {

using Bytes = std::vector<uint8_t>;
// Index into the baud-rate items: item 10 is 230400, as the rate table checked in OpenPortTest
// shows.
constexpr int kItem230400 = 10;

class PtyPortTest : public ::testing::Test {
protected:
    // Every test in the fixture needs a working pseudo-terminal pair, so a failed allocation stops
    // the test before any port is opened.
    void SetUp() override { ASSERT_TRUE(pty.ok()); }

    platform::TestPty pty;
    SharedState state;
};

TEST_F(PtyPortTest, FrameWithLineAndFlowBytesArrivesUnchangedAt230400) {
    OpenOutcome opened = OpenPort(state, pty.SlavePath(), kItem230400, {});
    ASSERT_TRUE(opened.ok) << opened.message;
    EXPECT_TRUE(state.portOpen);
    EXPECT_EQ(state.openPortName, pty.SlavePath());
    {
        // The installed port must be the real adapter; it is read under portLock because the port
        // is only replaced under that lock.
        std::lock_guard lock(state.portLock);
        auto* adapter = dynamic_cast<SerialPortAdapter*>(state.port.get());
        ASSERT_NE(adapter, nullptr);
    }
    // Only the first five bytes are pinned: 0xAA, then the four payload bytes (line feed, carriage
    // return, XON, XOFF) unchanged. The other bytes are checked only through the total size of
    // eleven.
    const Bytes expected = {0xAA, 0x0A, 0x0D, 0x11, 0x13, 0x00, 0x00, 0xE4, 0x1B, 0x11, 0xEE};
    Bytes frame = BuildFrame(Bytes{0x0A, 0x0D, 0x11, 0x13}, FrameForm::Marked);
    ASSERT_EQ(frame.size(), expected.size());
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 5, expected.begin()));

    // The pause callback really sleeps, so any delays the sender asks for pass in real time.
    SendResult sent = SendCommandUnicode(state, u"0A 0D 11 13", FrameOptions{}, [](int ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    });
    EXPECT_EQ(sent.status, SendStatus::Sent);
    // What arrives at the master must equal BuildFrame's output exactly, so none of the line-end
    // or flow-control bytes was translated or dropped on the way. The one-byte read after it shows
    // nothing follows the frame.
    EXPECT_EQ(pty.Receive(frame.size(), 10000), frame);
    EXPECT_TRUE(pty.Receive(1, 50).empty());

    // A second open of the same device is refused.
    SharedState other;
    // A fresh SharedState opening the already-open device gets the generic open failure and stays
    // closed.
    OpenOutcome second = OpenPort(other, pty.SlavePath(), kItem230400, {});
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.message, "Can not open the port !");
    EXPECT_FALSE(other.portOpen);

    ClosePort(state);
    EXPECT_FALSE(state.portOpen);
    // Closing keeps openPortName, and WritePort then returns 0 because portOpen is clear.
    EXPECT_EQ(state.openPortName, pty.SlavePath());
    EXPECT_EQ(WritePort(state, frame), 0);
}

// Through a real port: a reply for a waiting exchange is handed over, and bytes written in two
// pieces reach the receive memo unchanged and in order, whatever time passes between the pieces.
// (That pieces close together are joined is shown on the in-memory port.)
TEST_F(PtyPortTest, ReceiveWorkerPassesRepliesOnUnchanged) {
    ASSERT_TRUE(OpenPort(state, pty.SlavePath(), kItem230400, {}).ok);
    std::mutex mutex;
    std::condition_variable changed;
    std::string shown;
    WorkerCallbacks callbacks;
    // post runs the work at once on the worker's own thread, so showReceived runs there and shown
    // must be guarded by mutex.
    callbacks.post = [](std::function<void()> work) { work(); };
    callbacks.showReceived = [&](const std::string& line) {
        {
            std::lock_guard lock(mutex);
            shown += line;
        }
        changed.notify_all();
    };
    Workers workers(state, callbacks);
    workers.StartOnce();

    const Bytes reply = {'O', 'K', 0x10, 0x00};
    // Setting awaitingReply with replyReady clear makes the next read a reply hand-over instead of
    // a memo line.
    state.replyReady = false;
    state.awaitingReply = true;
    ASSERT_TRUE(pty.Send(reply));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every millisecond, for up to ten seconds, until the worker flags the hand-over.
    while (!state.replyReady && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(state.replyReady);
    // The reply bytes, including the zero byte, come back exactly as sent.
    EXPECT_EQ(TakeReply(state), reply);
    state.awaitingReply = false;

    // With no exchange waiting the bytes go to the receive memo, one line a read.
    ASSERT_TRUE(pty.Send(Bytes{0x01, 0xA0}));
    ASSERT_TRUE(pty.Send(Bytes{0xFF}));
    // Each byte becomes two hex digits and a space. Whether the two sends are read as one line or
    // two, the joined text is the same.
    const std::string expected = "01 A0 FF ";
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return shown.size() >= expected.size(); });
    }
    // The worker is stopped before shown is read, so no later line can change it.
    workers.Stop();
    std::lock_guard lock(mutex);
    EXPECT_EQ(shown, expected);
}

TEST_F(PtyPortTest, RescanClosesOnlyAPortThatHasGone) {
    // Two devices; the second entry's path is the pseudo-terminal slave.
    const std::vector<platform::SerialDevice> listed = {{"ttyS0", "/dev/ttyS0", "serial8250"},
                                                        {"x", pty.SlavePath(), "pl2303"}};
    // Opened by its typed path and never listed: a rescan leaves it open.
    ASSERT_TRUE(OpenPort(state, pty.SlavePath(), 9, {}).ok);
    // A list without the open port leaves it open. items holds device paths, and with the open
    // port unlisted nothing is selected and the text is empty.
    PortScan scan = ScanPorts(state, {listed[0]});
    EXPECT_FALSE(scan.vanished);
    EXPECT_TRUE(state.portOpen);
    EXPECT_EQ(scan.items, (std::vector<std::string>{"/dev/ttyS0"}));
    EXPECT_EQ(scan.selected, -1);
    EXPECT_EQ(scan.text, "");

    // Listed now: it leaves with the list, and a running loop stops with it.
    scan = ScanPorts(state, listed);
    EXPECT_FALSE(scan.vanished);
    EXPECT_EQ(scan.selected, 1);
    // loopRunning is set by hand, to see the rescan clear it.
    state.loopRunning = true;
    scan = ScanPorts(state, {listed[0]});
    EXPECT_TRUE(scan.vanished);
    EXPECT_TRUE(scan.loopStopped);
    EXPECT_FALSE(state.loopRunning);
    EXPECT_FALSE(state.portOpen);

    // Closed, and back in the list: the port used last is offered again.
    scan = ScanPorts(state, {listed[1], listed[0]});
    EXPECT_EQ(scan.text, pty.SlavePath());
    EXPECT_EQ(scan.selected, 0);
}

TEST_F(PtyPortTest, RescanClosesAPortWhoseDeviceNodeIsGone) {
    ASSERT_TRUE(OpenPort(state, pty.SlavePath(), 9, {}).ok);
    std::string path = pty.SlavePath();
    // Closing the master may remove the slave node. Where it does not, the device cannot be made
    // to vanish and the test is skipped.
    pty.CloseMaster();
    if (platform::PathExists(path)) {
        GTEST_SKIP() << "the pseudo-terminal node outlives its master here";
    }
    // An unlisted open port survives a list that lacks it, so vanished here comes from the missing
    // node alone.
    PortScan scan = ScanPorts(state, {});
    EXPECT_TRUE(scan.vanished);
    EXPECT_FALSE(state.portOpen);
}

TEST(OpenPortTest, NamesAndRates) {
    SharedState state;
    // Each malformed or unopenable name gets its own message. /dev/null opens but is no terminal,
    // so reading its settings fails.
    EXPECT_EQ(OpenPort(state, "", 9, {}).message, "无效的端口COM");
    EXPECT_EQ(OpenPort(state, "COM123", 9, {}).message, "无效端口COM");
    EXPECT_EQ(OpenPort(state, "COM0", 9, {}).message, "Can not open the port !");
    EXPECT_EQ(OpenPort(state, "/nonexistent/tty", 9, {}).message, "Can not open the port !");
    EXPECT_EQ(OpenPort(state, "/dev/null", 9, {}).message, "GetCommState failed");
    // A bare COM with no number throws the conversion error instead of returning a message.
    EXPECT_THROW(OpenPort(state, "COM", 9, {}), platform::EConvertError);
    // None of the failures leaves the port open or records a name.
    EXPECT_FALSE(state.portOpen);
    EXPECT_TRUE(state.openPortName.empty());

    const int kRates[] = {1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 230400};
    // Items 0 to 10 map in order to the eleven rates of the baud-rate box.
    for (int item = 0; item < 11; ++item) {
        EXPECT_EQ(BaudRateOfItem(item), kRates[item]);
    }
    // -1, the combo box index with nothing selected, falls back to 115200.
    EXPECT_EQ(BaudRateOfItem(-1), 115200);
}

}  // namespace
}  // namespace serivo
