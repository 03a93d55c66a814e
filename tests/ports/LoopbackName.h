#pragma once

#include <cstdint>
#include <string>

// The network port's name of a printer on 127.0.0.1.
inline std::string Loopback(uint16_t port) {
    return "127.0.0.1:" + std::to_string(port);
}
