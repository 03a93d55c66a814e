#pragma once

#include "JobObserver.h"
#include "destinations/PrinterObj.h"

#include <cstdint>

// The progress of a file job as the printer sees it: the bytes the destination took, less those
// it says the printer has not acknowledged yet. A file that fits in the system's buffers is all
// taken at once; the printer reads it over seconds, and the progress follows the printer.
class TDeliveryProgress {
public:
    TDeliveryProgress(IJobObserver& observer, const TPrinterObj& destination)
        : FObserver(observer), FDestination(destination) {}

    // The file's size when the job began (0 or less: unknown or empty).
    void SetSize(int64_t size) noexcept {
        FSize = size;
        FStarted = true;
    }
    // Whether the file opened and its progress began: only then is there a bar to reset.
    bool Started() const noexcept { return FStarted; }
    // count more bytes taken by a Write.
    void Add(int64_t count) noexcept { FTaken += count; }
    int64_t Taken() const noexcept { return FTaken; }
    // Tells the observer the bytes acknowledged and their percentage of the size.
    void Report();
    // The same when the acknowledged count has grown since the last report: a wait that runs
    // this every slice redraws only what changed.
    void ReportGrowth();

private:
    int64_t Acknowledged() const noexcept;

    IJobObserver& FObserver;
    const TPrinterObj& FDestination;
    int64_t FSize = 0;
    int64_t FTaken = 0;
    int64_t FReported = 0;
    bool FStarted = false;
};

// The percentage of size that done is, 0 to 100; 100 for a size of 0 or less (a file that was
// empty when its size was taken and has grown since).
int Percentage(int64_t done, int64_t size);
