#pragma once

#include "Ieee1284Id.h"

#include <string>
#include <vector>

// A printer on the USB printer class driver, as the system shows it.
struct TUsbPrinterDevice {
    std::string DevicePath; // the device node: "/dev/usb/lp0"
    std::string DeviceIdText;
    TDeviceId Id;
    // errno of a check whether this user may open the node for writing: 0 when it may; EACCES
    // when not, and Group then names the node's group, which the user may join.
    int AccessError = 0;
    std::string Group;
};

// Whether this system can find USB printers by their device IDs (Linux's sysfs); where it
// cannot, the listing is always empty.
bool UsbPrintersSupported();

// The printers plugged in now, in the order of their device names (lp0, lp1, ...). On Linux
// read from sysfs (KESTROLYN_SYSFS_ROOT, else /sys: class/usbmisc/lp*/device/ieee1284_id), the
// nodes under KESTROLYN_DEV_ROOT, else /dev (usb/lpN, or the name the node's uevent gives).
std::vector<TUsbPrinterDevice> ListUsbPrinterDevices();
