#pragma once

#include <string>
#include <vector>

// kestrolyn-send as a whole: follows the command line (the arguments after the program's name),
// sends files or a macro invocation to a printer through the same print run as the window, and
// returns the exit status --help lists.
int RunSendCommand(const std::vector<std::string>& arguments);
