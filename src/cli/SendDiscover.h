#pragma once

#include "destinations/DiscoveredPrinter.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// The lines --discover prints for these printers: sorted, each printer once, in columns: the
// destination form (an IPP URL says that it is none yet), the make and model, the service's
// name and its host.
std::vector<std::string> DiscoveryLines(std::vector<TDiscoveredPrinter> printers);

// --discover: asks the system's DNS-SD daemon for the printers announced on the local network,
// at most bound long, and prints them on out; nothing is sent to any of them. The exit status:
// 0 with the list (empty when none answered), 4 when avahi-daemon is not running or fails
// (said on errors), 5 when the wait hook gave the wait up, 1 where the system has no discovery.
int DiscoverPrinters(std::chrono::milliseconds bound, std::FILE* out, std::FILE* errors);
