#pragma once

#include "IPName.h"

#include <cstdint>
#include <string>

// The port of an LPD server when its name gives none.
constexpr int32_t LpdDefaultPort = 515;

// Where an LPD queue is: "host[:port]/queue", the host as a network port name takes it (see
// TIPName: a name, a dotted IPv4 address or a bracketed IPv6 address), the port 515 unless
// given.
struct TLpdName {
    TIPName Server;
    std::string Queue;
    // The server as a network port connects to it: "host:port", "[ipv6]:port".
    std::string ServerAddress() const;
};

// Raises EPortError when the queue is missing or holds a byte the protocol cannot carry (a
// space, a control character: its commands end at a line's end and split at spaces), and the
// conversion error for a bad port, as ParseIPName does.
TLpdName ParseLpdName(const std::string& name);
