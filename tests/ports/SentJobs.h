#pragma once

#include "platform/Sockets.h"
#include "ports/IPPort.h"
#include "support/GiveUpHook.h"
#include "support/MessageOf.h"

#include <algorithm>
#include <string>

// What the delivery cases share: a job sent as the file job sends it, and a bare connection
// with a job sent as far as the printer takes it.

// Sends bytes as the file job does (1024-byte blocks, each offered until taken), then closes;
// the port's error, or "(nothing raised)". After an error the port is aborted, as the print
// run does.
inline std::string SendAndClose(TIPPort& port, const std::string& bytes) {
    std::string outcome = MessageOf([&] {
        for (size_t at = 0; at < bytes.size();) {
            const int32_t n = static_cast<int32_t>(std::min<size_t>(1024, bytes.size() - at));
            int32_t done = 0;
            port.Write(bytes.data() + at, n, done);
            at += static_cast<size_t>(done);
        }
        port.Close();
    });
    port.Abort();
    return outcome;
}

// A connection of the real socket layer to a printer, with the job sent as far as it goes
// before the printer stops taking bytes; for the delivery wait alone, with bounds a test can
// wait out.
class TSentConnection {
public:
    TSentConnection(uint16_t port, const std::string& bytes) {
        TSockAddrIn address;
        address.Family = AF_INET_FAMILY;
        address.Address = InetAddr("127.0.0.1");
        address.Port = HostToNetShort(port);
        FSocket = SocketApi().Socket(AF_INET_FAMILY, SOCK_STREAM_TYPE, 0);
        if (SocketApi().Connect(FSocket, address, ConnectTimeLimit) != 0)
            return;
        TGiveUpHook blocked(20); // a printer that stops taking bytes blocks the send
        for (size_t at = 0; at < bytes.size();) {
            const int sent = SocketApi().Send(FSocket, bytes.data() + at,
                                              static_cast<int32_t>(bytes.size() - at), 0);
            if (sent <= 0)
                break;
            at += static_cast<size_t>(sent);
        }
    }
    TSentConnection(const TSentConnection&) = delete;
    TSentConnection& operator=(const TSentConnection&) = delete;
    ~TSentConnection() { SocketApi().CloseSocket(FSocket); }

    TSocket Socket() const { return FSocket; }

private:
    TSocket FSocket = INVALID_SOCKET;
};
