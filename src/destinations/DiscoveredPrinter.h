#pragma once

#include "platform/Discovery.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The DNS-SD service types of printers: raw port, LPD, IPP and IPP over TLS.
std::vector<std::string> PrinterServiceTypes();

// A printer found on the network, as the program shows it: every text from the network made
// safe to show (EscapedText).
struct TDiscoveredPrinter {
    std::string Protocol; // "raw", "lpd", "ipp", "ipps"
    // The destination that reaches it ("IP:192.0.2.10:9100", "lpd://192.0.2.10:515/raw"),
    // or for IPP its URL; Usable says whether this program takes it as a DESTINATION.
    std::string Form;
    bool Usable = false;
    std::string Note;         // why the form is not usable; empty when it is
    std::string MakeAndModel; // what it announces; empty when nothing
    std::string Name;         // the service's instance name
    std::string HostName;
};

// The value of key in a TXT record's strings ("key=value"; DNS-SD keys ignore letter case):
// the first such string; nothing when none has it. A key without '=' has an empty value.
std::optional<std::string> TxtValue(const std::vector<std::string>& txt, std::string_view key);

// The make and model a printer announces: "ty", else "usb_MFG" and "usb_MDL", else "product"
// without its parentheses; empty when none of them is there.
std::string AnnouncedMakeAndModel(const std::vector<std::string>& txt);

// The printer behind a resolved service; nothing for a type that is no printer's.
std::optional<TDiscoveredPrinter> DiscoveredPrinter(const TDiscoveredService& service);
