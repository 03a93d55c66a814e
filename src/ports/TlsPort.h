#pragma once

#include "IPPort.h"
#include "Port.h"
#include "platform/Tls.h"

#include <chrono>
#include <memory>
#include <string>

// The port of a printer that takes raw data over TLS when its name gives none.
constexpr int32_t TlsDefaultPort = 9143;

// How long a TLS printer may take for what it does besides taking bytes (which is bounded as
// on raw TCP, by SendStallLimit).
struct TTlsTimes {
    std::chrono::milliseconds Connect = ConnectTimeLimit;
    std::chrono::milliseconds Handshake = std::chrono::seconds(30);
    // For the printer's close_notify after ours: it sends it once it has read the whole job.
    std::chrono::milliseconds Closing = SendStallLimit;
};

// A printer's raw port over TLS, named "host[:port]" as a network port is (see TIPName), port
// 9143 unless given. It connects and shakes hands at the first Read or Write. The printer's
// certificate is trusted on first use: its SHA-256 fingerprint is pinned in the store (see
// TlsPins.h) and every later connection must show the same, else the port refuses it with both
// fingerprints and sends nothing. Write gathers up to a TLS record's worth before it sends.
// Close sends what is gathered and proves delivery: close_notify goes out, the printer's
// close_notify (or end of stream) is awaited, then the connection ends as on raw TCP.
class TTlsPort final : public TPort {
public:
    explicit TTlsPort(const std::string& name, TTlsTimes times = {});
    TTlsPort(const TTlsPort&) = delete;
    TTlsPort& operator=(const TTlsPort&) = delete;
    ~TTlsPort() override;

    void Read(void* buffer, int32_t count, int32_t& done) override;
    void Write(const void* buffer, int32_t count, int32_t& done) override;
    bool Flush() override;
    size_t Gathered() const noexcept override { return FGathered.size(); }
    void Close() override;
    void Abort() noexcept override;

    // "host:port" as the pins name it.
    const std::string& HostPort() const noexcept { return FHostPort; }

    static constexpr size_t GatherSize = 16384;

private:
    bool EnsureOpen();
    void CheckPin();
    bool SendGathered();
    [[noreturn]] void Fail(const std::string& operation, int errorCode) const;

    TIPName FName;
    std::string FHostPort;
    TTlsTimes FTimes;
    std::unique_ptr<TIPPort> FConnection;
    std::unique_ptr<ITlsSession> FSession;
    std::string FGathered;
};
