#include "PosixAddrInfo.h"

#include "../ErrorCodes.h"
#include "../Waits.h"
#include "ErrnoMapping.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace {

struct TResolverCode {
    int Gai;
    int Win;
};

// As the designed-for platform numbers them; the first row for a code gives its text.
constexpr TResolverCode ResolverCodes[] = {
    {EAI_NONAME, WSAHOST_NOT_FOUND}, {EAI_AGAIN, WSATRY_AGAIN},    {EAI_FAIL, WSANO_RECOVERY},
    {EAI_NODATA, WSANO_DATA},        {EAI_ADDRFAMILY, WSANO_DATA},
};

int WinResolverError(int gaiError, int savedErrno) {
    if (gaiError == EAI_SYSTEM)
        return WinSocketError(savedErrno);
    for (const TResolverCode& code : ResolverCodes) {
        if (code.Gai == gaiError)
            return code.Win;
    }
    return WSANO_RECOVERY;
}

TSockAddrIn FromSockaddr(const sockaddr* address) {
    TSockAddrIn result;
    if (address->sa_family == AF_INET6) {
        const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(address);
        result.Family = AF_INET6_FAMILY;
        std::memcpy(result.Address6, &sin6->sin6_addr, sizeof result.Address6);
        result.ScopeId = sin6->sin6_scope_id;
    } else {
        result.Family = AF_INET_FAMILY;
        result.Address = reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
    }
    return result;
}

// One look-up, shared by the thread that runs it and the caller that waits for it: a caller
// that gave up leaves it to the thread, which then drops it when getaddrinfo returns.
struct TLookup {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Finished = false;
    int Result = 0;
    std::vector<TSockAddrIn> Addresses;
};

void RunLookup(const std::shared_ptr<TLookup>& lookup, const std::string& node, bool numericHost,
               TResolve resolve) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = numericHost ? AI_NUMERICHOST : 0;
    addrinfo* found = nullptr;
    const int rc = resolve(node.c_str(), nullptr, &hints, &found);
    const int saved = errno;
    std::vector<TSockAddrIn> addresses;
    if (rc == 0) {
        for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
            if (entry->ai_family == AF_INET || entry->ai_family == AF_INET6)
                addresses.push_back(FromSockaddr(entry->ai_addr));
        }
        ::freeaddrinfo(found);
    }
    std::lock_guard guard(lookup->Mutex);
    lookup->Result = rc == 0 ? 0 : WinResolverError(rc, saved);
    lookup->Addresses = std::move(addresses);
    lookup->Finished = true;
    lookup->Changed.notify_all();
}

} // namespace

int LookUpStreamAddresses(const std::string& node, bool numericHost,
                          std::vector<TSockAddrIn>& addresses, TResolve resolve) {
    auto lookup = std::make_shared<TLookup>();
    try {
        std::thread(RunLookup, lookup, node, numericHost, resolve).detach();
    } catch (const std::system_error&) {
        return WinSocketError(EAGAIN);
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

const char* ResolverErrorText(int code) {
    for (const TResolverCode& entry : ResolverCodes) {
        if (entry.Win == code)
            return ::gai_strerror(entry.Gai);
    }
    return nullptr;
}
