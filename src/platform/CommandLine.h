#pragma once

#include <string>
#include <vector>

// The program's command-line arguments as the run-time library hands them out: argument 0 is
// the program's path, 1 to ParamCount() the arguments.
void SetCommandLine(std::vector<std::string> arguments);
int ParamCount();
std::string ParamStr(int index);
