#include "UsbName.h"

#include "Port.h"
#include "platform/Text.h"
#include "platform/UsbPrinters.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string PercentDecoded(const std::string& text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low < 0)
            throw EPortError("The USB printer's name '" + text +
                             "' holds a '%' that is not followed by two hex digits");
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

std::string PercentEncoded(const std::string& text) {
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte >= 0x7f || c == '/' || c == '?' || c == '%' || c == '&' ||
            c == '=') {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", byte);
            encoded += escape;
        } else {
            encoded += c;
        }
    }
    return encoded;
}

bool SameText(const std::string& a, const std::string& b) {
    return UpperCaseAscii(a) == UpperCaseAscii(b);
}

bool Fits(const TUsbName& name, const TDeviceId& id) {
    return SameText(name.Make, id.Make) && SameText(name.Model, id.Model) &&
           (name.Serial.empty() || SameText(name.Serial, id.Serial));
}

std::string Shown(const TUsbName& name) {
    return name.Make + "/" + name.Model +
           (name.Serial.empty() ? "" : " (serial " + name.Serial + ")");
}

std::string Joined(const std::vector<std::string>& forms) {
    std::string text;
    for (const std::string& form : forms)
        text += (text.empty() ? "" : ", ") + form;
    return text;
}

[[noreturn]] void RefuseAccess(const TUsbName& name, const TUsbPrinterDevice& device) {
    const std::string printer = "the USB printer " + Shown(name) + " (" + device.DevicePath + ")";
    if (device.AccessError == EACCES || device.AccessError == EPERM)
        throw EPortError("You may not open " + printer + ": permission denied. Join the group '" +
                         (device.Group.empty() ? std::string("lp") : device.Group) +
                         "' that owns the device (sudo usermod -aG " +
                         (device.Group.empty() ? std::string("lp") : device.Group) +
                         " $USER), then log in again");
    throw EPortError("Cannot open " + printer + ": " +
                     std::generic_category().message(device.AccessError));
}

} // namespace

TUsbName ParseUsbName(const std::string& text) {
    TUsbName name;
    const auto question = text.find('?');
    const std::string path = text.substr(0, question);
    const auto slash = path.find('/');
    if (slash == std::string::npos)
        throw EPortError("The USB printer's name '" + text +
                         "' is not MAKE/MODEL (usb:MAKE/MODEL)");
    name.Make = PercentDecoded(path.substr(0, slash));
    name.Model = PercentDecoded(path.substr(slash + 1));
    if (name.Make.empty() || name.Model.empty())
        throw EPortError("The USB printer's name '" + text + "' lacks its make or its model");
    if (question == std::string::npos)
        return name;
    const std::string option = text.substr(question + 1);
    const std::string key = "serial=";
    if (!SameText(option.substr(0, key.size()), key) || option.size() == key.size())
        throw EPortError("The USB printer's name '" + text +
                         "' takes one option, serial=SERIAL, after its '?'");
    name.Serial = PercentDecoded(option.substr(key.size()));
    return name;
}

std::string UsbForm(const TDeviceId& id) {
    std::string form = "usb:" + PercentEncoded(id.Make) + "/" + PercentEncoded(id.Model);
    if (!id.Serial.empty())
        form += "?serial=" + PercentEncoded(id.Serial);
    return form;
}

std::string ResolveUsbPrinter(const std::string& text) {
    const TUsbName name = ParseUsbName(text);
    if (!UsbPrintersSupported())
        throw EPortError("USB printers cannot be found by name on this system: send to the "
                         "spooler printer of " +
                         Shown(name) + " instead");
    const std::vector<TUsbPrinterDevice> devices = ListUsbPrinterDevices();
    std::vector<const TUsbPrinterDevice*> fitting;
    std::vector<std::string> found;
    for (const TUsbPrinterDevice& device : devices) {
        found.push_back(UsbForm(device.Id));
        if (Fits(name, device.Id))
            fitting.push_back(&device);
    }
    if (fitting.empty())
        throw EPortError(
            "The USB printer " + Shown(name) + " is not plugged in, or it is off (" +
            (found.empty() ? std::string("no USB printer is") : "plugged in: " + Joined(found)) +
            ")");
    if (fitting.size() > 1) {
        std::vector<std::string> forms;
        forms.reserve(fitting.size());
        for (const TUsbPrinterDevice* device : fitting)
            forms.push_back(UsbForm(device->Id));
        throw EPortError("Several USB printers are " + Shown(name) +
                         "; name one by its serial: " + Joined(forms));
    }
    if (fitting.front()->AccessError != 0)
        RefuseAccess(name, *fitting.front());
    return fitting.front()->DevicePath;
}

std::vector<std::string> ListUsbPrinterForms() {
    std::vector<std::string> forms;
    for (const TUsbPrinterDevice& device : ListUsbPrinterDevices())
        forms.push_back(UsbForm(device.Id));
    return forms;
}
