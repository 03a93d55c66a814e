#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// How the capture printer answers PJL. By default it answers nothing, as a printer without PJL
// (or with PJL answers switched off) does.
struct TCapturePjlOptions {
    bool Answer = false;
    int StatusCode = 10001; // INFO STATUS's CODE
    std::string Display = "READY";
    bool Online = true;
    std::string Model = "Kestrolyn Capture Printer"; // INFO ID
    // The LANGUAGES section of its INFO CONFIG answer, one name a line; empty: the answer has
    // none (it names its trays alone).
    std::vector<std::string> Languages;
    int Pages = 1;                         // PAGES of a job's END
    std::string Result;                    // RESULT of a job's END; empty: none
    std::chrono::milliseconds EndDelay{0}; // from EOJ to END
    bool CloseBeforeEnd = false;           // closes the connection at EOJ instead of announcing END
    // Faults: announces the END as soon as the JOB line arrives, before the job's data and its
    // EOJ, and none after it (a stale or forged END)...
    bool EndAtJobStart = false;
    // ...or names another job in the END: the job's own name with this appended.
    std::string EndNameSuffix;
};

// Makes the printer answer PJL in a state: "ready" (code 10001), "paper-out" (41302, off-line)
// or "offline" (10002). False, and nothing changed, for any other name.
bool SetPjlState(TCapturePjlOptions& pjl, const std::string& state);

// One connection's PJL conversation: sees the bytes as they arrive and says what to send back.
// Looks only at "@PJL" lines (a line begins after LF or at a UEL), so a job's own data passes
// unread; lines are kept to a bound, so binary data cannot grow it.
class TCapturePjl {
public:
    explicit TCapturePjl(TCapturePjlOptions options) : FOptions(std::move(options)) {}

    // The bytes arrived; the answers they ask for, to send now (possibly empty).
    std::string Take(const char* data, size_t size);
    // The END that has come due by now, or nothing.
    std::string Due(std::chrono::steady_clock::time_point now);
    // True once an EOJ arrived on a printer told to close before END.
    bool CloseNow() const { return FCloseNow; }

private:
    std::string Command(const std::string& line);
    std::string StatusAnswer() const;
    std::string ConfigAnswer() const;
    static std::string EchoAnswer(const std::string& line);

    TCapturePjlOptions FOptions;
    std::string FLine;
    bool FOverlong = false;
    bool FJobStatus = false; // USTATUS JOB=ON was asked
    std::optional<std::chrono::steady_clock::time_point> FEndAt;
    std::string FEndName;
    bool FCloseNow = false;
};

// A printer that never stops talking: it listens on 127.0.0.1, accepts one connection and sends
// lines of junk (no PJL answer among them) as fast as the other side reads them, reading and
// dropping what it is sent, until it is destroyed or its lifetime passes. Port() is 0 when it
// could not listen.
class TPjlFlood {
public:
    explicit TPjlFlood(std::chrono::seconds lifetime = std::chrono::seconds(20));
    TPjlFlood(const TPjlFlood&) = delete;
    TPjlFlood& operator=(const TPjlFlood&) = delete;
    ~TPjlFlood();

    uint16_t Port() const { return FPort; }
    // "127.0.0.1:port".
    std::string Address() const { return "127.0.0.1:" + std::to_string(FPort); }
    // True once it accepted its connection.
    bool Connected() const { return FConnected; }

private:
    void Serve(std::chrono::steady_clock::time_point end);

    int FListen = -1;
    uint16_t FPort = 0;
    std::atomic<bool> FStopping{false};
    std::atomic<bool> FConnected{false};
    std::thread FThread;
};
