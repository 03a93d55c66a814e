#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

// The width of the terminal the stream writes to, in columns; 0 when it is none or does not say.
int TerminalColumns(std::FILE* stream);

// Whether standard output was closed when the program started. It then leads where every write
// fails, so that a file or connection the program opens never takes its number (and a report
// meant for standard output never goes to a printer).
bool GuardClosedStandardOutput();

// A name under which standard input opens as a file of its own: /dev/stdin, or on Windows, where
// a redirected standard input has no name, the one the file layer keeps for it.
std::string StandardInputPath();

// Shows the question on the controlling terminal and reads one line there with echo off: a
// password, which is neither shown nor kept. nullopt when there is no terminal, the input
// ended, the wait hook gave the wait up (Ctrl-C) or bound passed.
std::optional<std::string> AskPasswordOnTerminal(const std::string& question,
                                                 std::chrono::milliseconds bound);
