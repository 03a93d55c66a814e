#pragma once

#include <string>

// The text of --help: every option, the destinations and the exit statuses.
std::string SendUsageText();
// The text of --version.
std::string SendVersionText();
// The line after a usage error.
std::string SendTryHelpText();
