#pragma once

#include <string>

// The value of a hexadecimal digit in either letter case; -1 for any other character.
int HexDigitValue(char c);

// Letters a to z made capitals; every other byte stays as it is.
std::string UpperCaseAscii(std::string text);

// A message text without trailing blanks, control characters and full stops, so that it can
// stand inside a longer message.
std::string TrimMessageEnd(std::string text);

// The system's text for an error code in Windows numbering, without trailing blanks, control
// characters and full stops; empty for a code the platform has no text for.
std::string SysErrorMessage(int code);

// An error message as the standard error box shows it: a full stop added when the last
// character sorts after the full stop ("File not found." but "(10061)" and "done." unchanged).
std::string WithFullStop(std::string message);
