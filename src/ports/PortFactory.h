#pragma once

#include "Port.h"

#include <memory>
#include <string>

// True when the name begins with "IP:" in any letter case.
bool IsNetworkPortName(const std::string& name);

// A new, unopened port for the name: a network port for "IP:address[:port]", a parallel port
// for any other name. Starts the socket library at the first network name.
std::unique_ptr<IPort> CreatePort(const std::string& name);
