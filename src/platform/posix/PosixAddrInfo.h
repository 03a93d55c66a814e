#pragma once

#include "../Sockets.h"

#include <netdb.h>
#include <string>
#include <vector>

// The resolver call: getaddrinfo, or a stand-in in tests.
using TResolve = int (*)(const char* node, const char* service, const addrinfo* hints,
                         addrinfo** found);

// getaddrinfo run off the calling thread, so that its wait can run the wait hook and end
// within LookupTimeLimit. 0 on success, else the error in WinSock numbering.
int LookUpStreamAddresses(const std::string& node, bool numericHost,
                          std::vector<TSockAddrIn>& addresses, TResolve resolve = ::getaddrinfo);

// The resolver's text for a look-up error code (WSAHOST_NOT_FOUND to WSANO_DATA); null for
// any other code.
const char* ResolverErrorText(int code);
