#include "SendArguments.h"

#include "Interrupts.h"
#include "SendOptions.h"
#include "Terminal.h"
#include "platform/Devices.h"
#include "platform/ErrorCodes.h"
#include "platform/StrToInt.h"
#include "platform/UntypedFile.h"
#include "platform/Waits.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

// Walks the arguments once, option by option; what is not an option is an operand.
class TArgumentWalk {
public:
    explicit TArgumentWalk(const std::vector<std::string>& arguments) : FArguments(arguments) {}

    TSendRequest Walk(std::vector<std::string>& operands) {
        for (FNext = 0; FNext < FArguments.size();) {
            const std::string& argument = FArguments[FNext++];
            if (FOptionsEnded || argument.size() < 2 || argument[0] != '-')
                operands.push_back(argument);
            else if (argument == "--") {
                FOptionsEnded = true;
                FOperandsBeforeEnd = operands.size();
            } else if (argument[1] == '-')
                LongOption(argument.substr(2));
            else
                ShortOptions(argument.substr(1));
        }
        return FRequest;
    }

    bool HelpAsked() const { return FHelp; }
    bool VersionAsked() const { return FVersion; }
    bool ListAsked() const { return FList; }
    bool DiscoverAsked() const { return FDiscover; }
    bool DiscoverBoundGiven() const { return FDiscoverBoundGiven; }
    bool StatusAsked() const { return FStatus; }
    // The operands before "--"; none when there was no "--".
    size_t OperandsBeforeEnd() const { return FOperandsBeforeEnd; }
    const std::vector<std::string>& ListedDestinations() const { return FListed; }
    bool DestinationsListed() const { return FListedGiven; }

private:
    void LongOption(const std::string& text) {
        const auto equals = text.find('=');
        const TSendOption& option = LongOptionNamed(text.substr(0, equals));
        const std::string shown = std::string("--") + option.Long;
        if (!option.TakesValue()) {
            if (equals != std::string::npos)
                throw EUsageError("option '" + shown + "' takes no value");
            Apply(option, {});
        } else
            Apply(option, equals != std::string::npos ? text.substr(equals + 1)
                                                      : Value(shown, option.ValueNeeded));
    }

    // The option of that name, or the one option whose name starts with it, as getopt_long
    // takes them: a name given whole wins over the longer ones it begins ("--to", "--to-file").
    static const TSendOption& LongOptionNamed(const std::string& name) {
        std::vector<const TSendOption*> starting;
        for (const TSendOption& option : SendOptions()) {
            const std::string_view whole = option.Long;
            if (name.empty() || whole.empty() || !whole.starts_with(name))
                continue;
            if (whole == name)
                return option;
            starting.push_back(&option);
        }
        if (starting.empty())
            throw EUsageError("unknown option '--" + name + "'");
        if (starting.size() > 1) {
            std::string names;
            for (const TSendOption* option : starting)
                names += std::string(" '--") + option->Long + "'";
            throw EUsageError("option '--" + name + "' is ambiguous; possibilities:" + names);
        }
        return *starting.front();
    }

    void ShortOptions(const std::string& letters) {
        for (size_t i = 0; i < letters.size(); ++i) {
            const TSendOption& option = OptionOfLetter(letters[i]);
            if (!option.TakesValue()) {
                Apply(option, {});
                continue;
            }
            // The rest of the argument is the value, or else the next argument.
            Apply(option, i + 1 < letters.size()
                              ? letters.substr(i + 1)
                              : Value(std::string("-") + option.Short, option.ValueNeeded));
            return;
        }
    }

    static const TSendOption& OptionOfLetter(char letter) {
        for (const TSendOption& option : SendOptions()) {
            if (option.Short != 0 && option.Short == letter)
                return option;
        }
        throw EUsageError(std::string("unknown option '-") + letter + "'");
    }

    // What the option asks for; value is empty for one that takes none.
    void Apply(const TSendOption& option, const std::string& value) {
        switch (option.Id) {
        case TSendOptionId::Macro:
            SetMacro(value);
            break;
        case TSendOptionId::ListPrinters:
            FList = true;
            break;
        case TSendOptionId::Discover:
            FDiscover = true;
            break;
        case TSendOptionId::DiscoverTimeout:
            SetDiscoverBound(value);
            break;
        case TSendOptionId::Status:
            FStatus = true;
            break;
        case TSendOptionId::Check:
            FRequest.Check = true;
            break;
        case TSendOptionId::Language:
            SetLanguage(value);
            break;
        case TSendOptionId::Force:
            FRequest.Force = true;
            break;
        case TSendOptionId::Confirm:
            FRequest.Confirm = true;
            break;
        case TSendOptionId::ConfirmTimeout:
            SetConfirmBound(value);
            break;
        case TSendOptionId::Quiet:
            FRequest.Quiet = true;
            break;
        case TSendOptionId::Help:
            FHelp = true;
            break;
        case TSendOptionId::Version:
            FVersion = true;
            break;
        case TSendOptionId::EndOfOptions: // taken by Walk before any look-up
            break;
        case TSendOptionId::To:
            AddListedDestinations(value);
            break;
        case TSendOptionId::ToFile:
            FListedGiven = true;
            for (std::string& line : DestinationLines(ReadListFile(value)))
                FListed.push_back(std::move(line));
            break;
        case TSendOptionId::Parallel:
            SetParallel(value);
            break;
        case TSendOptionId::Json:
            FRequest.Json = true;
            break;
        case TSendOptionId::Journal:
            if (value.empty())
                throw EUsageError("--journal needs a file name");
            FRequest.Journal = value;
            break;
        }
    }

    std::string Value(const std::string& option, const std::string& what) {
        if (FNext >= FArguments.size())
            throw EUsageError("option '" + option + "' needs " + what);
        return FArguments[FNext++];
    }

    void SetLanguage(const std::string& text) {
        using TAsked = TSendRequest::TStatusLanguage;
        static const std::pair<const char*, TAsked> names[] = {{"auto", TAsked::Auto},
                                                               {"pjl", TAsked::Pjl},
                                                               {"zpl", TAsked::Zpl},
                                                               {"escpos", TAsked::EscPos}};
        for (const auto& [name, language] : names) {
            if (text == name) {
                FRequest.Language = language;
                return;
            }
        }
        throw EUsageError("--language takes auto, pjl, zpl or escpos, not '" + text + "'");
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

    // Whole seconds, 1 to 10 minutes: printers answer within a second or two.
    void SetDiscoverBound(const std::string& text) {
        constexpr int most = 600;
        int seconds = 0;
        try {
            seconds = StrToInt(text);
        } catch (const EConvertError&) {
            seconds = 0;
        }
        if (seconds < 1 || seconds > most)
            throw EUsageError("--discover-timeout takes 1 to " + std::to_string(most) +
                              " seconds, not '" + text + "'");
        FRequest.DiscoverBound = std::chrono::seconds(seconds);
        FDiscoverBoundGiven = true;
    }

    void AddListedDestinations(const std::string& value) {
        // Commas separate: a name with a comma in it goes in a --to-file list.
        FListedGiven = true;
        for (size_t at = 0;;) {
            const size_t comma = value.find(',', at);
            FListed.push_back(value.substr(at, comma - at));
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
    }

    void SetParallel(const std::string& value) {
        int count = 0;
        try {
            count = StrToInt(value);
        } catch (const EConvertError&) {
            count = 0;
        }
        if (count < 1 || count > MaxParallel)
            throw EUsageError("--parallel takes 1 to " + std::to_string(MaxParallel) +
                              " printers, not '" + value + "'");
        FRequest.Parallel = static_cast<size_t>(count);
    }

    // A FIFO with no writer yet, a writer that stalls, a terminal: the read waits in slices that
    // Ctrl-C and SIGTERM end, and no longer than a FILE's writer may send nothing; a list is
    // a few lines, so one that does not end is refused.
    static std::string ReadListFile(const std::string& name) {
        CatchInterrupts();
        const TScopedWaitHook hook(
            [] { return Interrupted() ? TWaitVerdict::Abandon : TWaitVerdict::Continue; });
        TUntypedFile file(FileStallBound);
        std::string text;
        try {
            file.Open(name == "-" ? StandardInputPath() : name);
            char block[4096];
            while (const int32_t got = file.BlockRead(block, sizeof block)) {
                text.append(block, static_cast<size_t>(got));
                if (text.size() > MaxListBytes)
                    throw EUsageError("the destinations of '" + name + "' are more than " +
                                      std::to_string(MaxListBytes >> 20) + " MiB");
            }
        } catch (const EInOutError& error) {
            if (error.ErrorCode() == ERROR_OPERATION_ABORTED)
                throw EArgumentsCanceled("Canceled by user");
            throw EUsageError("cannot read the destinations of '" + name + "'");
        }
        file.Close();
        return text;
    }

    static constexpr size_t MaxListBytes = size_t{16} << 20;

    // Each printer served at once holds a connection, a thread and a file open.
    static constexpr int MaxParallel = 1024;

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
    bool FDiscover = false, FDiscoverBoundGiven = false;
    size_t FOperandsBeforeEnd = 0;
    std::vector<std::string> FListed;
    bool FListedGiven = false;
    TSendRequest FRequest;
};

bool IsRegularFile(const std::string& operand) {
    std::error_code error;
    return std::filesystem::is_regular_file(operand, error);
}

// FILEs alone, as lp takes them: every operand an existing regular file, and the first no
// name the environment maps to a device. Such a command line was refused before, so taking it
// changes none that worked.
bool OnlyFiles(const TArgumentWalk& walk, const std::vector<std::string>& operands) {
    if (walk.DestinationsListed() || walk.StatusAsked() || operands.empty() ||
        !std::all_of(operands.begin(), operands.end(), IsRegularFile))
        return false;
    const TDestinationName first = ParseDestination(operands.front());
    return first.Kind == TDestinationName::TKind::Device && !first.AsFile &&
           DevicePath(first.Name) == first.Name;
}

// A device or a name that is no file is a destination; any other existing file (a regular file,
// a FIFO, a folder) is a FILE of a command line that names one DESTINATION.
bool NamesAFile(const std::string& operand) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(operand, error);
    return std::filesystem::exists(status) && !std::filesystem::is_character_file(status) &&
           !std::filesystem::is_block_file(status);
}

// Splits the operands into destinations and FILEs (see ParseSendArguments).
std::vector<std::string> TakeDestinations(const TArgumentWalk& walk,
                                          std::vector<std::string>& operands) {
    if (walk.DestinationsListed()) {
        if (walk.ListedDestinations().empty())
            throw EUsageError("no DESTINATION in the list");
        return walk.ListedDestinations();
    }
    if (operands.empty())
        throw EUsageError("missing DESTINATION");
    size_t count = 1;
    const size_t before = walk.OperandsBeforeEnd();
    if (before >= 2 && std::none_of(operands.begin() + 1,
                                    operands.begin() + static_cast<ptrdiff_t>(before), NamesAFile))
        count = before;
    std::vector<std::string> destinations(operands.begin(),
                                          operands.begin() + static_cast<ptrdiff_t>(count));
    operands.erase(operands.begin(), operands.begin() + static_cast<ptrdiff_t>(count));
    return destinations;
}

// A wrong address or a forgotten DESTINATION is a usage error, found before any job starts.
TDestinationName CheckedTarget(const std::string& destination) {
    if (destination.empty())
        throw EUsageError("empty DESTINATION");
    TDestinationName target = ParseDestination(destination);
    try {
        CheckDestination(target);
    } catch (const EDestinationError& error) {
        throw EUsageError(error.Message());
    }
    return target;
}

} // namespace

std::vector<std::string> DestinationLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        const size_t last = line.find_last_not_of(" \t\r");
        lines.push_back(line.substr(first, last - first + 1));
    }
    return lines;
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
        if (!operands.empty() || request.Macro || walk.DestinationsListed())
            throw EUsageError("--list-printers takes no other arguments");
        request.Action = TSendRequest::TAction::ListPrinters;
        return request;
    }
    if (walk.DiscoverAsked()) {
        if (!operands.empty() || request.Macro || walk.DestinationsListed() || walk.StatusAsked())
            throw EUsageError("--discover takes no other arguments but --discover-timeout");
        request.Action = TSendRequest::TAction::Discover;
        return request;
    }
    if (walk.DiscoverBoundGiven())
        throw EUsageError("--discover-timeout goes with --discover");
    if (!request.Macro && OnlyFiles(walk, operands)) {
        request.DefaultDestination = true;
        request.Destinations = {"spooler:"};
    } else
        request.Destinations = TakeDestinations(walk, operands);
    for (const std::string& destination : request.Destinations)
        request.Targets.push_back(CheckedTarget(destination));
    request.Destination = request.Destinations.front();
    request.Target = request.Targets.front();
    if (walk.StatusAsked()) {
        if (!operands.empty() || request.Macro || request.Destinations.size() > 1)
            throw EUsageError("--status takes only a DESTINATION");
        request.Action = TSendRequest::TAction::Status;
        return request;
    }
    request.Files = std::move(operands);
    if (request.Macro && !request.Files.empty())
        throw EUsageError("--macro sends no FILE: '" + request.Files.front() + "' is one too many");
    if (!request.Macro && request.Files.empty())
        throw EUsageError("missing FILE after '" + request.Destination + "'");
    // Standard input has one end: a second "-" would get nothing.
    if (std::count(request.Files.begin(), request.Files.end(), "-") > 1)
        throw EUsageError("'-' (standard input) can be a FILE only once");
    return request;
}
