// The start-up argument walk with random argument vectors (separated by zero bytes): it never
// reads outside the arguments, prints only with an address set, and does what a plain model
// of the rules says.
#include "app/StartupArguments.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (!current.empty())
        args.push_back(current);
    const int count = static_cast<int>(args.size());

    std::string address, fileName;
    std::vector<std::string> printed;
    TStartupActions actions;
    actions.SetAddress = [&](const std::string& a) { address = a; };
    actions.SetFileName = [&](const std::string& f) { fileName = f; };
    actions.AddressEmpty = [&] { return address.empty(); };
    actions.Print = [&] {
        if (address.empty())
            std::abort();
        printed.push_back(fileName);
    };
    const bool close = WalkStartupArguments(
        count,
        [&](int i) {
            if (i < 1 || i > count)
                std::abort();
            return args[static_cast<size_t>(i - 1)];
        },
        actions);

    // The model.
    std::string modelAddress;
    std::vector<std::string> modelPrinted;
    bool modelClose = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string upper = args[i];
        for (char& c : upper)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
        if (!args[i].empty() && args[i][0] == '-') {
            if (upper == "-IP" && i + 1 < args.size())
                modelAddress = args[++i];
            else if (upper == "-CLOSE")
                modelClose = true;
        } else if (!modelAddress.empty()) {
            modelPrinted.push_back(args[i]);
        }
    }
    if (close != modelClose || printed != modelPrinted || address != modelAddress)
        std::abort();
    return 0;
}
