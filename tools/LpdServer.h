#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The points of an LPD exchange (RFC 1179) where a server answers.
enum class TLpdStep {
    ReceiveJob,     // "\2queue\n"
    ControlCommand, // "\2size name\n"
    ControlFile,    // the control file's bytes and its zero byte
    DataCommand,    // "\3size name\n"
    DataFile,       // the data file's bytes and its zero byte
};

// How the server misbehaves at one step, instead of its zero byte: it answers Byte followed by
// Text and ends the connection (Refuse), answers nothing and reads nothing more (Stall), or
// resets the connection (Reset).
enum class TLpdReaction { None, Refuse, Stall, Reset };

struct TLpdFault {
    TLpdStep At = TLpdStep::ReceiveJob;
    TLpdReaction Reaction = TLpdReaction::None;
    char Byte = 1;
    std::string Text;
};

// What one connection brought.
struct TLpdJob {
    std::string Queue;
    std::string ControlName;
    std::string Control;
    std::string DataName;
    std::string Data;
    // Every file was received whole and acknowledged, and the client ended the connection.
    bool Complete = false;
};

// A stand-in for an LPD server on 127.0.0.1, for tests and demos: it takes one connection at a
// time, keeps the control and data files of each job, and can refuse, stall or reset at a
// step. It stops by itself after its lifetime.
class TLpdServer {
public:
    explicit TLpdServer(TLpdFault fault = {},
                        std::chrono::seconds lifetime = std::chrono::seconds(120));
    TLpdServer(const TLpdServer&) = delete;
    TLpdServer& operator=(const TLpdServer&) = delete;
    ~TLpdServer();

    uint16_t Port() const { return FPort; }
    // "127.0.0.1:port/queue"
    std::string Queue(const std::string& queue) const;
    // Waits, bounded, until at least count connections have ended.
    bool WaitForJobs(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20));
    std::vector<TLpdJob> Jobs();
    void Stop();

private:
    bool Running();
    void Serve();
    TLpdJob Receive(int fd);
    // False when the connection is to end: the fault took over, or the client is gone.
    bool Answer(int fd, TLpdStep step);
    bool ReadLine(int fd, std::string& line);
    bool ReadBytes(int fd, size_t count, std::string& bytes);

    TLpdFault FFault;
    std::chrono::steady_clock::time_point FEnd;
    int FListen = -1;
    uint16_t FPort = 0;
    bool FStopping = false; // under FMutex
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<TLpdJob> FJobs;
    std::thread FThread;
};
