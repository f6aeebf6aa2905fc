// The serial device as the terminal's byte-stream port, and the opening, closing and port-list
// steps of the "Open Comm" button and the device-change rescan.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/port_list.h"
#include "platform/serial/serial_port.h"
#include "serivo/byte_port.h"
#include "serivo/shared_state.h"

namespace serivo {

class SerialPortAdapter : public BytePort {
public:
    explicit SerialPortAdapter(std::unique_ptr<platform::SerialPort> port) : port_(std::move(port)) {}

    bool IsOpen() const override { return port_->IsOpen(); }
    long Write(std::span<const uint8_t> bytes) override;
    long Read(std::span<uint8_t> out, int timeoutMs) override { return port_->Read(out, timeoutMs); }
    long QueueCount() override { return port_->QueueCount(); }
    bool Purge(bool input, bool output) override { return port_->Purge(input, output); }
    void Close() override { port_->Close(); }

private:
    std::unique_ptr<platform::SerialPort> port_;
};

// Baud rate of an item of the baud-rate box; no item selected (-1) gives 115200.
int BaudRateOfItem(int item);

struct OpenOutcome {
    bool ok = false;
    std::string message;  // the message box text when the port could not be opened
};

// Opens the port that the port box's text names at the rate of `baudItem`: resolves the name
// ("COMn" or a device path), opens and configures the device, purges both queues, installs the
// port, sets `portOpen` and `openPortName`. `listed` is the current port list, so a listed
// port counts as vanished when it leaves the list. Throws EConvertError for a text without
// any digit, as the conversion of no digits does.
OpenOutcome OpenPort(SharedState& state, std::string_view comboText, int baudItem,
                     const std::vector<platform::SerialDevice>& listed);
// Clears `portOpen` and closes the device; `openPortName` keeps its value.
void ClosePort(SharedState& state);

struct PortScan {
    std::vector<std::string> items;  // device paths, in list order
    int selected = -1;               // item to select (the pl2303 port, or the last-used port)
    std::string text;                // text for the port box
    bool vanished = false;           // the open port was closed because it has gone
    bool loopStopped = false;        // ... and looping was on: it is off now
};

// The device-change rescan: rebuilds the port box from `devices`, closes the open port when it
// has gone (a listed device that left the list, or its device node vanished; a port opened by a
// typed path survives a rescan) and then also stops looping, so the user is not locked out.
PortScan ScanPorts(SharedState& state, const std::vector<platform::SerialDevice>& devices);

}  // namespace serivo
