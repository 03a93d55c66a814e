#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// The text of a progress line in at most width columns: "NAME  1.2 MiB of 4.0 MiB  30%  512
// KiB/s", or the running count alone when the size is unknown (size < 0: a pipe, a device).
// What does not fit goes in this order: the front of the name, the rate, the total, the name.
// bytesPerSecond < 0: no rate yet. While every byte was taken and the printer has not read them
// all (waiting), "  waiting for the printer" follows, and goes before the rate and the total.
std::string ProgressText(const std::string& label, int64_t done, int64_t size,
                         double bytesPerSecond, size_t width, bool waiting = false);

// One line of progress on a terminal, rewritten in place as the job goes on and erased at the
// end. It stays left of the terminal's last column, so it never wraps: a wrapped line cannot
// be rewritten with a carriage return and would scroll. A disabled line writes nothing.
class TProgressLine {
public:
    using TClock = std::chrono::steady_clock;
    // columns: the width to fit; 0 asks the terminal each time the line is drawn (it may be
    // resized), then COLUMNS, then takes 80.
    TProgressLine(std::FILE* terminal, bool enabled, int columns = 0,
                  std::function<TClock::time_point()> now = TClock::now)
        : FOut(terminal), FEnabled(enabled), FColumns(columns), FNow(std::move(now)) {}
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;
    ~TProgressLine() { Erase(); }

    // A new job: its name and size in bytes (< 0 when unknown).
    void Start(std::string label, int64_t size);
    // Bytes the destination took.
    void Add(int64_t bytes) { FDone += bytes; }
    // Bytes the printer acknowledged in all; once told, the line counts these instead of the
    // bytes taken, which the system's buffers take long before the printer reads them.
    void Acknowledge(int64_t total) {
        FAcknowledged = total;
        FCountsAcknowledged = true;
    }
    // Every byte was taken; the job waits for the printer to read the rest.
    void WaitForPrinter() { FWaiting = true; }
    // Redraws the line when there is news: a new percentage, or a while since the last draw.
    void Show();
    void Erase() noexcept;

private:
    size_t Width() const;

    std::FILE* FOut;
    bool FEnabled;
    int FColumns;
    std::function<TClock::time_point()> FNow;
    std::string FLabel;
    int64_t FSize = -1;
    int64_t FDone = 0;
    int64_t FAcknowledged = 0;
    bool FCountsAcknowledged = false;
    bool FWaiting = false;
    TClock::time_point FStarted{};
    TClock::time_point FDrawn{};
    int64_t FDrawnPercent = -1;
    bool FStartedLine = false;
    size_t FShownWidth = 0; // of what the line shows now; 0 when it shows nothing
};
