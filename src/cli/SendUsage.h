#pragma once

#include <string>

// The text of --help: every option, the destinations and the exit statuses.
std::string SendUsageText();
// The text of --version.
std::string SendVersionText();
// The line after a usage error.
std::string SendTryHelpText();

// What the help says that depends on the system: the device files the parallel ports stand for
// (with its leading space, or empty), an example of another device, and the environment section
// (or empty).
struct TSystemUsage {
    const char* PortFiles;
    const char* DeviceExample;
    const char* Environment;
};
TSystemUsage SystemUsage();
