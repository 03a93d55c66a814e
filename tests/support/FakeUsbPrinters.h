#pragma once

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <filesystem>
#include <string>

// A sysfs tree and a /dev of the test's own, which the USB printer listing reads instead of the
// machine's (KESTROLYN_SYSFS_ROOT, KESTROLYN_DEV_ROOT) while the object lives: each printer
// added is class/usbmisc/lpN with its IEEE 1284 device ID, and its node a regular file.
class TFakeUsbPrinters {
public:
    TFakeUsbPrinters()
        : FSysfs("KESTROLYN_SYSFS_ROOT", FDir.Path("sys")),
          FDev("KESTROLYN_DEV_ROOT", FDir.Path("dev")) {
        std::filesystem::create_directories(FDir.Path("sys/class/usbmisc"));
        std::filesystem::create_directories(FDir.Path("dev/usb"));
    }

    // Adds lpN and its node; the node's path. With a uevent, the node's name is the one it gives.
    std::string Add(int number, const std::string& deviceId, const std::string& uevent = {}) {
        const std::string name = "lp" + std::to_string(number);
        const std::string entry = "sys/class/usbmisc/" + name;
        std::filesystem::create_directories(FDir.Path(entry + "/device"));
        FDir.Write(entry + "/device/ieee1284_id", deviceId + "\n");
        std::string node = "usb/" + name;
        if (!uevent.empty()) {
            FDir.Write(entry + "/uevent", "MAJOR=180\nMINOR=0\nDEVNAME=" + uevent + "\n");
            node = uevent;
        }
        std::filesystem::create_directories(
            std::filesystem::path(FDir.Path("dev/" + node)).parent_path());
        return FDir.Write("dev/" + node, "");
    }
    // A usbmisc device that is no printer: no device ID.
    void AddOther(const std::string& name) {
        std::filesystem::create_directories(FDir.Path("sys/class/usbmisc/" + name + "/device"));
    }
    const TTempDir& Dir() const { return FDir; }

private:
    TTempDir FDir;
    TScopedEnv FSysfs;
    TScopedEnv FDev;
};
