#include "ProgressLine.h"

#include "Terminal.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A redraw at most this often when no new percentage calls for one: a terminal that is sent a
// line per block slows the job down.
constexpr std::chrono::milliseconds RedrawInterval{200};
// The rate shows once it means something.
constexpr std::chrono::milliseconds RateAfter{500};
// The shortest name worth showing, its "..." included.
constexpr size_t ShortestLabel = 8;

std::string Bytes(double count) {
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
    if (count < 1024)
        return std::to_string(static_cast<int64_t>(count)) + " B";
    int unit = -1;
    while (count >= 1024 && unit < 3) {
        count /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", count, units[unit]);
    return text;
}

// The end of the label in at most room bytes, "..." in front of what was cut, never starting in
// the middle of a UTF-8 character. A byte is at least as wide as the column it takes.
std::string Tail(const std::string& label, size_t room) {
    if (label.size() <= room)
        return label;
    size_t from = label.size() - (room - 3);
    while (from < label.size() && (static_cast<unsigned char>(label[from]) & 0xC0) == 0x80)
        ++from;
    return "..." + label.substr(from);
}

} // namespace

std::string ProgressText(const std::string& label, int64_t done, int64_t size,
                         double bytesPerSecond, size_t width, bool waiting) {
    const std::string count = Bytes(static_cast<double>(done));
    std::string percent;
    std::string total;
    if (size >= 0) {
        const int64_t shown = size == 0 ? 100 : std::min<int64_t>(done * 100 / size, 100);
        percent = "  " + std::to_string(shown) + "%";
        total = " of " + Bytes(static_cast<double>(size));
    }
    const std::string rate = bytesPerSecond >= 0 ? "  " + Bytes(bytesPerSecond) + "/s" : "";
    const std::string wait = waiting ? "  waiting for the printer" : "";
    const std::string tries[] = {count + total + percent + rate + wait,
                                 count + total + percent + wait,
                                 count + percent + wait,
                                 count + total + percent + rate,
                                 count + total + percent,
                                 count + percent};
    for (const std::string& stats : tries) {
        if (label.empty() && stats.size() <= width)
            return stats;
        if (stats.size() + 2 + std::min(label.size(), ShortestLabel) <= width)
            return Tail(label, width - stats.size() - 2) + "  " + stats;
    }
    return tries[5].substr(0, width);
}

void TProgressLine::Start(std::string label, int64_t size) {
    Erase();
    FLabel = std::move(label);
    FSize = size;
    FDone = 0;
    FAcknowledged = 0;
    FCountsAcknowledged = false;
    FWaiting = false;
    FStarted = FNow();
    FStartedLine = true;
    FDrawnPercent = -1;
}

size_t TProgressLine::Width() const {
    int columns = FColumns;
    if (columns <= 0)
        columns = TerminalColumns(FOut);
    if (columns <= 0) {
        const char* variable = std::getenv("COLUMNS");
        columns = variable ? std::atoi(variable) : 0;
    }
    if (columns <= 0)
        columns = 80;
    // The last column is left free: a terminal that writes into it may wrap at once.
    return static_cast<size_t>(columns - 1);
}

void TProgressLine::Show() {
    if (!FEnabled || !FStartedLine)
        return;
    const TClock::time_point now = FNow();
    const int64_t done = FCountsAcknowledged ? FAcknowledged : FDone;
    const int64_t percent = FSize > 0 ? done * 100 / FSize : -1;
    const bool news = FShownWidth == 0 || (percent >= 0 && percent != FDrawnPercent);
    if (!news && now - FDrawn < RedrawInterval)
        return;
    const auto elapsed = std::chrono::duration<double>(now - FStarted);
    const double rate =
        now - FStarted >= RateAfter ? static_cast<double>(done) / elapsed.count() : -1;
    const size_t width = Width();
    const std::string text = ProgressText(FLabel, done, FSize, rate, width, FWaiting);
    // The old text's tail is blanked where the new one is shorter (within a narrowed terminal).
    const size_t shown = std::min(FShownWidth, width);
    const size_t blank = shown > text.size() ? shown - text.size() : 0;
    std::fprintf(FOut, "\r%s%*s", text.c_str(), static_cast<int>(blank), "");
    std::fflush(FOut);
    FShownWidth = std::max(text.size(), shown);
    FDrawn = now;
    FDrawnPercent = percent;
}

void TProgressLine::Erase() noexcept {
    FStartedLine = false;
    if (FShownWidth == 0)
        return;
    std::fprintf(FOut, "\r%*s\r", static_cast<int>(FShownWidth), "");
    std::fflush(FOut);
    FShownWidth = 0;
}
