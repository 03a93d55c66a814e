/*
 * Translates errno values into Windows codes and turns such codes back into text for the user. Two
 * tables serve both directions: the first row with the errno gives the code, and the first row
 * with the code gives the errno whose strerror text is shown. An errno without a row travels
 * inside a marked code, so its text survives the round trip.
 */
#include "ErrnoMapping.h"

#include "../ErrorCodes.h"
#include "PosixAddrInfo.h"

#include <cerrno>
#include <cstring>
#include <span>

namespace {

struct TCodePair {
    int Errno;
    int Win;
};

// Windows leaves bit 29 to applications, so a marked errno cannot collide with a system code.
// Errno 71 becomes 536870912 + 71 = 536870983, and SystemTextForCode takes the 71 back out.
constexpr int ApplicationBit = 1 << 29;

// The first row for a Windows code also gives its text.
constexpr TCodePair FileCodes[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EBUSY, ERROR_SHARING_VIOLATION},
    {EWOULDBLOCK, ERROR_SHARING_VIOLATION},
    {EEXIST, ERROR_FILE_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ENOSPC, ERROR_DISK_FULL},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENXIO, ERROR_DEVICE_NOT_CONNECTED},
    {ENODEV, ERROR_DEVICE_NOT_CONNECTED},
    {EIO, ERROR_IO_DEVICE},
    {ETIMEDOUT, ERROR_TIMEOUT},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {ECANCELED, ERROR_OPERATION_ABORTED},
};

// EPIPE shares WSAECONNRESET with ECONNRESET and must stay below it, or a reset connection would
// be described as a broken pipe.
constexpr TCodePair SocketCodes[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAEBADF},
    {EACCES, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {EWOULDBLOCK, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

int ToWin(std::span<const TCodePair> table, int err) {
    for (const TCodePair& pair : table) {
        if (pair.Errno == err)
            return pair.Win;
    }
    return ApplicationBit | err;
}

// Zero stands for "no row", which SystemTextForCode answers with an empty text.
int ToErrno(std::span<const TCodePair> table, int win) {
    for (const TCodePair& pair : table) {
        if (pair.Win == win)
            return pair.Errno;
    }
    return 0;
}

} // namespace

// The table decides the meaning: EWOULDBLOCK is a sharing violation here but WSAEWOULDBLOCK in
// WinSocketError.
int WinFileError(int err) {
    return ToWin(FileCodes, err);
}

int WinSocketError(int err) {
    return ToWin(SocketCodes, err);
}

std::string SystemTextForCode(int code) {
    if (const char* text = ResolverErrorText(code))
        return text;
    // A printer's states, which a printer port reports through errno values of other meaning
    // (ENOSPC, EIO): the words its user knows them by.
    if (code == ERROR_OUT_OF_PAPER)
        return "The printer is out of paper";
    if (code == ERROR_NOT_READY)
        return "The printer is off-line or not ready";
    int err = 0;
    // Tested before the socket range, because a marked code is also above WSABASEERR. The sign
    // check keeps out negative codes, whose bit pattern may have bit 29 set too.
    if (code > 0 && (code & ApplicationBit) != 0)
        err = code & ~ApplicationBit;
    else if (code >= WSABASEERR)
        err = ToErrno(SocketCodes, code);
    else
        err = ToErrno(FileCodes, code);
    // Without this check strerror(0) would describe an unknown code as a success.
    if (err <= 0)
        return {};
    return std::strerror(err);
}
