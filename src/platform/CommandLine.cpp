#include "CommandLine.h"

namespace {

std::vector<std::string>& Arguments() {
    static std::vector<std::string> arguments;
    return arguments;
}

} // namespace

void SetCommandLine(std::vector<std::string> arguments) {
    Arguments() = std::move(arguments);
}

int ParamCount() {
    const auto& args = Arguments();
    return args.empty() ? 0 : static_cast<int>(args.size()) - 1;
}

std::string ParamStr(int index) {
    const auto& args = Arguments();
    if (index < 0 || static_cast<size_t>(index) >= args.size())
        return {};
    return args[static_cast<size_t>(index)];
}
