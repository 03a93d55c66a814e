#include "IPName.h"

#include "Port.h"
#include "platform/Sockets.h"
#include "platform/StrToInt.h"

namespace {

// The port text as a TCP port. connect takes 16 bits: a larger number would reach another port.
int32_t PortNumber(const std::string& text) {
    const int32_t number = StrToInt(text);
    if (number < 1 || number > 65535)
        throw EConvertError("'" + text + "' is not a valid port number (1 to 65535)");
    return number;
}

// Empty text would become the broadcast address, which no printer is.
void RequireHost(const std::string& host) {
    if (host.empty())
        throw EPortError("The network printer's address is missing");
}

// What the IPv4 converter takes: dotted addresses, and also a bare number ("0", "2001").
bool Ipv4Address(const std::string& text) {
    return InetAddr(text.c_str()) != INADDR_NONE_VALUE || text == "255.255.255.255";
}

} // namespace

TIPName ParseIPName(const std::string& name) {
    TIPName result;
    const auto closing = name.find(']');
    const bool bracketed = !name.empty() && name[0] == '[' && closing != std::string::npos &&
                           (closing + 1 == name.size() || name[closing + 1] == ':');
    if (bracketed) {
        result.Host = name.substr(1, closing - 1);
        result.Kind = THostKind::Ipv6;
        RequireHost(result.Host);
        if (closing + 1 < name.size())
            result.PortNumber = PortNumber(name.substr(closing + 2));
        return result;
    }
    const auto colon = name.find(':');
    result.Host = name.substr(0, colon);
    const bool ipv4 = result.Host.empty() || Ipv4Address(result.Host);
    result.Kind = ipv4 ? THostKind::Ipv4 : THostKind::Name;
    if (colon == std::string::npos) {
        RequireHost(result.Host);
        return result;
    }
    // "2001:db8::1" begins with a number the IPv4 converter takes; "192.0.2.10:80:1" is an
    // IPv4 address with a malformed port.
    const bool dotted = ipv4 && result.Host.find('.') != std::string::npos;
    const bool moreColons = name.find(':', colon + 1) != std::string::npos;
    if (moreColons && !dotted) {
        result.Host = name;
        result.Kind = THostKind::Ipv6;
        return result;
    }
    RequireHost(result.Host);
    // Only the first colon splits; for a dotted IPv4 address a later one belongs to the port
    // text and makes its conversion fail.
    result.PortNumber = PortNumber(name.substr(colon + 1));
    return result;
}
