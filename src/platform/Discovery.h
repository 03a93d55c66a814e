#pragma once

#include "Waits.h"

#include <cstdint>
#include <string>
#include <vector>

// One service that a browse for its type found on the local network and resolved, as the
// system's DNS-SD client gives it: bytes from the network, not yet checked.
struct TDiscoveredService {
    std::string Type;     // "_pdl-datastream._tcp", "_printer._tcp", "_ipp._tcp", ...
    std::string Name;     // the instance name: "Office Laser"
    std::string Domain;   // "local"
    std::string HostName; // "printer-a.local"
    // Numeric: "192.0.2.10", "2001:db8::10", a link-local IPv6 one with its interface
    // ("fe80::1%eth0").
    std::string Address;
    bool Ipv6 = false;
    uint16_t Port = 0;
    std::vector<std::string> Txt; // the TXT record's strings as announced: "ty=HP LaserJet"
};

struct TDiscoveryOutcome {
    enum class TState {
        Complete,  // every browse reported all it found, and every service found was resolved
        TimedOut,  // the bound came first: what was resolved by then
        Abandoned, // the wait hook gave the wait up
        NoDaemon,  // the system's DNS-SD daemon is not running (or not reachable)
        Failed,    // the client failed otherwise; Problem says how
        Unsupported,
    };
    TState State = TState::Complete;
    std::string Problem; // for NoDaemon, Failed and Unsupported: the text to show
    std::vector<TDiscoveredService> Services;
};

// Browses for services of these types (on every interface, in the local domain) and resolves
// each one found, until all is reported or the bound passes; the wait runs the wait hook
// between slices. Linux asks avahi-daemon through libavahi-client (on the system D-Bus that
// DBUS_SYSTEM_BUS_ADDRESS names, if set); Windows has no such client here (Unsupported).
TDiscoveryOutcome DiscoverServices(const std::vector<std::string>& types, TWaitBound bound);
