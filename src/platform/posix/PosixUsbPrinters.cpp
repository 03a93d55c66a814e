#include "../UsbPrinters.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string RootFrom(const char* variable, const char* fallback) {
    const char* set = std::getenv(variable);
    return set && *set ? set : fallback;
}

// A sysfs attribute: a few hundred bytes at most; empty when it cannot be read.
std::string ReadAttribute(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0'))
        text.pop_back();
    return text;
}

// The node's name below /dev as the kernel gives it (DEVNAME=usb/lp0 in uevent).
std::string NodeName(const std::filesystem::path& entry, const std::string& name) {
    const std::string uevent = ReadAttribute(entry / "uevent");
    const std::string key = "DEVNAME=";
    for (size_t at = 0; at < uevent.size();) {
        const auto end = std::min(uevent.find('\n', at), uevent.size());
        if (uevent.compare(at, key.size(), key) == 0)
            return uevent.substr(at + key.size(), end - at - key.size());
        at = end + 1;
    }
    return "usb/" + name;
}

std::string GroupName(gid_t gid) {
    group entry{};
    group* found = nullptr;
    std::string buffer(16384, '\0');
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::to_string(gid);
    return found->gr_name;
}

// lp0 < lp2 < lp10.
unsigned long NumberOf(const std::string& name) {
    return std::strtoul(name.c_str() + 2, nullptr, 10);
}

} // namespace

bool UsbPrintersSupported() {
    return true;
}

std::vector<TUsbPrinterDevice> ListUsbPrinterDevices() {
    const std::filesystem::path classFolder =
        std::filesystem::path(RootFrom("KESTROLYN_SYSFS_ROOT", "/sys")) / "class" / "usbmisc";
    const std::string devRoot = RootFrom("KESTROLYN_DEV_ROOT", "/dev");
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(classFolder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 2 && name.compare(0, 2, "lp") == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return NumberOf(a) != NumberOf(b) ? NumberOf(a) < NumberOf(b) : a < b;
    });
    std::vector<TUsbPrinterDevice> devices;
    for (const std::string& name : names) {
        const std::filesystem::path entry = classFolder / name;
        TUsbPrinterDevice device;
        device.DeviceIdText = ReadAttribute(entry / "device" / "ieee1284_id");
        // Without its ID a printer cannot be told from another: it is not listed.
        if (device.DeviceIdText.empty())
            continue;
        device.Id = ParseDeviceId(device.DeviceIdText);
        device.DevicePath = devRoot + "/" + NodeName(entry, name);
        if (::access(device.DevicePath.c_str(), W_OK) != 0)
            device.AccessError = errno;
        struct stat status {};
        if (device.AccessError == EACCES && ::stat(device.DevicePath.c_str(), &status) == 0)
            device.Group = GroupName(status.st_gid);
        devices.push_back(std::move(device));
    }
    return devices;
}
