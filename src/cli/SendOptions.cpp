#include "SendOptions.h"

#include <array>

namespace {

using TId = TSendOptionId;
using TValue = TSendOptionValue;

constexpr std::array<TSendOption, 19> OptionTable = {{
    {TId::Macro, "macro", 'm', TValue::Number, "N", "a macro number",
     "invoke macro N instead of sending files; N is a signed 32-bit\n"
     "number, decimal or hexadecimal ($1F, 0x1F)"},
    {TId::ListPrinters, "list-printers", 'l', TValue::None, "", "",
     "print the spooler's printers and the USB printers (usb:), one a line"},
    {TId::Discover, "discover", 0, TValue::None, "", "",
     "list the printers announced on the local network (DNS-SD, through\n"
     "avahi-daemon) as DESTINATIONs, with their make and model; sends\n"
     "nothing"},
    {TId::DiscoverTimeout, "discover-timeout", 0, TValue::Number, "S", "a number of seconds",
     "with --discover: look at most S seconds (default 3)"},
    {TId::Status, "status", 0, TValue::None, "", "",
     "print what the printer (or the spooler) says of its state"},
    {TId::Check, "check", 0, TValue::None, "", "",
     "ask the printer's state first; send nothing to one that needs\n"
     "attention (paper out, jammed, door open, off-line) or that does\n"
     "not declare the file's language"},
    {TId::Language, "language", 0, TValue::Language, "L", "auto, pjl, zpl or escpos",
     "ask --status and --check in L: pjl, zpl (~HS), escpos (DLE EOT);\n"
     "auto (default): by the first FILE's language, else PJL"},
    {TId::Force, "force", 0, TValue::None, "", "", "with --check: send even so"},
    {TId::Confirm, "confirm", 0, TValue::None, "", "",
     "wait for the printer (or the spooler) to confirm the job's end"},
    {TId::ConfirmTimeout, "confirm-timeout", 0, TValue::Number, "S", "a number of seconds",
     "wait at most S seconds for that (default 120)"},
    {TId::Quiet, "quiet", 'q', TValue::None, "", "",
     "show no progress (progress shows only when standard error is a\n"
     "terminal)"},
    {TId::Help, "help", 'h', TValue::None, "", "", "show this help and exit"},
    {TId::Version, "version", 'V', TValue::None, "", "", "show the version and exit"},
    {TId::EndOfOptions, "", 0, TValue::None, "", "",
     "every argument after it is DESTINATION or FILE; two or more\n"
     "arguments before it are all destinations"},
    {TId::To, "to", 0, TValue::Destinations, "DEST[,DEST]...", "a value",
     "send to these destinations; every other argument is a FILE"},
    {TId::ToFile, "to-file", 0, TValue::ListFile, "LIST", "a value",
     "send to the destinations in LIST, one a line ('-': standard input)"},
    {TId::Parallel, "parallel", 0, TValue::Number, "N", "a value",
     "serve at most N printers at once (default 8)"},
    {TId::Json, "json", 0, TValue::None, "", "",
     "report each job of several printers as a JSON line"},
    {TId::Journal, "journal", 0, TValue::File, "FILE", "a value",
     "append one JSON line per job to FILE, with the SHA-256 of its bytes"},
}};

// The option as the help's first column shows it: "-m, --macro=N".
std::string HelpLabel(const TSendOption& option) {
    std::string label;
    if (option.Short != 0)
        label = std::string("-") + option.Short + ", ";
    label += std::string("--") + option.Long;
    if (option.TakesValue())
        label += std::string("=") + option.ValueName;
    return label;
}

} // namespace

std::span<const TSendOption> SendOptions() {
    return OptionTable;
}

std::string SendOptionsHelp() {
    // The text starts in this column; a label too long for it pushes its first line along.
    constexpr size_t textColumn = 23;
    const std::string indent(textColumn, ' ');
    std::string help;
    for (const TSendOption& option : OptionTable) {
        std::string line = "  " + HelpLabel(option);
        line.append(line.size() + 2 <= textColumn ? textColumn - line.size() : 2, ' ');
        for (const char* text = option.Help; *text != '\0'; ++text) {
            line += *text;
            if (*text == '\n')
                line += indent;
        }
        help += line + "\n";
    }
    return help;
}
