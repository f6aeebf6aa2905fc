/*
 * Lists serial ports from the tty class folder of sysfs and maps typed port names to device paths.
 * ListSerialPorts keeps entries that have a driver link and whose type attribute, if any, is not
 * 0. It then sorts them with NaturalLess so that digit runs compare as numbers, and
 * PreselectedPort picks from that sorted list. ResolvePortName stands apart, turning a path or a
 * COM-style name into a device path or a message.
 */
#include "platform/serial/port_list.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/text/text.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The first line of a sysfs attribute, without its line end; empty when unreadable.
std::string ReadAttribute(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    // Trailing spaces and carriage returns go too, so a value such as "0 " still equals "0".
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

// The driver that serves a tty class entry, empty when there is none (virtual terminals,
// pseudo-terminals).
std::string DriverOf(const fs::path& entry) {
    std::error_code ec;
    // device/driver is a symlink to the driver's folder, whose last component is the driver name.
    // An entry without a device, or with a device but no driver, gives an error and so an empty
    // name.
    fs::path target = fs::read_symlink(entry / "device" / "driver", ec);
    return ec ? std::string() : target.filename().string();
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            size_t iEnd = i;
            size_t jEnd = j;
            while (iEnd < a.size() && IsDigit(a[iEnd])) {
                ++iEnd;
            }
            while (jEnd < b.size() && IsDigit(b[jEnd])) {
                ++jEnd;
            }
            // Compare the runs as numbers: drop leading zeros, then the longer run is larger.
            std::string_view x = a.substr(i, iEnd - i);
            std::string_view y = b.substr(j, jEnd - j);
            // find_first_not_of returns npos for a run of only zeros, and min caps it at the size,
            // so "00" becomes empty and equals "0".
            x.remove_prefix(std::min(x.find_first_not_of('0'), x.size()));
            y.remove_prefix(std::min(y.find_first_not_of('0'), y.size()));
            // With leading zeros gone, the longer run is the larger number: "10" beats "2" by
            // length alone.
            if (x.size() != y.size()) {
                return x.size() < y.size();
            }
            if (x != y) {
                return x < y;
            }
            // Runs of equal value may differ in leading zeros, as "01" and "1" do; they count as
            // equal here, and the final byte comparison settles them.
            i = iEnd;
            j = jEnd;
        } else {
            if (a[i] != b[j]) {
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            }
            ++i;
            ++j;
        }
    }
    // When one name runs out first, the one with less left is smaller, so "ttyS" comes before
    // "ttyS0".
    if (a.size() - i != b.size() - j) {
        return a.size() - i < b.size() - j;
    }
    // Names equal by value are ordered by their bytes, so "ttyS01" sorts before "ttyS1" and the
    // order stays strict.
    return a < b;
}

std::vector<SerialDevice> ListSerialPorts(const std::string& sysClassTty, const std::string& devFolder) {
    std::vector<SerialDevice> devices;
    std::error_code ec;
    // The error_code form makes a missing folder give an empty list instead of throwing.
    for (const auto& entry : fs::directory_iterator(sysClassTty, ec)) {
        const fs::path& path = entry.path();
        std::string driver = DriverOf(path);
        if (driver.empty()) {
            continue;
        }
        // Serial-core ports report their UART type; 0 means no UART answered at that address.
        std::error_code typeEc;
        // The error_code form of exists keeps an unreadable entry from throwing; entries without a
        // type file are kept.
        if (fs::exists(path / "type", typeEc) && ReadAttribute(path / "type") == "0") {
            continue;
        }
        std::string name = path.filename().string();
        // The device path is built from devFolder and the entry name, not read from sysfs.
        devices.push_back({name, devFolder + "/" + name, driver});
    }
    std::sort(devices.begin(), devices.end(),
              [](const SerialDevice& x, const SerialDevice& y) { return NaturalLess(x.name, y.name); });
    return devices;
}

int PreselectedPort(const std::vector<SerialDevice>& devices) {
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].driver == "pl2303") {
            return static_cast<int>(i);
        }
    }
    return -1;
}

PortName ResolvePortName(std::string_view text) {
    if (text.empty()) {
        // Every refusal returns an empty path and the message to show.
        return {{}, "无效的端口COM"};
    }
    if (text.front() == '/') {
        return {std::string(text), {}};
    }
    std::string digits;
    // Non-digits are skipped wherever they are, so "C1O2M" reads as 12; a third digit refuses the
    // name at once.
    for (char c : text) {
        if (!IsDigit(c)) {
            continue;
        }
        if (digits.size() == 2) {
            return {{}, "无效端口COM"};
        }
        digits.push_back(c);
    }
    if (digits.empty()) {
        // digits is empty here, so the message is built from an empty text.
        throw EConvertError(InvalidIntegerMessage(digits));
    }
    // At most two digits reach stoi, so it cannot overflow; "00" gives 0.
    int number = std::stoi(digits);
    if (number == 0) {
        return {{}, "Can not open the port !"};
    }
    // COMn maps to /dev/ttyS(n-1), so COM12 gives ttyS11.
    return {"/dev/ttyS" + std::to_string(number - 1), {}};
}

}  // namespace platform
