#pragma once

#include <functional>
#include <string>

// What the start-up arguments do to the window.
struct TStartupActions {
    std::function<void(const std::string& address)> SetAddress;
    std::function<void(const std::string& name)> SetFileName;
    std::function<bool()> AddressEmpty;
    std::function<void()> Print;
};

// Walks arguments 1 to count: "-IP" takes the next argument as the address, "-CLOSE" asks to
// close, other switches are ignored, anything else is a file name printed at once when the
// address is set. Switches are compared with a to z made capitals. Returns the close request.
// argument(i) is only called with i from 1 to count.
bool WalkStartupArguments(int count, const std::function<std::string(int)>& argument,
                          const TStartupActions& actions);
