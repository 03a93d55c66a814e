#include "StartupArguments.h"

#include "platform/Text.h"

bool WalkStartupArguments(int count, const std::function<std::string(int)>& argument,
                          const TStartupActions& actions) {
    bool closeRequested = false;
    for (int i = 1; i <= count;) {
        const std::string current = argument(i);
        ++i;
        if (current.empty() || current.front() != '-') {
            actions.SetFileName(current);
            if (!actions.AddressEmpty())
                actions.Print();
            continue;
        }
        const std::string upper = UpperCaseAscii(current);
        if (upper == "-IP") {
            // As the last argument "-IP" has no effect.
            if (i <= count) {
                actions.SetAddress(argument(i));
                ++i;
            }
        } else if (upper == "-CLOSE") {
            closeRequested = true;
        }
    }
    return closeRequested;
}
