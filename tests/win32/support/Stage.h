#pragma once

#include <cstdint>
#include <string>

// The tests' line to the stage server (tests/win32/host), the native helper beside Wine: it
// runs capture printers on 127.0.0.1, points Wine's LPT devices at FIFOs or files and manages
// the private cupsd's raw queue. One connection per test; what a test made ends with it.
// Every request raises a test failure (through the returned text) rather than hanging: the
// server answers at once, and waits it is asked for carry their own bound.
class TStage {
public:
    TStage();
    TStage(const TStage&) = delete;
    TStage& operator=(const TStage&) = delete;
    ~TStage();

    // Empty when the stage answers; otherwise why it does not.
    const std::string& Problem() const { return FProblem; }

    struct TPrinter {
        int Id = -1;
        uint16_t Port = 0;
    };
    // A capture printer; resetAfter >= 0 resets its first connection after that many bytes.
    // settings, "name=value" words, give it more of the capture printer's options (see the
    // stage server's "printer" request).
    TPrinter StartPrinter(int resetAfter = -1, const std::string& settings = {});
    // Waits up to ms until the printer has at least jobs finished jobs; the count then.
    size_t WaitForJobs(const TPrinter& printer, size_t jobs, int ms = 20000);
    size_t Connections(const TPrinter& printer);
    // Waits up to ms until the printer has accepted at least count connections; the count then.
    size_t WaitForConnections(const TPrinter& printer, size_t count, int ms = 20000);
    std::string Job(const TPrinter& printer, size_t index);
    // Whether the sender ended the job's connection with a reset rather than an end of stream.
    bool SenderReset(const TPrinter& printer, size_t index);
    void Pause(const TPrinter& printer, bool paused);
    void Stop(const TPrinter& printer);

    // Points the Wine device (lpt1, lpt2) at a new file, a FIFO with a reader, or nothing.
    void MapDevice(const std::string& name, const std::string& kind);
    // What the device received: the file's bytes, or what the FIFO's reader has read once it
    // has at least least bytes (or ms have passed).
    std::string DeviceBytes(const std::string& name, size_t least = 0, int ms = 0);

    // Points the private cupsd's raw queue at the printer.
    void PointQueue(const std::string& queue, const TPrinter& printer);
    // How many jobs the queue has had, and the title of the last one.
    std::pair<int, std::string> QueueJobs(const std::string& queue);

private:
    std::string Request(const std::string& line);
    std::string RequestBytes(const std::string& line);
    std::string ReadLine();
    std::string ReadBytes(size_t count);

    uintptr_t FSocket = ~uintptr_t{0};
    std::string FProblem;
};
