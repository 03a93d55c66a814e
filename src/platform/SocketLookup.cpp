#include "SocketLookup.h"

#include "ErrorCodes.h"
#include "OffThread.h"

#include <algorithm>

namespace {

// What one resolver call answered.
struct TLookupAnswer {
    int Result = 0;
    std::vector<TSockAddrIn> Addresses;
};

} // namespace

int WaitForLookup(TLookupCall call, std::vector<TSockAddrIn>& addresses) {
    auto outcome = RunOffThread(
        [call = std::move(call)] {
            TLookupAnswer answer;
            answer.Result = call(answer.Addresses);
            return answer;
        },
        TWaitBound::After(LookupTimeLimit));
    switch (outcome.End) {
    case TOffThreadEnd::Done:
        break;
    case TOffThreadEnd::Abandoned:
        return WSAEINTR;
    case TOffThreadEnd::TimedOut:
    case TOffThreadEnd::NotStarted:
        return WSATRY_AGAIN;
    }
    TLookupAnswer& answer = *outcome.Result;
    if (answer.Result == 0 && answer.Addresses.empty())
        return WSANO_DATA;
    addresses = std::move(answer.Addresses);
    return answer.Result;
}

bool IsUnspecifiedAddress(const TSockAddrIn& address) {
    if (address.Family == AF_INET_FAMILY)
        return address.Address == 0;
    if (address.Family != AF_INET6_FAMILY)
        return false;
    const uint8_t* const bytes = address.Address6;
    const auto zero = [](const uint8_t* from, const uint8_t* to) {
        return std::all_of(from, to, [](uint8_t byte) { return byte == 0; });
    };
    const bool mapped = zero(bytes, bytes + 10) && bytes[10] == 0xff && bytes[11] == 0xff;
    return zero(bytes + 12, bytes + 16) && (mapped || zero(bytes, bytes + 12));
}
