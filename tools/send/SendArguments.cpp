#include "SendArguments.h"

#include "platform/Devices.h"
#include "platform/StrToInt.h"
#include "platform/Text.h"
#include "ports/IPName.h"
#include "ports/Port.h"
#include "ports/PortFactory.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

bool StartsWithAnyCase(const std::string& text, const std::string& upperPrefix) {
    return UpperCaseAscii(text.substr(0, upperPrefix.size())) == upperPrefix;
}

// Walks the arguments once, option by option; what is not an option is an operand.
class TArgumentWalk {
public:
    explicit TArgumentWalk(const std::vector<std::string>& arguments) : FArguments(arguments) {}

    TSendRequest Walk(std::vector<std::string>& operands) {
        for (FNext = 0; FNext < FArguments.size();) {
            const std::string& argument = FArguments[FNext++];
            if (FOptionsEnded || argument.size() < 2 || argument[0] != '-')
                operands.push_back(argument);
            else if (argument == "--")
                FOptionsEnded = true;
            else if (argument[1] == '-')
                LongOption(argument.substr(2));
            else
                ShortOptions(argument.substr(1));
        }
        return FRequest;
    }

    bool HelpAsked() const { return FHelp; }
    bool VersionAsked() const { return FVersion; }
    bool ListAsked() const { return FList; }
    bool StatusAsked() const { return FStatus; }

private:
    void LongOption(const std::string& text) {
        const auto equals = text.find('=');
        const std::string name = text.substr(0, equals);
        const bool hasValue = equals != std::string::npos;
        if (name == "macro") {
            SetMacro(hasValue ? text.substr(equals + 1) : Value("--macro", "a macro number"));
            return;
        }
        if (name == "confirm-timeout") {
            SetConfirmBound(hasValue ? text.substr(equals + 1)
                                     : Value("--confirm-timeout", "a number of seconds"));
            return;
        }
        if (hasValue)
            throw EUsageError("option '--" + name + "' takes no value");
        if (name == "help")
            FHelp = true;
        else if (name == "version")
            FVersion = true;
        else if (name == "list-printers")
            FList = true;
        else if (name == "quiet")
            FRequest.Quiet = true;
        else if (name == "status")
            FStatus = true;
        else if (name == "check")
            FRequest.Check = true;
        else if (name == "force")
            FRequest.Force = true;
        else if (name == "confirm")
            FRequest.Confirm = true;
        else
            throw EUsageError("unknown option '--" + name + "'");
    }

    void ShortOptions(const std::string& letters) {
        for (size_t i = 0; i < letters.size(); ++i) {
            switch (letters[i]) {
            case 'h':
                FHelp = true;
                break;
            case 'V':
                FVersion = true;
                break;
            case 'l':
                FList = true;
                break;
            case 'q':
                FRequest.Quiet = true;
                break;
            case 'm':
                // The rest of the argument is the value, or else the next argument.
                SetMacro(i + 1 < letters.size() ? letters.substr(i + 1)
                                                : Value("-m", "a macro number"));
                return;
            default:
                throw EUsageError("unknown option '-" + letters.substr(i, 1) + "'");
            }
        }
    }

    std::string Value(const std::string& option, const std::string& what) {
        if (FNext >= FArguments.size())
            throw EUsageError("option '" + option + "' needs " + what);
        return FArguments[FNext++];
    }

    // Whole seconds, 1 to a day: a wait the user cannot end by a bound is not a bound.
    void SetConfirmBound(const std::string& text) {
        constexpr int day = 24 * 60 * 60;
        int seconds = 0;
        try {
            seconds = StrToInt(text);
        } catch (const EConvertError&) {
            seconds = 0;
        }
        if (seconds < 1 || seconds > day)
            throw EUsageError("--confirm-timeout takes 1 to " + std::to_string(day) +
                              " seconds, not '" + text + "'");
        FRequest.ConfirmBound = std::chrono::seconds(seconds);
    }

    void SetMacro(const std::string& text) {
        try {
            StrToInt(text);
        } catch (const EConvertError& error) {
            throw EUsageError(error.Message());
        }
        FRequest.Macro = true;
        FRequest.MacroText = text;
    }

    const std::vector<std::string>& FArguments;
    size_t FNext = 0;
    bool FOptionsEnded = false;
    bool FHelp = false, FVersion = false, FList = false, FStatus = false;
    TSendRequest FRequest;
};

// The address is checked before any job starts, so that a wrong one is a usage error.
void CheckNetworkAddress(const std::string& name) {
    try {
        ParseIPName(name);
    } catch (const EConvertError& error) {
        throw EUsageError(error.Message());
    } catch (const EPortError& error) {
        throw EUsageError(error.Message());
    }
}

// Opening a regular file as the device empties it: "kestrolyn-send c.prn b.prn", with the
// DESTINATION forgotten, would overwrite c.prn with b.prn. Only a name that leads to itself
// counts; one the environment maps (KESTROLYN_DEVICE_<NAME>) was chosen on purpose.
void CheckNotARegularFile(const TSendTarget& target) {
    if (target.AsFile || DevicePath(target.Name) != target.Name)
        return;
    std::error_code error;
    if (std::filesystem::is_regular_file(target.Name, error))
        throw EUsageError("DESTINATION '" + target.Name +
                          "' is an existing file, not a printer (to write into it, give it as "
                          "'file:" +
                          target.Name + "')");
}

} // namespace

TSendTarget ParseSendTarget(const std::string& destination) {
    TSendTarget target;
    const std::string upper = UpperCaseAscii(destination);
    if (StartsWithAnyCase(destination, "IP:")) {
        target.Kind = TSendTarget::TKind::Network;
        target.Name = destination.substr(3);
    } else if (StartsWithAnyCase(destination, "SPOOLER:")) {
        target.Kind = TSendTarget::TKind::Spooler;
        target.Name = destination.substr(8);
    } else if (StartsWithAnyCase(destination, "FILE:")) {
        target.AsFile = true;
        target.Name = destination.substr(5);
        const bool relative = !target.Name.empty() && target.Name[0] != '/';
        if (relative && (DevicePath(target.Name) != target.Name || IsNetworkPortName(target.Name)))
            target.Name = "./" + target.Name;
    } else if (upper == "LPT1" || upper == "LPT2") {
        target.Kind = TSendTarget::TKind::Lpt;
        target.Name = upper;
        target.LptIndex = upper == "LPT1" ? 0 : 1;
    } else {
        target.Name = destination;
    }
    return target;
}

TSendRequest ParseSendArguments(const std::vector<std::string>& arguments) {
    TArgumentWalk walk(arguments);
    std::vector<std::string> operands;
    TSendRequest request = walk.Walk(operands);
    if (walk.HelpAsked()) {
        request.Action = TSendRequest::TAction::Help;
        return request;
    }
    if (walk.VersionAsked()) {
        request.Action = TSendRequest::TAction::Version;
        return request;
    }
    if (walk.ListAsked()) {
        if (!operands.empty() || request.Macro)
            throw EUsageError("--list-printers takes no other arguments");
        request.Action = TSendRequest::TAction::ListPrinters;
        return request;
    }
    if (operands.empty())
        throw EUsageError("missing DESTINATION");
    request.Destination = operands.front();
    if (request.Destination.empty())
        throw EUsageError("empty DESTINATION");
    request.Target = ParseSendTarget(request.Destination);
    if (request.Target.Kind == TSendTarget::TKind::Network)
        CheckNetworkAddress(request.Target.Name);
    else if (request.Target.Kind == TSendTarget::TKind::Device)
        CheckNotARegularFile(request.Target);
    if (walk.StatusAsked()) {
        if (operands.size() > 1 || request.Macro)
            throw EUsageError("--status takes only a DESTINATION");
        request.Action = TSendRequest::TAction::Status;
        return request;
    }
    request.Files.assign(operands.begin() + 1, operands.end());
    if (request.Macro && !request.Files.empty())
        throw EUsageError("--macro sends no FILE: '" + request.Files.front() + "' is one too many");
    if (!request.Macro && request.Files.empty())
        throw EUsageError("missing FILE after '" + request.Destination + "'");
    // Standard input has one end: a second "-" would get nothing.
    if (std::count(request.Files.begin(), request.Files.end(), "-") > 1)
        throw EUsageError("'-' (standard input) can be a FILE only once");
    return request;
}
