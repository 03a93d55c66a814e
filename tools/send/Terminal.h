#pragma once

#include <cstdio>
#include <string>

// The width of the terminal the stream writes to, in columns; 0 when it is none or does not say.
int TerminalColumns(std::FILE* stream);

// A name under which standard input opens as a file of its own, or empty where the system has
// none (a redirected standard input has no name on Windows).
std::string StandardInputPath();
