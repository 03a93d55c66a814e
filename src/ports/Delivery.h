#pragma once

#include "platform/Sockets.h"

#include <chrono>

// How long the wait after the last byte of a job gives the printer for each thing it may do.
struct TDeliveryTimes {
    // A printer that ends its side before it takes the job (one that refuses work, or is busy)
    // does so as soon as it has the connection, and closes a little later, which resets the
    // connection for the bytes it never read. Our end of stream waits this long from the start
    // of the wait for that end to show: sent first, ours would reach the printer first, and once
    // both ends are closed the reset is never seen. Nothing on the connection tells a printer
    // that reads from one that has yet to end, so a printer that reads waits this out, the one
    // fixed wait of a short job; an end that shows is met at once. Watches of 1 to 5 ms missed
    // such ends of a printer on the same, loaded, machine.
    std::chrono::microseconds EarlyEnd = std::chrono::milliseconds(10);
    // A printer that takes nothing more for this long has stopped: the same grace as a send.
    std::chrono::milliseconds Stall = SendStallLimit;
    // Once every byte is acknowledged the printer holds the whole job; the one thing left to
    // learn is whether it ends the connection cleanly or resets it while it reads what it
    // holds. A printer that reads to the end of the stream closes at once; one that keeps the
    // connection open (or rejects the job a little later) is given this long before the job
    // counts as delivered.
    std::chrono::milliseconds Quiet = std::chrono::seconds(5);
    // A printer that ended its side before our end of stream reached it may be about to close
    // with bytes unread, which resets the connection. The reset leaves with the close itself and
    // arrives one path delay later; a second covers a firmware that shuts down and then closes,
    // and the round trips of a distant network. Only such printers wait for it.
    std::chrono::milliseconds ResetGrace = std::chrono::seconds(1);
};

// After the last byte of a job: waits until the printer has acknowledged every byte; then ends
// the sending side and waits until that end of stream is acknowledged too and the printer has
// ended its side, or stayed quiet for times.Quiet. The wait hook runs once a slice; the printer's
// end, data or reset is met as it comes. The count of unacknowledged bytes, which no event
// announces, is looked at 0.1 ms after the first look, then, while the printer takes bytes,
// when it would be halfway through the rest at its pace, and while it takes none, twice as long
// each time up to a slice: a printer that answers at once costs no slice, and one that stopped
// is not asked a thousand times a second.
//
// Our end of stream goes out only once every byte was acknowledged and times.EarlyEnd has passed
// since the wait began and, when the printer had ended its side before, times.ResetGrace after
// both: while ours is out, a reset from a printer that drops unread bytes can still reach us.
// Once both ends are closed the connection is gone on our side, and a reset that comes later is
// never seen.
//
// The printer's end of stream alone is no failure: a printer may end its side and read on.
// Data it sends back meanwhile is read and dropped. 0 when the job was delivered; else the code
// of what stood in the way: the connection's error (a reset), WSAETIMEDOUT when the printer
// took nothing for times.Stall, WSAEINTR when the wait was given up.
//
// Where the socket layer cannot count the bytes still unacknowledged (IoctlOutq fails with
// WSAEOPNOTSUPP), nothing is proven by a quiet time: the job counts as delivered only when the
// printer ended its side and did not reset the connection within times.ResetGrace after our end
// of stream.
int AwaitDelivery(ISocketApi& api, TSocket socket, const TDeliveryTimes& times = {});
