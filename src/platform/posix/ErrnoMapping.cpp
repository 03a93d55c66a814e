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

constexpr int ApplicationBit = 1 << 29;

// The first row for a Windows code also gives its text.
constexpr TCodePair FileCodes[] = {
    {ENOENT, 2},       {ENOTDIR, 3},        {EMFILE, 4},      {ENFILE, 4},    {EACCES, 5},
    {EPERM, 5},        {EROFS, 5},          {EISDIR, 5},      {EBADF, 6},     {ENOMEM, 8},
    {EBUSY, 32},       {EWOULDBLOCK, 32},   {EEXIST, 80},     {EINVAL, 87},   {EPIPE, 109},
    {ENOSPC, 112},     {ENAMETOOLONG, 206}, {ENXIO, 1167},    {ENODEV, 1167}, {EIO, 1117},
    {ETIMEDOUT, 1460}, {ELOOP, 1921},       {ECANCELED, 995},
};

constexpr TCodePair SocketCodes[] = {
    {EINTR, 10004},        {EBADF, 10009},       {EACCES, 10013},          {EFAULT, 10014},
    {EINVAL, 10022},       {EMFILE, 10024},      {EWOULDBLOCK, 10035},     {EINPROGRESS, 10036},
    {EALREADY, 10037},     {ENOTSOCK, 10038},    {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},   {ENOPROTOOPT, 10042}, {EPROTONOSUPPORT, 10043}, {EOPNOTSUPP, 10045},
    {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},  {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},
    {ENETUNREACH, 10051},  {ENETRESET, 10052},   {ECONNABORTED, 10053},    {ECONNRESET, 10054},
    {EPIPE, 10054},        {ENOBUFS, 10055},     {EISCONN, 10056},         {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},    {ETIMEDOUT, 10060},   {ECONNREFUSED, 10061},    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
};

int ToWin(std::span<const TCodePair> table, int err) {
    for (const TCodePair& pair : table) {
        if (pair.Errno == err)
            return pair.Win;
    }
    return ApplicationBit | err;
}

int ToErrno(std::span<const TCodePair> table, int win) {
    for (const TCodePair& pair : table) {
        if (pair.Win == win)
            return pair.Errno;
    }
    return 0;
}

} // namespace

int WinFileError(int err) {
    return ToWin(FileCodes, err);
}

int WinSocketError(int err) {
    return ToWin(SocketCodes, err);
}

std::string SystemTextForCode(int code) {
    if (const char* text = ResolverErrorText(code))
        return text;
    int err = 0;
    if (code > 0 && (code & ApplicationBit) != 0)
        err = code & ~ApplicationBit;
    else if (code >= 10000 && code < 12000)
        err = ToErrno(SocketCodes, code);
    else
        err = ToErrno(FileCodes, code);
    if (err <= 0)
        return {};
    return std::strerror(err);
}
