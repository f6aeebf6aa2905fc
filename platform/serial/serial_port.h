// Serial port layer: a termios device in full raw mode, opened exclusively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/files/files.h"

namespace platform {

// Which step of opening a port failed.
enum class SerialOpenStep {
    None,
    Open,       // the device could not be opened, or another program holds it
    GetState,   // the device reports no terminal settings (not a serial device)
    SetState,   // the settings or the baud rate were refused
};

struct SerialOpenResult {
    SerialOpenStep failedStep = SerialOpenStep::None;
    Status status;
    bool ok() const { return failedStep == SerialOpenStep::None; }
};

// True for the rates that termios names; any other positive rate (14400, 56000 ...) is set
// through the kernel's free baud-rate setting.
bool IsStandardBaudRate(int baud);
// The output speed an open terminal reports, in bits per second; -1 on error.
int ReadBaudRate(int fd);

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // 8 data bits, no parity, one stop bit, raw: no byte is changed or swallowed, no flow
    // control, no echo, DTR off, modem lines ignored. Refused when another program (or another
    // open in this one) holds the port.
    SerialOpenResult Open(const std::string& path, int baud);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    // Writes every byte (a blocking write, as the line drains at the baud rate); retries EINTR;
    // a write that makes no progress is an error.
    Status WriteAll(std::span<const uint8_t> bytes);
    // Returns at once with what is waiting, or waits up to timeoutMs for the first byte.
    // The count read (0 after the time-out), -1 on error.
    long Read(std::span<uint8_t> out, int timeoutMs);
    // Bytes waiting in the input queue, -1 on error.
    long QueueCount() const;
    bool Purge(bool input, bool output);
    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace platform
