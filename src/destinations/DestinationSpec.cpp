#include "DestinationSpec.h"

#include "platform/Devices.h"
#include "platform/Text.h"
#include "ports/IPName.h"
#include "ports/LpdName.h"
#include "ports/Port.h"
#include "ports/PortFactory.h"
#include "ports/UsbName.h"

#include <filesystem>
#include <system_error>

const char* const LptPortNames[2] = {"LPT1", "LPT2"};

namespace {

bool StartsWithAnyCase(const std::string& text, const std::string& upperPrefix) {
    return UpperCaseAscii(text.substr(0, upperPrefix.size())) == upperPrefix;
}

template <typename TParse> void CheckPortName(const std::string& name, TParse parse) {
    try {
        parse(name);
    } catch (const EConvertError& error) {
        throw EDestinationError(error.Message());
    } catch (const EPortError& error) {
        throw EDestinationError(error.Message());
    }
}

// Only a name that leads to itself counts; one the environment maps (KESTROLYN_DEVICE_<NAME>)
// was chosen on purpose.
void CheckNotARegularFile(const TDestinationSpec& destination) {
    if (destination.AsFile || DevicePath(destination.Name) != destination.Name)
        return;
    std::error_code error;
    if (std::filesystem::is_regular_file(destination.Name, error))
        throw EDestinationError(RegularFileDestinationText(destination.Name));
}

} // namespace

TDestinationSpec TDestinationSpec::Network(std::string address) {
    TDestinationSpec spec;
    spec.Kind = TKind::Network;
    spec.Name = std::move(address);
    return spec;
}

TDestinationSpec TDestinationSpec::Spooler(std::string printer) {
    TDestinationSpec spec;
    spec.Kind = TKind::Spooler;
    spec.Name = std::move(printer);
    return spec;
}

TDestinationSpec TDestinationSpec::Lpt(int index) {
    TDestinationSpec spec;
    spec.Kind = TKind::Lpt;
    spec.LptIndex = index;
    spec.Name = LptPortNames[index == 1 ? 1 : 0];
    return spec;
}

TDestinationSpec TDestinationSpec::Lpd(std::string serverAndQueue) {
    TDestinationSpec spec;
    spec.Kind = TKind::Lpd;
    spec.Name = std::move(serverAndQueue);
    return spec;
}

TDestinationSpec TDestinationSpec::Usb(std::string makeAndModel) {
    TDestinationSpec spec;
    spec.Kind = TKind::Usb;
    spec.Name = std::move(makeAndModel);
    return spec;
}

TDestinationSpec TDestinationSpec::Tls(std::string address) {
    TDestinationSpec spec;
    spec.Kind = TKind::Tls;
    spec.Name = std::move(address);
    return spec;
}

TDestinationSpec TDestinationSpec::Device(std::string name) {
    TDestinationSpec spec;
    spec.Name = std::move(name);
    return spec;
}

std::string TDestinationSpec::PortName() const {
    if (Kind == TKind::Lpd)
        return "lpd://" + Name;
    if (Kind == TKind::Usb)
        return "usb:" + Name;
    if (Kind == TKind::Tls)
        return "tls:" + Name;
    return Kind == TKind::Network ? "IP:" + Name : Name;
}

TDestinationSpec ParseDestination(const std::string& text) {
    const std::string upper = UpperCaseAscii(text);
    if (StartsWithAnyCase(text, "IP:"))
        return TDestinationSpec::Network(text.substr(3));
    if (StartsWithAnyCase(text, "LPD://"))
        return TDestinationSpec::Lpd(text.substr(6));
    if (StartsWithAnyCase(text, "TLS:"))
        return TDestinationSpec::Tls(text.substr(4));
    if (StartsWithAnyCase(text, "USB:"))
        return TDestinationSpec::Usb(text.substr(4));
    if (StartsWithAnyCase(text, "SPOOLER:"))
        return TDestinationSpec::Spooler(text.substr(8));
    if (upper == "LPT1" || upper == "LPT2")
        return TDestinationSpec::Lpt(upper == "LPT1" ? 0 : 1);
    if (!StartsWithAnyCase(text, "FILE:"))
        return TDestinationSpec::Device(text);
    TDestinationSpec spec = TDestinationSpec::Device(text.substr(5));
    spec.AsFile = true;
    const bool relative = !spec.Name.empty() && spec.Name[0] != '/';
    if (relative &&
        (DevicePath(spec.Name) != spec.Name || IsNetworkPortName(spec.Name) ||
         IsLpdPortName(spec.Name) || IsUsbPortName(spec.Name) || IsTlsPortName(spec.Name)))
        spec.Name = "./" + spec.Name;
    return spec;
}

void CheckDestination(const TDestinationSpec& destination) {
    if (destination.Kind == TDestinationSpec::TKind::Network ||
        destination.Kind == TDestinationSpec::TKind::Tls)
        CheckPortName(destination.Name, ParseIPName);
    else if (destination.Kind == TDestinationSpec::TKind::Lpd)
        CheckPortName(destination.Name, ParseLpdName);
    else if (destination.Kind == TDestinationSpec::TKind::Usb)
        CheckPortName(destination.Name, ParseUsbName);
    else if (destination.Kind == TDestinationSpec::TKind::Device)
        CheckNotARegularFile(destination);
}

std::string RegularFileDestinationText(const std::string& name) {
    return "DESTINATION '" + name +
           "' is an existing file, not a printer (to write into it, give it as 'file:" + name +
           "')";
}
