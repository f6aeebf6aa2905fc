/*
 * Tests port listing against a fake sysfs tree that PortListTest builds for each test under the
 * temporary folder, and tests NaturalLess and ResolvePortName on fixed cases. AddTty makes an
 * entry with a device folder, an optional driver symlink into a shared drivers folder and an
 * optional type file. These are the only things ListSerialPorts reads.
 */
#include "platform/serial/port_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text/text.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A made-up /sys/class/tty: entries with a device/driver link, some serial-core ports with a
// type attribute, and virtual terminals without a device.
class PortListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps parallel test processes apart, and remove_all clears
        // whatever an earlier run left behind.
        root = fs::temp_directory_path() / ("serial_ports_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "drivers");
        for (const char* d : {"serial8250", "pl2303", "ftdi_sio", "cdc_acm"}) {
            fs::create_directories(root / "drivers" / d);
        }
    }
    void TearDown() override { fs::remove_all(root); }
    // An empty driver leaves the device without a driver link, as with a virtual terminal, so
    // ListSerialPorts skips the entry.
    void AddTty(const std::string& name, const std::string& driver, const char* type = nullptr) {
        fs::path entry = root / "tty" / name;
        fs::create_directories(entry / "device");
        if (!driver.empty()) {
            // The link points at a real folder whose last component is the driver name that
            // ListSerialPorts reports.
            fs::create_directory_symlink(root / "drivers" / driver, entry / "device" / "driver");
        }
        if (type) {
            std::ofstream(entry / "type") << type << "\n";
        }
    }
    // Collects each device's path, which is devFolder joined with the entry name.
    std::vector<std::string> Names(const std::vector<SerialDevice>& devices) {
        std::vector<std::string> names;
        for (const auto& d : devices) {
            names.push_back(d.path);
        }
        return names;
    }

    fs::path root;
};

TEST_F(PortListTest, ListsDriverBackedPortsInNumericOrder) {
    // ttyS3 with type 0 and tty1 without a driver are left out, and ttyS2 sorts before ttyS10 by
    // number.
    AddTty("ttyS10", "serial8250", "4");
    AddTty("ttyS2", "serial8250", "4");
    AddTty("ttyS3", "serial8250", "0");
    AddTty("tty1", "");
    AddTty("ttyUSB1", "pl2303");
    AddTty("ttyUSB0", "ftdi_sio");
    AddTty("ttyUSB2", "pl2303");
    AddTty("ttyACM0", "cdc_acm");
    std::vector<SerialDevice> devices = ListSerialPorts((root / "tty").string(), "/dev");
    // ttyACM0 comes first because 'A' is below 'S' and 'U'.
    EXPECT_EQ(Names(devices), (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyS2", "/dev/ttyS10",
                                                        "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2"}));
    // Index 4 is ttyUSB1; ttyUSB2 also uses pl2303, but the first in sorted order is chosen.
    ASSERT_EQ(PreselectedPort(devices), 4);
    EXPECT_EQ(devices[4].driver, "pl2303");
}

TEST_F(PortListTest, MissingFolderOrNoPortGivesAnEmptyList) {
    // A missing class folder gives an empty list, not an error.
    EXPECT_TRUE(ListSerialPorts((root / "missing").string()).empty());
    AddTty("tty0", "");
    std::vector<SerialDevice> devices = ListSerialPorts((root / "tty").string());
    EXPECT_TRUE(devices.empty());
    EXPECT_EQ(PreselectedPort(devices), -1);
}

TEST(NaturalLessTest, Numbers) {
    EXPECT_TRUE(NaturalLess("ttyS2", "ttyS10"));
    EXPECT_FALSE(NaturalLess("ttyS10", "ttyS2"));
    // The letters decide before any digits are reached, since 'A' < 'S'.
    EXPECT_TRUE(NaturalLess("ttyACM9", "ttyS0"));
    // A name that is a prefix of the other is the smaller.
    EXPECT_TRUE(NaturalLess("ttyS", "ttyS0"));
    EXPECT_FALSE(NaturalLess("ttyS1", "ttyS1"));
    EXPECT_TRUE(NaturalLess("ttyS01", "ttyS1"));  // ties broken by the bytes
}

TEST(ResolvePortNameTest, DigitRuleAndPaths) {
    struct Case {
        const char* text;
        const char* path;
        const char* message;
    };
    const Case kCases[] = {
        {"COM1", "/dev/ttyS0", ""},
        {"COM3", "/dev/ttyS2", ""},
        {"COM12", "/dev/ttyS11", ""},
        {"C1O2M", "/dev/ttyS11", ""},
        {"COM123", "", "无效端口COM"},
        {"", "", "无效的端口COM"},
        {"COM0", "", "Can not open the port !"},
        {"COM00", "", "Can not open the port !"},
        {"/dev/pts/7", "/dev/pts/7", ""},
        {"/dev/serial/by-id/usb-x-if00", "/dev/serial/by-id/usb-x-if00", ""},
    };
    for (const auto& c : kCases) {
        PortName name = ResolvePortName(c.text);
        EXPECT_EQ(name.path, c.path) << c.text;
        EXPECT_EQ(name.message, c.message) << c.text;
    }
    // A text with no digit at all throws rather than returning a message.
    EXPECT_THROW(ResolvePortName("COM"), EConvertError);
}

}  // namespace
}  // namespace platform
