/*
 * Runs a stream address look-up through WaitForLookup and gives its failures in WinSock numbering.
 * One table serves both ways: resolver code to WinSock error, and that error back to the
 * resolver's text.
 */
#include "PosixAddrInfo.h"

#include "../ErrorCodes.h"
#include "../SocketLookup.h"
#include "ErrnoMapping.h"

#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

// After the system's socket headers.
#include "../SystemSockaddr.h"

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
    // EAI_SYSTEM leaves the real cause in errno, so the table has no row for it.
    if (gaiError == EAI_SYSTEM)
        return WinSocketError(savedErrno);
    for (const TResolverCode& code : ResolverCodes) {
        if (code.Gai == gaiError)
            return code.Win;
    }
    // A code without a row, such as EAI_MEMORY, still ends as an error, never 0.
    return WSANO_RECOVERY;
}

} // namespace

int LookUpStreamAddresses(const std::string& node, bool numericHost,
                          std::vector<TSockAddrIn>& addresses, TResolve resolve) {
    return WaitForLookup(
        [node, numericHost, resolve](std::vector<TSockAddrIn>& found) {
            const int rc = ResolveStreamAddresses(resolve, node, numericHost, found);
            // errno is per thread, so it is read here, where the resolver ran.
            return rc == 0 ? 0 : WinResolverError(rc, errno);
        },
        addresses);
}

const char* ResolverErrorText(int code) {
    for (const TResolverCode& entry : ResolverCodes) {
        // WSANO_DATA stops at the EAI_NODATA row, before EAI_ADDRFAMILY.
        if (entry.Win == code)
            return ::gai_strerror(entry.Gai);
    }
    return nullptr;
}
