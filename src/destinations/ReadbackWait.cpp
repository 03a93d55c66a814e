#include "ReadbackWait.h"

#include <thread>

TAnswerWait AwaitReadback(TPrinterIP& printer, const TWaitBound& bound,
                          const std::function<bool(const char* data, size_t size)>& take) {
    // Small reads: a device's read waits up to a millisecond a byte for bytes to come.
    char buffer[128];
    for (;;) {
        int32_t done = 0;
        printer.ReadBack(buffer, sizeof buffer, done);
        if (done > 0 && take(buffer, static_cast<size_t>(done)))
            return TAnswerWait::Answered;
        // A printer that sends on and on without answering is held to the same bound.
        if (bound.Expired())
            return TAnswerWait::TimedOut;
        if (done == 0)
            std::this_thread::sleep_for(bound.NextSlice());
        if (RunWaitHook() == TWaitVerdict::Abandon)
            return TAnswerWait::Abandoned;
    }
}
