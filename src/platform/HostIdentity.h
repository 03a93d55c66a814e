#pragma once

#include <string>

// Who sends a job, as a print server asks it (an LPD control file's H and P lines): this
// machine's host name and the user the program runs as. Empty when the system cannot tell.
std::string LocalHostName();
std::string LocalUserName();
