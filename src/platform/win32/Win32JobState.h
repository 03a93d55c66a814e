#pragma once

#include "../ErrorCodes.h"
#include "../Waits.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

// A spooled job's status bits (JOB_INFO_1's Status), with the values of winspool.h.
enum : uint32_t {
    JobStatusError = 0x2,
    JobStatusDeleting = 0x4,
    JobStatusOffline = 0x20,
    JobStatusPaperOut = 0x40,
    JobStatusDeleted = 0x100,
    JobStatusBlocked = 0x200,
    JobStatusUserIntervention = 0x400,
};

// A job the spooler deletes is lost, and so is one the printer's driver cannot print (blocked:
// it stays in the queue until someone changes the printer, which is no delivery). An error,
// offline or out-of-paper status is the printer's condition, which the spooler waits out
// itself, holding the job until the printer takes it.
enum class TJobStanding { Taken, Cancelled, Refused, HeldUp };

inline TJobStanding JudgeJobStatus(uint32_t status) {
    if ((status & (JobStatusDeleting | JobStatusDeleted)) != 0)
        return TJobStanding::Cancelled;
    if ((status & JobStatusBlocked) != 0)
        return TJobStanding::Refused;
    if ((status &
         (JobStatusError | JobStatusOffline | JobStatusPaperOut | JobStatusUserIntervention)) != 0)
        return TJobStanding::HeldUp;
    return TJobStanding::Taken;
}

// The code that tells what holds a job up.
inline uint32_t HeldUpCode(uint32_t status) {
    return (status & JobStatusPaperOut) != 0 ? uint32_t{ERROR_OUT_OF_PAPER}
                                             : uint32_t{ERROR_NOT_READY};
}

// Waits, in slices that run the wait hook and at most limit, while the printer holds the job
// up. status reads the job's status: nullopt once the spooler no longer lists the job, which
// has then left it for the printer. 0 when the job is taken; else ERROR_PRINT_CANCELLED when
// it was deleted or its driver cannot print it (the caller deletes such a job, so that it
// never prints after its failure was told), ERROR_OPERATION_ABORTED when the hook gave the
// wait up, and the printer's condition (ERROR_OUT_OF_PAPER, ERROR_NOT_READY) when it still
// held the job at the limit.
inline uint32_t AwaitJobTaken(const std::function<std::optional<uint32_t>()>& status,
                              std::chrono::milliseconds limit) {
    const TWaitBound bound = TWaitBound::After(limit);
    for (;;) {
        const std::optional<uint32_t> now = status();
        if (!now)
            return 0;
        switch (JudgeJobStatus(*now)) {
        case TJobStanding::Taken:
            return 0;
        case TJobStanding::Cancelled:
        case TJobStanding::Refused:
            return ERROR_PRINT_CANCELLED;
        case TJobStanding::HeldUp:
            break;
        }
        if (bound.Expired())
            return HeldUpCode(*now);
        std::this_thread::sleep_for(bound.NextSlice());
        if (RunWaitHook() == TWaitVerdict::Abandon)
            return ERROR_OPERATION_ABORTED;
    }
}
