#include "LpdName.h"

#include "Port.h"

namespace {

// The protocol's commands are lines of words: a queue name is one printable word.
void RequireQueue(const std::string& queue) {
    if (queue.empty())
        throw EPortError("The LPD queue is missing (lpd://host[:port]/queue)");
    for (const char c : queue) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 0x7f)
            throw EPortError("The LPD queue '" + queue +
                             "' holds a space or a control character, which LPD cannot carry");
    }
}

bool PortGiven(const std::string& server) {
    if (!server.empty() && server[0] == '[')
        return server.find("]:") != std::string::npos;
    return server.find(':') != std::string::npos;
}

} // namespace

std::string TLpdName::ServerAddress() const {
    const std::string port = std::to_string(Server.PortNumber);
    if (Server.Kind == THostKind::Ipv6)
        return "[" + Server.Host + "]:" + port;
    return Server.Host + ":" + port;
}

TLpdName ParseLpdName(const std::string& name) {
    const auto slash = name.find('/');
    TLpdName result;
    const std::string server = name.substr(0, slash);
    if (slash == std::string::npos)
        RequireQueue({});
    result.Queue = name.substr(slash + 1);
    RequireQueue(result.Queue);
    result.Server = ParseIPName(server);
    // A bare IPv6 address cannot tell its port from its last group: it takes brackets.
    if (result.Server.Kind == THostKind::Ipv6 && server[0] != '[')
        throw EPortError("The LPD server's IPv6 address '" + server + "' needs brackets: lpd://[" +
                         server + "]/queue");
    if (!PortGiven(server))
        result.Server.PortNumber = LpdDefaultPort;
    return result;
}
