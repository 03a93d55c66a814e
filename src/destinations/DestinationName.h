#pragma once

#include "platform/Exceptions.h"

#include <string>

// Device names of the parallel ports, in the order of the window's choices.
extern const char* const LptPortNames[2];

// Where a job goes, as a plain value that every front end fills: the window from its pages, the
// command line and the fleet from what the user typed (ParseDestination).
struct TDestinationName {
    enum class TKind { Network, Lpt, Device, Spooler, Lpd, Usb, Tls };
    TKind Kind = TKind::Device;
    // Network: the address after "IP:"; Lpt: "LPT1" or "LPT2"; Device: the name or path;
    // Spooler: the printer's name (empty: the user's default printer, once it is chosen); Lpd:
    // "host[:port]/queue" after "lpd://"; Usb: "MAKE/MODEL[?serial=S]" after "usb:"; Tls:
    // "host[:port]" after "tls:".
    std::string Name;
    int LptIndex = -1;   // 0 or 1 for LPT1 and LPT2
    bool AsFile = false; // a Device written as "file:PATH": a path, whatever kind of file

    static TDestinationName Network(std::string address);
    static TDestinationName Spooler(std::string printer);
    // index 0 or 1; the window never gives another.
    static TDestinationName Lpt(int index);
    static TDestinationName Device(std::string name);
    static TDestinationName Lpd(std::string serverAndQueue);
    static TDestinationName Usb(std::string makeAndModel);
    static TDestinationName Tls(std::string address);

    // The name the port factory opens: "IP:address", "lpd://host[:port]/queue",
    // "usb:MAKE/MODEL[?serial=S]", "tls:host[:port]", LPT1 or LPT2, or the device as given. A
    // spooler printer has no port: its name.
    std::string PortName() const;
};

// A destination as typed that cannot be sent to; the message says why.
class EDestinationError : public Exception {
public:
    using Exception::Exception;
};

// "IP:host[:port]" (any letter case of "IP:"), "spooler:NAME", "file:PATH",
// "lpd://host[:port]/queue", "usb:MAKE/MODEL[?serial=S]" and "tls:host[:port]" (any letter case
// of the prefixes),
// LPT1 or LPT2 in any letter case, or else a device name or path as it is. A file: path that
// another form would take for a name (LPT1, IP:x) is made to read as a path. Raises nothing: what
// the form holds is checked by CheckDestination.
TDestinationName ParseDestination(const std::string& text);

// Before any job: raises EDestinationError for a network or TLS printer's address, an LPD queue
// (see TLpdName) or a USB printer's name (see TUsbName) the port cannot take, and for a device that
// is an existing regular file not written as "file:PATH" (opening it would empty it: "c.prn b.prn"
// with the destination forgotten would overwrite c.prn). Whether a USB printer is plugged in is
// the job's to find out: it may be by then.
void CheckDestination(const TDestinationName& destination);

// The refusal of an existing regular file given as the destination.
std::string RegularFileDestinationText(const std::string& name);
