#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A stand-in for a printer's raw port over TLS on 127.0.0.1, for tests: it takes one connection
// at a time with the certificate and key (PEM files) it was given, keeps the bytes each brought,
// and answers the client's close_notify with its own. It stops by itself after its lifetime.
class TTlsServer {
public:
    TTlsServer(const std::string& certificateFile, const std::string& keyFile,
               std::chrono::seconds lifetime = std::chrono::seconds(60));
    TTlsServer(const TTlsServer&) = delete;
    TTlsServer& operator=(const TTlsServer&) = delete;
    ~TTlsServer();

    uint16_t Port() const { return FPort; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(FPort); }
    // Waits, bounded, until at least count connections have ended.
    bool WaitForJobs(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20));
    std::vector<std::string> Jobs();
    // Of each ended connection: whether the client ended it with close_notify.
    std::vector<bool> ClosedCleanly();
    // Each later connection is reset once it brought this many bytes.
    void ResetAfter(size_t bytes) {
        const std::lock_guard guard(FMutex);
        FResetAfter = bytes;
    }
    void Stop();

private:
    void Serve();
    bool Running();

    void* FContext = nullptr; // SSL_CTX, kept out of this header
    int FListen = -1;
    uint16_t FPort = 0;
    std::chrono::steady_clock::time_point FEnd;
    bool FStopping = false;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<std::string> FJobs;
    std::vector<bool> FClean;
    size_t FResetAfter = SIZE_MAX;
    std::thread FThread;
};
