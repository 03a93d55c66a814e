#pragma once

#include "../ErrorCodes.h"

#include <algorithm>
#include <cstdint>
#include <limits>

// The connection states SIO_TCP_INFO reports (TCPSTATE), in its numbering.
enum class TTcpState : int {
    Closed,
    Listen,
    SynSent,
    SynRcvd,
    Established,
    FinWait1,
    FinWait2,
    CloseWait,
    Closing,
    LastAck,
    TimeWait,
};

// What a connection's state proves about the stream we sent: 0 with the count of what is
// outstanding, or the error the query answers with. Windows counts in BytesInFlight only what
// was sent and not yet acknowledged, not what still waits for the printer's window, so a count
// of 0 proves nothing; the state does, once our end of the stream was sent:
// - FIN_WAIT_2 and TIME_WAIT: the printer acknowledged our end of the stream, and with it every
//   byte before it: nothing is outstanding.
// - FIN_WAIT_1, CLOSING, LAST_ACK: at least our end of the stream is outstanding.
// - CLOSED: either the printer acknowledged our end after its own (LAST_ACK passed) or the
//   connection was reset; the two look alike here. A pending error (SO_ERROR) is the reset;
//   without one, the reset may still wait for recv to report it, so nothing is proven.
// - Any state before our end of the stream: the queued bytes cannot be counted.
inline int JudgeTcpState(TTcpState state, uint64_t bytesInFlight, int pendingError,
                         uint32_t& unacknowledged) {
    switch (state) {
    case TTcpState::FinWait2:
    case TTcpState::TimeWait:
        unacknowledged = 0;
        return 0;
    case TTcpState::FinWait1:
    case TTcpState::Closing:
    case TTcpState::LastAck:
        unacknowledged = static_cast<uint32_t>(
            std::clamp<uint64_t>(bytesInFlight, 1, std::numeric_limits<uint32_t>::max()));
        return 0;
    case TTcpState::Closed:
        return pendingError != 0 ? pendingError : WSAEOPNOTSUPP;
    default:
        return WSAEOPNOTSUPP;
    }
}
