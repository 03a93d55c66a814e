#pragma once

#include "destinations/DestinationName.h"
#include "platform/Exceptions.h"

#include <chrono>
#include <string>
#include <vector>

// A command line that kestrolyn-send cannot follow; the message says why.
class EUsageError : public Exception {
public:
    using Exception::Exception;
};

// Ctrl-C or SIGTERM while the command line was read (a --to-file list whose writer stalls).
class EArgumentsCanceled : public Exception {
public:
    using Exception::Exception;
};

// What one command line asks for.
struct TSendRequest {
    enum class TAction { Send, ListPrinters, Discover, Status, Help, Version };
    TAction Action = TAction::Send;
    TDestinationName Target;
    std::string Destination;        // the operand as given
    std::vector<std::string> Files; // in the order given; empty for a macro
    // No DESTINATION was given, only FILEs: the user's default printer as "spooler:", if there
    // is one; else the first FILE is refused as a DESTINATION, as it always was.
    bool DefaultDestination = false;
    bool Macro = false;
    std::string MacroText; // as given; it converts to a signed 32-bit number
    bool Quiet = false;
    // Before the job, ask the printer's state; one that needs attention is not sent to...
    bool Check = false;
    // ...unless forced.
    bool Force = false;
    // The language --status and --check ask the printer's state in; Auto: the first FILE's.
    enum class TStatusLanguage { Auto, Pjl, Zpl, EscPos };
    TStatusLanguage Language = TStatusLanguage::Auto;
    // After the job, wait for the printer (or the scheduler) to confirm its end, at most this long.
    bool Confirm = false;
    std::chrono::seconds ConfirmBound{120};
    // Every DESTINATION in the order given; the first is also Destination and Target.
    std::vector<std::string> Destinations;
    std::vector<TDestinationName> Targets;
    size_t Parallel = 8; // printers served at once
    bool Json = false;   // results as JSON lines on standard output
    std::string Journal; // the job journal's file; empty: none
    // Sent as a fleet: several destinations, or results asked for in a fleet's forms.
    bool Fleet() const { return Destinations.size() > 1 || Json || !Journal.empty(); }
    // How long --discover looks for printers on the network.
    std::chrono::milliseconds DiscoverBound{3000};
    // How long --status and --check wait for the printer's PJL answer.
    std::chrono::milliseconds AnswerBound{5000};
};

// The destinations of a --to-file text: one a line; surrounding blanks, blank lines and lines
// starting with # are skipped.
std::vector<std::string> DestinationLines(const std::string& text);

// Options may come anywhere before "--"; short ones may be bundled (-qm 5). The destinations are
// those of --to and --to-file, and then every operand is a FILE; without them, two or more
// operands before "--" are all destinations and the operands after it the FILEs, unless one of
// them names an existing file that is not a device (the command line of one DESTINATION whose
// later FILEs follow "--", as it always was); otherwise the first operand is the DESTINATION.
// Operands that are all existing regular files, the first no name of a device, are FILEs for the
// user's default printer ("spooler:"). --help and
// --version win over everything else that was given. --status takes the DESTINATION alone. Raises
// EUsageError, also for a network address the port cannot take and for a DESTINATION that is an
// existing regular file not written as "file:PATH" (a forgotten DESTINATION makes the first FILE
// one).
TSendRequest ParseSendArguments(const std::vector<std::string>& arguments);
