#include "SocketLookup.h"

#include "ErrorCodes.h"
#include "Waits.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// One look-up, shared by the thread that runs it and the caller that waits for it: a caller
// that gave up leaves it to the thread, which then drops it when the resolver returns.
struct TLookup {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Finished = false;
    int Result = 0;
    std::vector<TSockAddrIn> Addresses;
};

void RunLookup(const std::shared_ptr<TLookup>& lookup, const TLookupCall& call) {
    std::vector<TSockAddrIn> addresses;
    const int result = call(addresses);
    std::lock_guard guard(lookup->Mutex);
    lookup->Result = result;
    lookup->Addresses = std::move(addresses);
    lookup->Finished = true;
    lookup->Changed.notify_all();
}

} // namespace

int WaitForLookup(TLookupCall call, std::vector<TSockAddrIn>& addresses) {
    auto lookup = std::make_shared<TLookup>();
    try {
        std::thread(RunLookup, lookup, std::move(call)).detach();
    } catch (const std::system_error&) {
        return WSATRY_AGAIN;
    }
    const TWaitBound bound = TWaitBound::After(LookupTimeLimit);
    std::unique_lock lock(lookup->Mutex);
    for (;;) {
        if (lookup->Changed.wait_for(lock, bound.NextSlice(), [&] { return lookup->Finished; })) {
            if (lookup->Result == 0 && lookup->Addresses.empty())
                return WSANO_DATA;
            addresses = std::move(lookup->Addresses);
            return lookup->Result;
        }
        if (bound.Expired())
            return WSATRY_AGAIN;
        lock.unlock();
        const TWaitVerdict verdict = RunWaitHook();
        lock.lock();
        if (verdict == TWaitVerdict::Abandon)
            return WSAEINTR;
    }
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
