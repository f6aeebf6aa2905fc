/*
 * Wraps a platform serial port as the terminal's BytePort and carries out opening, closing and
 * rescanning against the shared state. OpenPort resolves the typed name, opens the port at the
 * chosen rate and purges it. It then installs the adapter and records the port name and whether
 * that port is in the current list. ScanPorts rebuilds the port-box items and uses that record to
 * decide whether the open port has gone.
 */
#include "serivo/serial_port_adapter.h"

#include <algorithm>
#include <filesystem>

namespace serivo {

namespace {

// Indexed by the baud-rate box's item number; -1 or any other out-of-range item gives
// kDefaultBaudRate. Example: item 3 gives 9600.
constexpr int kBaudRates[] = {1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 230400};
constexpr int kDefaultBaudRate = 115200;

// Follows links: a by-id link whose device is gone counts as gone.
bool DeviceNodeExists(const std::string& path) {
    // An error while checking counts as the device being absent.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

int IndexOf(const std::vector<platform::SerialDevice>& devices, const std::string& path) {
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].path == path) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A failure at the Open step, or the None value, gets the generic message.
std::string OpenFailureMessage(platform::SerialOpenStep step) {
    switch (step) {
        case platform::SerialOpenStep::GetState:
            return "GetCommState failed";
        case platform::SerialOpenStep::SetState:
            return "SetCommState failed";
        case platform::SerialOpenStep::Open:
        case platform::SerialOpenStep::None:
            break;
    }
    return "Can not open the port !";
}

}  // namespace

long SerialPortAdapter::Write(std::span<const uint8_t> bytes) {
    // A write either reports the full length or -1, never a partial count.
    return port_->WriteAll(bytes).ok() ? static_cast<long>(bytes.size()) : -1;
}

int BaudRateOfItem(int item) {
    if (item < 0 || item >= static_cast<int>(std::size(kBaudRates))) {
        return kDefaultBaudRate;
    }
    return kBaudRates[item];
}

OpenOutcome OpenPort(SharedState& state, std::string_view comboText, int baudItem,
                     const std::vector<platform::SerialDevice>& listed) {
    platform::PortName name = platform::ResolvePortName(comboText);
    if (name.path.empty()) {
        // A name that cannot be resolved returns the resolver's message and opens nothing.
        return {false, name.message};
    }
    auto port = std::make_unique<platform::SerialPort>();
    platform::SerialOpenResult opened = port->Open(name.path, BaudRateOfItem(baudItem));
    if (!opened.ok()) {
        return {false, OpenFailureMessage(opened.failedStep)};
    }
    port->Purge(true, true);
    InstallPort(state, std::make_unique<SerialPortAdapter>(std::move(port)));
    state.openPortName = name.path;
    state.openPortListed = IndexOf(listed, name.path) >= 0;
    return {true, {}};
}

void ClosePort(SharedState& state) { ClosePortHandle(state); }

PortScan ScanPorts(SharedState& state, const std::vector<platform::SerialDevice>& devices) {
    PortScan scan;
    for (const auto& device : devices) {
        scan.items.push_back(device.path);
    }
    scan.selected = platform::PreselectedPort(devices);
    if (scan.selected >= 0) {
        scan.text = scan.items[static_cast<size_t>(scan.selected)];
    }
    const int openIndex = IndexOf(devices, state.openPortName);
    if (state.portOpen) {
        // A port opened by a typed path that no list showed is judged only by whether its device
        // node exists.
        bool leftList = state.openPortListed && openIndex < 0;
        if (leftList || !DeviceNodeExists(state.openPortName)) {
            ClosePortHandle(state);
            scan.vanished = true;
            // The exchange both stops looping and reports whether it was running.
            scan.loopStopped = state.loopRunning.exchange(false);
        } else if (openIndex >= 0) {
            // A typed path that the list shows now leaves with it.
            state.openPortListed = true;
        }
    }
    // This also applies right after a port is closed for a missing device node when the list still
    // shows its path.
    if (!state.portOpen && !state.openPortName.empty() && openIndex >= 0) {
        // Offer the port used last again.
        scan.selected = openIndex;
        scan.text = state.openPortName;
    }
    return scan;
}

}  // namespace serivo
