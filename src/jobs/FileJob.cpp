#include "FileJob.h"

#include "DeliveryProgress.h"
#include "platform/ErrorCodes.h"
#include "platform/Exceptions.h"
#include "platform/UntypedFile.h"

#include <algorithm>

namespace {

// The next block of the file. A pipe's writer can keep the read waiting; a wait the user gave
// up asks, as after a Write, and the read goes on unless the cancel is confirmed.
int32_t ReadBlock(TUntypedFile& file, char* block, IJobObserver& observer,
                  const TPrinterObj& destination) {
    for (;;) {
        try {
            return file.BlockRead(block, FileJobBlockSize);
        } catch (const EInOutError& e) {
            if (e.ErrorCode() != ERROR_OPERATION_ABORTED)
                throw;
        }
        HonourCancel(observer, destination.PrinterState());
    }
}

// What the destination gathered goes out before the job may wait for its input: a printer fed
// by a pipe whose writer pauses gets every byte read so far, not when the next ones come.
void FlushBeforeWaiting(TPrinterObj& destination, IJobObserver& observer) {
    while (!destination.Flush())
        HonourCancel(observer, destination.PrinterState());
}

void SendBlocks(TPrinterObj& destination, TUntypedFile& file, TDeliveryProgress& progress,
                IJobObserver& observer) {
    progress.SetSize(file.Size());
    char block[FileJobBlockSize];
    // The end is where reading brings nothing: a size taken at the start can be wrong both ways
    // (files of /proc and /sys, pipes, a file that grows while it is sent).
    for (;;) {
        if (file.Buffered() == 0)
            FlushBeforeWaiting(destination, observer);
        const int32_t n = ReadBlock(file, block, observer, destination);
        if (n == 0)
            break;
        for (int32_t taken = 0; taken < n;) {
            int32_t done = 0;
            destination.Write(block + taken, n - taken, done);
            // A destination can only take what it was offered.
            done = std::clamp(done, 0, n - taken);
            taken += done;
            progress.Add(done);
            observer.BytesTaken(done);
            progress.Report();
            observer.ProcessMessages();
            HonourCancel(observer, destination.PrinterState());
        }
    }
}

} // namespace

void SendFileBlocks(TPrinterObj& destination, const std::string& fileName,
                    TDeliveryProgress& progress, IJobObserver& observer,
                    std::chrono::milliseconds stallBound) {
    TUntypedFile file(stallBound);
    file.Open(fileName);
    try {
        SendBlocks(destination, file, progress, observer);
    } catch (...) {
        file.Close();
        throw;
    }
    file.Close();
}

void SendFile(TPrinterObj& destination, const std::string& fileName, IJobObserver& observer,
              std::chrono::milliseconds stallBound) {
    TDeliveryProgress progress(observer, destination);
    try {
        SendFileBlocks(destination, fileName, progress, observer, stallBound);
    } catch (...) {
        if (progress.Started())
            observer.SetProgress(0);
        throw;
    }
    observer.SetProgress(0);
}
