// Notice of serial devices that come and go, from the udev monitor of the tty subsystem.
#pragma once

#include "platform/files/files.h"

struct udev;
struct udev_monitor;

namespace platform {

class DeviceMonitor {
public:
    DeviceMonitor() = default;
    ~DeviceMonitor();
    DeviceMonitor(const DeviceMonitor&) = delete;
    DeviceMonitor& operator=(const DeviceMonitor&) = delete;

    Status Start();
    // Becomes readable when a tty device was added or removed (for a socket notifier);
    // -1 before a successful Start.
    int Descriptor() const;
    // Takes every pending notice without blocking; returns how many there were.
    int DrainEvents();

private:
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
};

}  // namespace platform
