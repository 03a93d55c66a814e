#pragma once

#include <span>
#include <string>

// Every option of kestrolyn-send, defined once: the parser takes its options from this table,
// --help makes its Options section of it, and the tests check the manual page's OPTIONS and the
// bash completion against it. A new option is a row here, a case in the parser's Apply and an
// entry in each of those two files.
enum class TSendOptionId {
    Macro,
    ListPrinters,
    Discover,
    DiscoverTimeout,
    Status,
    Check,
    Language,
    Force,
    Confirm,
    ConfirmTimeout,
    Quiet,
    Help,
    Version,
    EndOfOptions,
    To,
    ToFile,
    Parallel,
    Json,
    Journal,
};

// What an option's value is, as the completion offers it.
enum class TSendOptionValue {
    None,         // it takes none
    Number,       // nothing to offer
    File,         // a file name
    Destinations, // DESTINATIONs; every operand is then a FILE
    ListFile,     // a file of DESTINATIONs; every operand is then a FILE
    Language,     // auto, pjl, zpl or escpos
};

struct TSendOption {
    TSendOptionId Id;
    // The name after "--"; empty for "--" itself, which ends the options and is never looked up.
    const char* Long;
    char Short; // the letter after "-"; 0 when it has none
    TSendOptionValue Value;
    // In --help, after '=': "--macro=N"; empty when it takes none.
    const char* ValueName;
    // The end of the usage error when the value is missing: "option '--macro' needs <this>".
    const char* ValueNeeded;
    // The help's text, its lines separated by '\n'.
    const char* Help;

    bool TakesValue() const { return Value != TSendOptionValue::None; }
};

// The table, in the order --help lists it.
std::span<const TSendOption> SendOptions();

// The Options section of --help, a line or more per option: "  -m, --macro=N  invoke...".
std::string SendOptionsHelp();
