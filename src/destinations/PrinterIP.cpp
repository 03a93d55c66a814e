#include "PrinterIP.h"

#include "platform/Devices.h"
#include "ports/PortFactory.h"

#include <filesystem>
#include <fstream>
#include <system_error>

bool TPrinterIP::Open() {
    if (FCreateMissingFile) {
        // Only a name that leads to nothing is made: a FIFO or a device that is there must not be
        // opened for it (opening a FIFO waits for its reader). A file that cannot be made fails at
        // the device's open below with the system's reason.
        const std::string path = DevicePath(FPortName);
        std::error_code error;
        if (std::filesystem::symlink_status(path, error).type() ==
            std::filesystem::file_type::not_found)
            const std::ofstream made(path, std::ios::app | std::ios::binary);
    }
    FPort = CreatePort(FPortName);
    return FPort != nullptr;
}

void TPrinterIP::Close() {
    FreePort(FPort);
}

void TPrinterIP::Abort() noexcept {
    AbortPort(FPort);
}

void TPrinterIP::Write(const void* buffer, int32_t count, int32_t& done) {
    FPort->Write(buffer, count, done);
}

void TPrinterIP::CheckFileToSend(const std::string& fileName) const {
    if (IsNetworkPortName(FPortName))
        return;
    const std::string path = DevicePath(FPortName);
    if (!IsSameFile(fileName, path))
        return;
    const std::string device = path == FPortName ? FPortName : FPortName + " (" + path + ")";
    throw EPortError("Cannot send " + fileName + " to " + device +
                     ": the file is that device itself, and opening it would empty the file");
}
