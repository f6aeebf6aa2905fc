// The serial ports of the machine and the names a user may type for one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct SerialDevice {
    std::string name;    // ttyUSB0
    std::string path;    // /dev/ttyUSB0
    std::string driver;  // pl2303, serial8250, ...
};

// The serial devices of `sysClassTty` that have a driver, without the 8250 ports that have no
// hardware behind them (type 0), sorted with numbers in numeric order (ttyS2 before ttyS10).
std::vector<SerialDevice> ListSerialPorts(const std::string& sysClassTty = "/sys/class/tty",
                                          const std::string& devFolder = "/dev");

// Index of the port to preselect: the first one served by the pl2303 USB adapter; -1 for none.
int PreselectedPort(const std::vector<SerialDevice>& devices);

// Names compared with their digit runs as numbers.
bool NaturalLess(std::string_view a, std::string_view b);

struct PortName {
    std::string path;     // device to open; empty when refused
    std::string message;  // why it was refused
};

// A text that starts with "/" is that device path. Any other text gives its decimal digits, in
// order, as the port number n, and "COMn" names /dev/ttyS(n-1): an empty text gives
// "无效的端口COM", a third digit "无效端口COM", port 0 "Can not open the port !". A text without
// any digit throws EConvertError, as the run-time library's conversion of no digits does.
PortName ResolvePortName(std::string_view text);

}  // namespace platform
