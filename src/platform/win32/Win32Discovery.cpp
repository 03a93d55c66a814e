#include "../Discovery.h"

// Windows has DNS-SD of its own (DnsServiceBrowse), which this program does not use yet.
TDiscoveryOutcome DiscoverServices(const std::vector<std::string>&, TWaitBound) {
    TDiscoveryOutcome outcome;
    outcome.State = TDiscoveryOutcome::TState::Unsupported;
    outcome.Problem = "Discovery of network printers is not available on Windows";
    return outcome;
}
