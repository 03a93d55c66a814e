#pragma once

#include <cstdint>
#include <string>

// Where a network port name points. The forms:
// - "address" and "address:port" with a dotted IPv4 address or a host name: the first colon
//   splits, and the whole text after it must convert to an integer;
// - "[ipv6]" and "[ipv6]:port";
// - a bare IPv6 address: more than one colon, no brackets, and no dotted IPv4 address before
//   the first colon; all of it is the address.
// Text that the IPv4 converter takes (dotted, or a bare number) counts as an IPv4 address.
// The port is 9100 when the name gives none, else 1 to 65535.
// A dotted IPv4 address (or nothing) is connected to as given; an IPv6 address is converted,
// never looked up; anything else is a host name.
enum class THostKind { Ipv4, Ipv6, Name };

struct TIPName {
    std::string Host; // as messages show it: without the port and the brackets
    int32_t PortNumber = 9100;
    THostKind Kind = THostKind::Ipv4;
};

// Raises the conversion error when the port text is no integer or no port number, and
// EPortError when the address is missing.
TIPName ParseIPName(const std::string& name);
