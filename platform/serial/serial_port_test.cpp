/*
 * Tests the serial port layer against a pseudo-terminal: the fixture tests open the slave path
 * through SerialPort while the test reads and writes the master side. They check raw transfer both
 * ways, read time-outs, purging, exclusive opening and every baud rate of the list. Two plain
 * tests check open failures and that the device monitor drains its events; the monitor test is
 * skipped where it cannot start.
 */
#include "platform/serial/serial_port.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/serial/device_monitor.h"
#include "platform/serial/test_pty.h"

namespace platform {
namespace {

using Bytes = std::vector<uint8_t>;

class PtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a pseudo-terminal every fixture test stops here, before any Open.
        ASSERT_TRUE(pty.ok());
        slavePath = pty.SlavePath();
    }
    Bytes ReadMaster(size_t count) { return pty.Receive(count, 10000); }
    // Waits (generously) until `count` bytes wait in the port's input queue.
    static bool WaitForQueue(SerialPort& port, long count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (port.QueueCount() < count && std::chrono::steady_clock::now() < deadline) {
            usleep(1000);
        }
        // Exact equality, so a queue holding more bytes than expected fails too.
        return port.QueueCount() == count;
    }

    TestPty pty;
    std::string slavePath;
};

// Holds control bytes that a terminal outside raw mode could translate, swallow or act on; an
// unchanged round trip shows the port changes none of them.
const Bytes kAwkwardFrame = {0xAA, 0x0A, 0x0D, 0x11, 0x13, 0x00, 0x7F, 0x03, 0x1A, 0xFF, 0xE4, 0x1B, 0x11, 0xEE};

TEST_F(PtyTest, RawBothWaysAt230400) {
    SerialPort port;
    SerialOpenResult opened = port.Open(slavePath, 230400);
    ASSERT_TRUE(opened.ok()) << opened.status.reason;
    EXPECT_EQ(ReadBaudRate(port.Descriptor()), 230400);
    // The port stays blocking; Read's waiting comes from its time-out, not from non-blocking mode.
    EXPECT_EQ((fcntl(port.Descriptor(), F_GETFL) & O_NONBLOCK), 0);

    ASSERT_TRUE(port.WriteAll(kAwkwardFrame).ok());
    EXPECT_EQ(ReadMaster(kAwkwardFrame.size()), kAwkwardFrame);
    // No echo and no extra byte may follow the frame within 50 ms.
    EXPECT_TRUE(pty.Receive(1, 50).empty());

    ASSERT_TRUE(pty.Send(kAwkwardFrame));
    Bytes got(64);
    // Read returns at once with what is waiting, so the whole frame must be queued first for one
    // Read to return it.
    EXPECT_TRUE(WaitForQueue(port, static_cast<long>(kAwkwardFrame.size())));
    const long n = port.Read(got, 1000);
    // A negative count (error) leaves an empty vector, so the comparison fails.
    got.resize(n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_EQ(got, kAwkwardFrame);
}

TEST_F(PtyTest, ReadWaitsForTheFirstByteUpToItsTimeOut) {
    SerialPort port;
    ASSERT_TRUE(port.Open(slavePath, 115200).ok());
    Bytes buffer(16);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Read(buffer, 100), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
    ASSERT_EQ(write(pty.Master(), "\x01\x02", 2), 2);
    EXPECT_EQ(port.Read(buffer, 1000), 2);
    // Purge drops what is waiting.
    ASSERT_EQ(write(pty.Master(), "\x03", 1), 1);
    ASSERT_TRUE(WaitForQueue(port, 1));
    EXPECT_TRUE(port.Purge(true, true));
    EXPECT_EQ(port.QueueCount(), 0);
}

TEST_F(PtyTest, SecondOpenIsRefused) {
    SerialPort first;
    ASSERT_TRUE(first.Open(slavePath, 115200).ok());
    SerialPort second;
    SerialOpenResult refused = second.Open(slavePath, 115200);
    EXPECT_EQ(refused.failedStep, SerialOpenStep::Open);
    EXPECT_FALSE(second.IsOpen());
    first.Close();
    // Closing the first holder frees the port for the second.
    EXPECT_TRUE(second.Open(slavePath, 115200).ok());
}

TEST_F(PtyTest, EveryRateOfTheBaudList) {
    // 14400 and 56000 are not standard rates and go through the free baud-rate setting.
    for (int baud : {1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 230400}) {
        SerialPort port;
        SerialOpenResult opened = port.Open(slavePath, baud);
        ASSERT_TRUE(opened.ok()) << baud << ": " << opened.status.reason;
        EXPECT_EQ(ReadBaudRate(port.Descriptor()), baud);
    }
    EXPECT_FALSE(IsStandardBaudRate(14400));
    EXPECT_FALSE(IsStandardBaudRate(56000));
    EXPECT_TRUE(IsStandardBaudRate(230400));
}

TEST(SerialPortTest, OpenFailures) {
    SerialPort port;
    EXPECT_EQ(port.Open("/nonexistent/ttyX", 115200).failedStep, SerialOpenStep::Open);
    // A file that is no terminal has no settings to read.
    EXPECT_EQ(port.Open("/dev/null", 115200).failedStep, SerialOpenStep::GetState);
    EXPECT_FALSE(port.IsOpen());
}

TEST(DeviceMonitorTest, DrainsWithoutBlocking) {
    DeviceMonitor monitor;
    EXPECT_EQ(monitor.Descriptor(), -1);
    if (!monitor.Start().ok()) {
        GTEST_SKIP() << "no udev netlink socket here";
    }
    EXPECT_GE(monitor.Descriptor(), 0);
    // A count of zero or more shows the drain returned without error.
    EXPECT_GE(monitor.DrainEvents(), 0);
}

}  // namespace
}  // namespace platform
