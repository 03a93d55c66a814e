#pragma once

#include "platform/Ieee1284Id.h"

#include <string>
#include <vector>

// A USB printer named by what it says of itself, so that a job reaches the same printer
// whatever number the system gave its device at this boot: "MAKE/MODEL[?serial=SERIAL]", the
// make and model of its IEEE 1284 device ID, percent-encoded where they hold a '/', a '?', a
// '%' or a space ("HP/LaserJet%204000"). They match in any letter case.
struct TUsbName {
    std::string Make;
    std::string Model;
    std::string Serial; // empty: any
};

// Raises EPortError for a missing make or model, an option other than serial, or a bad escape.
TUsbName ParseUsbName(const std::string& text);

// The form that names the printer whose ID this is: "usb:MAKE/MODEL?serial=S" (without the
// serial when it gives none).
std::string UsbForm(const TDeviceId& id);

// The device node of the one printer plugged in now that the name fits. Raises EPortError that
// says what stands in the way: USB printers cannot be found on this system; none fits (it is
// not plugged in, or off; the message lists those that are); several fit and no serial tells
// them apart; this user may not open its node (and which group to join).
std::string ResolveUsbPrinter(const std::string& text);

// The printers plugged in now, as usb: forms, for a listing.
std::vector<std::string> ListUsbPrinterForms();
