#pragma once

#include <string>

// Error codes in Windows numbering: the program speaks these everywhere, whatever the platform.
enum : int {
    ERROR_INVALID_FUNCTION = 1,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_TOO_MANY_OPEN_FILES = 4,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_SHARING_VIOLATION = 32,
    // The print job was deleted or given up in the spooler.
    ERROR_PRINT_CANCELLED = 63,
    ERROR_INVALID_PARAMETER = 87,
    // A wait given up because the user cancelled (the wait hook said so).
    ERROR_OPERATION_ABORTED = 995,
    ERROR_TIMEOUT = 1460,
    // The print spooler cannot be reached, or the connection to it failed during a call.
    RPC_S_SERVER_UNAVAILABLE = 1722,
    RPC_S_CALL_FAILED = 1726,
    ERROR_INVALID_PRINTER_NAME = 1801,
    ERROR_INVALID_DATATYPE = 1804,
    // The spooler refused the request for a reason of its own.
    ERROR_REQUEST_REFUSED = 4320,
    // A blocking socket call given up because the user cancelled.
    WSAEINTR = 10004,
    WSAEWOULDBLOCK = 10035,
    WSAEADDRNOTAVAIL = 10049,
    WSAECONNRESET = 10054,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    // Name look-up: no such host, no answer (yet), the resolver failed, no address of that kind.
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_RECOVERY = 11003,
    WSANO_DATA = 11004,
};

// The platform's own wording for a code, untrimmed; empty when it has none.
std::string SystemTextForCode(int code);
