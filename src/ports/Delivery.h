#pragma once

#include "platform/Sockets.h"

#include <chrono>

// A printer that takes nothing more for this long has stopped: the same grace as a send.
constexpr std::chrono::seconds DeliveryStallLimit = SendStallLimit;
// Once every byte is acknowledged the printer holds the whole job; the one thing left to learn
// is whether it ends the connection cleanly or resets it while it reads what it holds. A
// printer that reads to the end of the stream closes at once; one that keeps the connection
// open (or rejects the job a little later) is given this long before the job counts as
// delivered.
constexpr std::chrono::seconds DeliveryQuietTime{5};

// After the last byte of a job: ends the sending side, then waits in slices that run the wait
// hook until the printer has acknowledged every byte and ended its side, or stayed quiet for
// DeliveryQuietTime after acknowledging everything. Data the printer sends back meanwhile is
// read and dropped. 0 when the job was delivered; else the code of what stood in the way: the
// connection's error (a reset), WSAECONNRESET when the printer ended its side before it had
// acknowledged every byte (what came after its end was never read), WSAETIMEDOUT when it took
// nothing for DeliveryStallLimit, WSAEINTR when the wait was given up.
int AwaitDelivery(ISocketApi& api, TSocket socket);
