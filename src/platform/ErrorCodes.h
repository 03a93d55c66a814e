#pragma once

#include <string>

// Error codes in Windows numbering: the program speaks these everywhere, whatever the platform.
// The Windows headers define the same names as macros of the same values: on Windows, include
// them after this header.
enum : int {
    ERROR_INVALID_FUNCTION = 1,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_TOO_MANY_OPEN_FILES = 4,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    // A printer's condition while it holds a job up: offline or in error; out of paper.
    ERROR_NOT_READY = 21,
    ERROR_OUT_OF_PAPER = 28,
    ERROR_SHARING_VIOLATION = 32,
    // The print job was deleted or given up in the spooler.
    ERROR_PRINT_CANCELLED = 63,
    ERROR_FILE_EXISTS = 80,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_BROKEN_PIPE = 109,
    ERROR_DISK_FULL = 112,
    // A module of the program (the spooler backend) cannot be loaded, or lacks its entry.
    ERROR_MOD_NOT_FOUND = 126,
    ERROR_PROC_NOT_FOUND = 127,
    ERROR_FILENAME_EXCED_RANGE = 206,
    // A wait given up because the user cancelled (the wait hook said so).
    ERROR_OPERATION_ABORTED = 995,
    // The registry store cannot be opened, read or written.
    ERROR_CANTOPEN = 1011,
    ERROR_CANTREAD = 1012,
    ERROR_CANTWRITE = 1013,
    ERROR_IO_DEVICE = 1117,
    ERROR_DEVICE_NOT_CONNECTED = 1167,
    ERROR_TIMEOUT = 1460,
    // The print spooler cannot be reached, or the connection to it failed during a call.
    RPC_S_SERVER_UNAVAILABLE = 1722,
    RPC_S_CALL_FAILED = 1726,
    ERROR_INVALID_PRINTER_NAME = 1801,
    ERROR_INVALID_DATATYPE = 1804,
    // Too many symbolic links on the way to a file.
    ERROR_CANT_RESOLVE_FILENAME = 1921,
    // The spooler refused the request for a reason of its own.
    ERROR_REQUEST_REFUSED = 4320,
    // The first of the socket codes.
    WSABASEERR = 10000,
    // A blocking socket call given up because the user cancelled.
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEDESTADDRREQ = 10039,
    WSAEMSGSIZE = 10040,
    WSAEPROTOTYPE = 10041,
    WSAENOPROTOOPT = 10042,
    WSAEPROTONOSUPPORT = 10043,
    WSAEOPNOTSUPP = 10045,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAENETRESET = 10052,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTDOWN = 10064,
    WSAEHOSTUNREACH = 10065,
    // Name look-up: no such host, no answer (yet), the resolver failed, no address of that kind.
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_RECOVERY = 11003,
    WSANO_DATA = 11004,
};

// The platform's own wording for a code, untrimmed; empty when it has none.
std::string SystemTextForCode(int code);
