#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// The text of a progress line in at most width columns: "NAME  1.2 MiB of 4.0 MiB  30%  512
// KiB/s", or the running count alone when the size is unknown (size < 0: a pipe, a device).
// What does not fit goes in this order: the front of the name, the rate, the total, the name.
// bytesPerSecond < 0: no rate yet.
std::string ProgressText(const std::string& label, int64_t done, int64_t size,
                         double bytesPerSecond, size_t width);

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
    // Bytes the printer took.
    void Add(int64_t bytes) { FDone += bytes; }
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
    TClock::time_point FStarted{};
    TClock::time_point FDrawn{};
    int64_t FDrawnPercent = -1;
    bool FStartedLine = false;
    size_t FShownWidth = 0; // of what the line shows now; 0 when it shows nothing
};
