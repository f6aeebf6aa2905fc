/*
 * Wraps a udev monitor on the tty subsystem. Start creates the udev context and a netlink monitor
 * filtered to tty devices, Descriptor exposes its socket for polling, and DrainEvents empties the
 * queue when that socket is readable. The destructor releases the monitor before the context.
 */
#include "platform/serial/device_monitor.h"

#include <libudev.h>

#include <cerrno>

namespace platform {

DeviceMonitor::~DeviceMonitor() {
    if (monitor_) {
        udev_monitor_unref(monitor_);
    }
    if (udev_) {
        udev_unref(udev_);
    }
}

Status DeviceMonitor::Start() {
    // A second Start does nothing once a monitor exists.
    if (monitor_) {
        return {};
    }
    // A context kept from an earlier Start that failed later is reused, so a retry does not create
    // a second one.
    udev_ = udev_ ? udev_ : udev_new();
    if (!udev_) {
        return Status::Errno(errno ? errno : ENOMEM);
    }
    udev_monitor* monitor = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor) {
        return Status::Errno(errno ? errno : EIO);
    }
    int rc = udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr);
    if (rc >= 0) {
        rc = udev_monitor_enable_receiving(monitor);
    }
    // The filter is in place before receiving is enabled; on either failure the monitor is
    // released and monitor_ stays null, so Start can be tried again.
    if (rc < 0) {
        udev_monitor_unref(monitor);
        // libudev returns negative errno codes, hence the negation.
        return Status::Errno(-rc);
    }
    monitor_ = monitor;
    return {};
}

int DeviceMonitor::Descriptor() const { return monitor_ ? udev_monitor_get_fd(monitor_) : -1; }

int DeviceMonitor::DrainEvents() {
    int count = 0;
    // The monitor's socket does not block: a null device means nothing more is pending.
    while (monitor_) {
        udev_device* device = udev_monitor_receive_device(monitor_);
        if (!device) {
            break;
        }
        udev_device_unref(device);
        ++count;
    }
    return count;
}

}  // namespace platform
