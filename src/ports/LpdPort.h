#pragma once

#include "IPPort.h"
#include "LpdName.h"
#include "Port.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

// How long an LPD server may take for each thing it does.
struct TLpdTimes {
    std::chrono::milliseconds Connect = ConnectTimeLimit;
    // For the answer to each command and file: a server may write a large job to its disk
    // before it acknowledges it.
    std::chrono::milliseconds Answer = std::chrono::seconds(60);
    // For the text that may follow a refusal's byte.
    std::chrono::milliseconds RefusalText = std::chrono::seconds(1);
};

// A queue of an LPD server (RFC 1179), named "host[:port]/queue" (see TLpdName). The protocol
// gives the data file's size before its bytes, and a job's size is not known until its last
// Write (standard input, a pipe), so Write keeps the job in a temporary file, and Close sends
// it: "receive job", the data file and then the control file (the order BSD's lpr uses, so
// that a server that starts a job when its control file is complete has the data by then),
// each command and file acknowledged by the server's zero byte. That byte is the protocol's
// proof that the server holds the job; Close raises unless every one came, naming the server's
// answer (its byte and the text after it) when it refused. Each answer is awaited for at most
// TLpdTimes::Answer, in slices that run the wait hook; the bytes go out as on raw TCP.
//
// Nothing connects before Close, so a server is not held while the job's input pauses.
class TLpdPort final : public TPort {
public:
    explicit TLpdPort(const std::string& name, TLpdTimes times = {});
    TLpdPort(const TLpdPort&) = delete;
    TLpdPort& operator=(const TLpdPort&) = delete;
    ~TLpdPort() override;

    // LPD carries nothing back about a job: never any byte.
    void Read(void* buffer, int32_t count, int32_t& done) override;
    void Write(const void* buffer, int32_t count, int32_t& done) override;
    // Every byte Write took until Close has sent the job.
    size_t Gathered() const noexcept override { return static_cast<size_t>(FSpooled); }
    void Close() override;
    // Drops the kept job; a connection that is open is reset, and the server drops what it
    // received of the job.
    void Abort() noexcept override;

    const TLpdName& Name() const noexcept { return FName; }
    // The job's number in its file names (0 to 999).
    unsigned JobNumber() const noexcept { return FJobNumber; }
    // The server and the queue, as messages show them: "host:515/queue".
    std::string ShownName() const;

private:
    struct TCloseFile {
        void operator()(std::FILE* file) const noexcept { std::fclose(file); }
    };

    void SendJob(TIPPort& connection);
    void SendDataFile(TIPPort& connection, const std::string& dataName);
    void SendBytes(TIPPort& connection, const void* bytes, size_t count, const char* step);
    void AwaitAcknowledgement(TIPPort& connection, const char* step);
    std::string RefusalText(TIPPort& connection);
    [[noreturn]] void Fail(const char* step, int errorCode) const;

    TLpdName FName;
    TLpdTimes FTimes;
    unsigned FJobNumber;
    std::unique_ptr<std::FILE, TCloseFile> FSpool;
    int64_t FSpooled = 0;
    std::unique_ptr<TIPPort> FConnection;
};
