#pragma once

#include "../Spooler.h"

#include <cstdint>
#include <utility>

// A job's status bits (JOB_INFO_1's Status) and a printer's status bits and attributes
// (PRINTER_INFO_2's Status and Attributes), with the values of winspool.h, read as the states and
// IPP reason keywords the scheduler on other systems gives. The Windows spooler has no words of
// its own for them.
enum : uint32_t {
    JobStatusPaused = 0x1,
    JobStatusErrorBit = 0x2,
    JobStatusDeletingBit = 0x4,
    JobStatusSpooling = 0x8,
    JobStatusPrinting = 0x10,
    JobStatusOfflineBit = 0x20,
    JobStatusPaperOutBit = 0x40,
    JobStatusPrinted = 0x80,
    JobStatusDeletedBit = 0x100,
    JobStatusBlockedDevq = 0x200,
    JobStatusUserInterventionBit = 0x400,
    JobStatusRestart = 0x800,
    JobStatusComplete = 0x1000,
    JobStatusRetained = 0x2000, // JOB_STATUS_RETAINED, which older headers lack
};

enum : uint32_t {
    PrinterStatusPaused = 0x1,
    PrinterStatusError = 0x2,
    PrinterStatusPendingDeletion = 0x4,
    PrinterStatusPaperJam = 0x8,
    PrinterStatusPaperOut = 0x10,
    PrinterStatusPaperProblem = 0x40,
    PrinterStatusOffline = 0x80,
    PrinterStatusPrinting = 0x400,
    PrinterStatusOutputBinFull = 0x800,
    PrinterStatusProcessing = 0x4000,
    PrinterStatusTonerLow = 0x20000,
    PrinterStatusNoToner = 0x40000,
    PrinterStatusUserIntervention = 0x100000,
    PrinterStatusDoorOpen = 0x400000,
    PrinterAttributeWorkOffline = 0x400,
};

// The job's state: deleted wins over everything, then a job its printer's driver cannot print
// (aborted, as the scheduler elsewhere aborts a document it cannot print), a printer condition
// that stops it, a pause that holds it, printing, and the end.
inline TSpoolJobStatus SpoolJobStatusOf(uint32_t status) {
    TSpoolJobStatus job;
    if ((status & (JobStatusDeletingBit | JobStatusDeletedBit)) != 0) {
        job.State = TSpoolJobState::Cancelled;
    } else if ((status & JobStatusBlockedDevq) != 0) {
        job.State = TSpoolJobState::Aborted;
        job.Reasons.emplace_back("document-unprintable-error");
    } else if ((status & (JobStatusErrorBit | JobStatusOfflineBit | JobStatusPaperOutBit |
                          JobStatusUserInterventionBit)) != 0) {
        job.State = TSpoolJobState::Stopped;
        job.Reasons.emplace_back("printer-stopped");
    } else if ((status & JobStatusPaused) != 0) {
        job.State = TSpoolJobState::Held;
        job.Reasons.emplace_back("job-hold-until-specified");
    } else if ((status & (JobStatusPrinted | JobStatusComplete | JobStatusRetained)) != 0) {
        job.State = TSpoolJobState::Completed;
    } else if ((status & (JobStatusSpooling | JobStatusPrinting)) != 0) {
        job.State = TSpoolJobState::Processing;
    }
    return job;
}

inline TSpoolPrinterStatus SpoolPrinterStatusOf(uint32_t status, uint32_t attributes) {
    static const std::pair<uint32_t, const char*> reasons[] = {
        {PrinterStatusPaused, "paused"},
        {PrinterStatusError, "other-error"},
        {PrinterStatusPaperJam, "media-jam-error"},
        {PrinterStatusPaperOut, "media-empty-error"},
        {PrinterStatusPaperProblem, "media-needed-error"},
        {PrinterStatusOffline, "offline-report"},
        {PrinterStatusOutputBinFull, "output-area-full-error"},
        {PrinterStatusTonerLow, "toner-low-warning"},
        {PrinterStatusNoToner, "toner-empty-error"},
        {PrinterStatusUserIntervention, "other-error"},
        {PrinterStatusDoorOpen, "door-open-error"},
    };
    TSpoolPrinterStatus printer;
    for (const auto& [bit, keyword] : reasons) {
        if ((status & bit) != 0)
            printer.Reasons.emplace_back(keyword);
    }
    if ((attributes & PrinterAttributeWorkOffline) != 0 && (status & PrinterStatusOffline) == 0)
        printer.Reasons.emplace_back("offline-report");
    // A paused printer, or one set to work off-line, keeps its jobs: stopped, as a disabled
    // queue is.
    if ((status & PrinterStatusPaused) != 0 || (attributes & PrinterAttributeWorkOffline) != 0)
        printer.State = TSpoolPrinterState::Stopped;
    else if ((status & (PrinterStatusPrinting | PrinterStatusProcessing)) != 0)
        printer.State = TSpoolPrinterState::Processing;
    printer.AcceptingJobs = (status & PrinterStatusPendingDeletion) == 0;
    return printer;
}
