#pragma once

// The system's socket address forms, which have the same names and fields in POSIX and in
// Windows Sockets. Include this after the system's socket headers (netdb.h, netinet/in.h and
// sys/socket.h; or winsock2.h and ws2tcpip.h).

#include "Sockets.h"

#include <cstring>
#include <string>
#include <vector>

// The system's form of an endpoint; its length, 0 for a family it does not know.
inline int ToSockaddr(const TSockAddrIn& address, sockaddr_storage& out) {
    out = {};
    if (address.Family == AF_INET_FAMILY) {
        auto& sin = reinterpret_cast<sockaddr_in&>(out);
        sin.sin_family = AF_INET;
        sin.sin_port = address.Port;
        sin.sin_addr.s_addr = address.Address;
        return sizeof sin;
    }
    if (address.Family == AF_INET6_FAMILY) {
        auto& sin6 = reinterpret_cast<sockaddr_in6&>(out);
        sin6.sin6_family = AF_INET6;
        sin6.sin6_port = address.Port;
        std::memcpy(&sin6.sin6_addr, address.Address6, sizeof sin6.sin6_addr);
        sin6.sin6_scope_id = address.ScopeId;
        return sizeof sin6;
    }
    return 0;
}

// An IPv4 or IPv6 endpoint of the system's as this program's.
inline TSockAddrIn FromSockaddr(const sockaddr* address) {
    TSockAddrIn result;
    if (address->sa_family == AF_INET6) {
        const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(address);
        result.Family = AF_INET6_FAMILY;
        std::memcpy(result.Address6, &sin6->sin6_addr, sizeof result.Address6);
        result.ScopeId = sin6->sin6_scope_id;
    } else {
        result.Family = AF_INET_FAMILY;
        result.Address = reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
    }
    return result;
}

// Asks resolve (getaddrinfo, or a stand-in of its shape) for the stream addresses of node, only
// a numeric one with numericHost, in the resolver's order. 0, or the resolver's own code; on a
// failure nothing runs after the resolver, so errno is still its.
template <class TResolveCall>
int ResolveStreamAddresses(TResolveCall resolve, const std::string& node, bool numericHost,
                           std::vector<TSockAddrIn>& addresses) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = numericHost ? AI_NUMERICHOST : 0;
    addrinfo* found = nullptr;
    const int rc = resolve(node.c_str(), nullptr, &hints, &found);
    if (rc != 0)
        return rc;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET || entry->ai_family == AF_INET6)
            addresses.push_back(FromSockaddr(entry->ai_addr));
    }
    ::freeaddrinfo(found);
    return 0;
}
