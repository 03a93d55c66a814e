#pragma once

#include <string>

// What a printer says of itself in its IEEE 1284 device ID ("MFG:HP;MDL:LaserJet 4000;SN:X;"):
// the fields of its make, model and serial number, each under its long or short key, with the
// spaces around them removed; empty when the ID has no such field.
struct TDeviceId {
    std::string Make;
    std::string Model;
    std::string Serial;
};

TDeviceId ParseDeviceId(const std::string& text);
