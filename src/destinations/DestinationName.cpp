#include "DestinationName.h"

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
void CheckNotARegularFile(const TDestinationName& destination) {
    if (destination.AsFile || DevicePath(destination.Name) != destination.Name)
        return;
    std::error_code error;
    if (std::filesystem::is_regular_file(destination.Name, error))
        throw EDestinationError(RegularFileDestinationText(destination.Name));
}

TDestinationName Named(TDestinationName::TKind kind, std::string name) {
    TDestinationName destination;
    destination.Kind = kind;
    destination.Name = std::move(name);
    return destination;
}

// The kinds whose typed form is a prefix and a name; the same text names their port.
struct TPrefixedKind {
    TDestinationName::TKind Kind;
    const char* Prefix;
};
constexpr TPrefixedKind PrefixedKinds[] = {{TDestinationName::TKind::Network, "IP:"},
                                           {TDestinationName::TKind::Lpd, "lpd://"},
                                           {TDestinationName::TKind::Tls, "tls:"},
                                           {TDestinationName::TKind::Usb, "usb:"}};

} // namespace

TDestinationName TDestinationName::Network(std::string address) {
    return Named(TKind::Network, std::move(address));
}

TDestinationName TDestinationName::Spooler(std::string printer) {
    return Named(TKind::Spooler, std::move(printer));
}

TDestinationName TDestinationName::Lpt(int index) {
    TDestinationName destination = Named(TKind::Lpt, LptPortNames[index == 1 ? 1 : 0]);
    destination.LptIndex = index;
    return destination;
}

TDestinationName TDestinationName::Lpd(std::string serverAndQueue) {
    return Named(TKind::Lpd, std::move(serverAndQueue));
}

TDestinationName TDestinationName::Usb(std::string makeAndModel) {
    return Named(TKind::Usb, std::move(makeAndModel));
}

TDestinationName TDestinationName::Tls(std::string address) {
    return Named(TKind::Tls, std::move(address));
}

TDestinationName TDestinationName::Device(std::string name) {
    return Named(TKind::Device, std::move(name));
}

std::string TDestinationName::PortName() const {
    for (const TPrefixedKind& prefixed : PrefixedKinds) {
        if (prefixed.Kind == Kind)
            return prefixed.Prefix + Name;
    }
    return Name;
}

TDestinationName ParseDestination(const std::string& text) {
    for (const TPrefixedKind& prefixed : PrefixedKinds) {
        const std::string prefix = UpperCaseAscii(prefixed.Prefix);
        if (StartsWithAnyCase(text, prefix))
            return Named(prefixed.Kind, text.substr(prefix.size()));
    }
    if (StartsWithAnyCase(text, "SPOOLER:"))
        return TDestinationName::Spooler(text.substr(8));
    const std::string upper = UpperCaseAscii(text);
    if (upper == "LPT1" || upper == "LPT2")
        return TDestinationName::Lpt(upper == "LPT1" ? 0 : 1);
    if (!StartsWithAnyCase(text, "FILE:"))
        return TDestinationName::Device(text);
    TDestinationName path = TDestinationName::Device(text.substr(5));
    path.AsFile = true;
    const bool relative = !path.Name.empty() && path.Name[0] != '/';
    if (relative &&
        (DevicePath(path.Name) != path.Name || IsNetworkPortName(path.Name) ||
         IsLpdPortName(path.Name) || IsUsbPortName(path.Name) || IsTlsPortName(path.Name)))
        path.Name = "./" + path.Name;
    return path;
}

void CheckDestination(const TDestinationName& destination) {
    if (destination.Kind == TDestinationName::TKind::Network ||
        destination.Kind == TDestinationName::TKind::Tls)
        CheckPortName(destination.Name, ParseIPName);
    else if (destination.Kind == TDestinationName::TKind::Lpd)
        CheckPortName(destination.Name, ParseLpdName);
    else if (destination.Kind == TDestinationName::TKind::Usb)
        CheckPortName(destination.Name, ParseUsbName);
    else if (destination.Kind == TDestinationName::TKind::Device)
        CheckNotARegularFile(destination);
}

std::string RegularFileDestinationText(const std::string& name) {
    return "DESTINATION '" + name +
           "' is an existing file, not a printer (to write into it, give it as 'file:" + name +
           "')";
}
