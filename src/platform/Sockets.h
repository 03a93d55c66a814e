#pragma once

#include <cstdint>

// A socket interface shaped like Windows Sockets 1.1, so the ports keep one set of rules and
// error codes (Windows numbering) on every platform. Tests may install a fault-injecting fake.
using TSocket = intptr_t;
constexpr TSocket INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;
constexpr int AF_INET_FAMILY = 2;
constexpr int SOCK_STREAM_TYPE = 1;
constexpr uint32_t INADDR_NONE_VALUE = 0xffffffffu;

// An IPv4 endpoint; port and address in network byte order.
struct TSockAddrIn {
    uint16_t Family = 0;
    uint16_t Port = 0;
    uint32_t Address = 0;
};

class ISocketApi {
public:
    virtual ~ISocketApi() = default;
    virtual int WSAStartup(uint16_t version) = 0;
    virtual int WSACleanup() = 0;
    virtual TSocket Socket(int family, int type, int protocol) = 0;
    virtual int Connect(TSocket socket, const TSockAddrIn& address) = 0;
    virtual int Send(TSocket socket, const void* buffer, int32_t count, int flags) = 0;
    virtual int Recv(TSocket socket, void* buffer, int32_t count, int flags) = 0;
    // Bytes received and waiting; 0 on success, SOCKET_ERROR on failure.
    virtual int IoctlFionread(TSocket socket, uint32_t& pending) = 0;
    virtual int CloseSocket(TSocket socket) = 0;
    virtual int WSAGetLastError() = 0;
};

// The socket backend in use; SetSocketApi(nullptr) puts the real one back.
ISocketApi& SocketApi();
void SetSocketApi(ISocketApi* api);
ISocketApi& RealSocketApi();

// Dotted IPv4 text to an address in network byte order; INADDR_NONE_VALUE when it is none.
uint32_t InetAddr(const char* text);
uint16_t HostToNetShort(uint16_t value);
