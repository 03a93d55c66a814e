#pragma once

#include "support/Stage.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// The capture printer of the shared suites (tools/CapturePrinter.h) on Windows: the same
// printer, run natively by the stage server beside Wine, with the options and questions those
// suites use. Each one holds its own line to the stage server, which serves one line at a
// time: one printer at a time, and none beside a TStage of the test's own.
enum class TCaptureEnd { None, Reset, Close, EndThenClose };

struct TCaptureFault {
    TCaptureEnd End = TCaptureEnd::None;
    size_t After = 0;
};

struct TCaptureOptions {
    bool Paused = false;
    TCaptureFault EveryConnection;
    int ResetFirstAfter = -1;
    bool EndAtOnce = false;
    int SlowReadMs = 0;
    int SlowReadBytes = 512;
};

class TCapturePrinter {
public:
    explicit TCapturePrinter(const TCaptureOptions& options = {});
    TCapturePrinter(const TCapturePrinter&) = delete;
    TCapturePrinter& operator=(const TCapturePrinter&) = delete;

    uint16_t Port() const { return FPrinter.Port; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(FPrinter.Port); }
    bool WaitForJobs(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20));
    bool WaitForConnections(size_t count,
                            std::chrono::milliseconds limit = std::chrono::seconds(20));
    std::vector<std::string> Jobs();
    std::string Job(size_t index);
    size_t JobCount();
    size_t ConnectionCount();
    void SetPaused(bool paused);

private:
    // The stage stays reachable for the printer's questions, also from const callers.
    mutable TStage FStage;
    TStage::TPrinter FPrinter;
};
