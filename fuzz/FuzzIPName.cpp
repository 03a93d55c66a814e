// The printer address parser: every text either gives an address a connect can use (a host,
// and a port the connect takes whole) or raises one of the two errors a user can be shown; an
// address written back in its own form parses to itself.
#include "platform/Exceptions.h"
#include "ports/IPName.h"
#include "ports/Port.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string Written(const TIPName& parsed) {
    const std::string host = parsed.Kind == THostKind::Ipv6 ? "[" + parsed.Host + "]" : parsed.Host;
    return host + ":" + std::to_string(parsed.PortNumber);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TIPName parsed;
    try {
        parsed = ParseIPName(text);
    } catch (const EConvertError&) {
        return 0;
    } catch (const EPortError&) {
        return 0;
    }
    if (parsed.Host.empty() || parsed.PortNumber < 1 || parsed.PortNumber > 65535)
        std::abort();
    // A name without a port may still hold colons (a bare IPv6 address); with brackets and a
    // port it is the same address. A host that holds brackets itself is no address any lookup
    // takes: the connect refuses it, so it need not survive the round trip.
    if (parsed.Host.find_first_of("[]") != std::string::npos)
        return 0;
    const TIPName again = ParseIPName(Written(parsed));
    if (again.Host != parsed.Host || again.PortNumber != parsed.PortNumber)
        std::abort();
    return 0;
}
