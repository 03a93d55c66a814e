#pragma once

#include "Sockets.h"

#include <functional>
#include <vector>

// One resolver call: the stream addresses of a node, 0 or the error in WinSock numbering.
using TLookupCall = std::function<int(std::vector<TSockAddrIn>& addresses)>;

// Runs the call on a thread of its own, so that the wait for it runs the wait hook and ends
// within LookupTimeLimit, whatever the name servers do. 0 with the addresses found; WSANO_DATA
// when the call succeeded with none; WSATRY_AGAIN when the time ran out or no thread could be
// started; WSAEINTR when the hook gave the wait up. A call left behind ends by itself.
int WaitForLookup(TLookupCall call, std::vector<TSockAddrIn>& addresses);

// 0.0.0.0, :: and ::ffff:0.0.0.0: no printer, though some systems connect them to this machine.
bool IsUnspecifiedAddress(const TSockAddrIn& address);
