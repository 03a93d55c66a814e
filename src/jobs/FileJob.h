#pragma once

#include "DeliveryProgress.h"
#include "JobObserver.h"
#include "destinations/PrinterObj.h"
#include "platform/UntypedFile.h"

#include <string>

// Block size of the file job: every Write offers at most this many bytes.
constexpr int32_t FileJobBlockSize = 1024;

// Sends the file unchanged to an open destination, telling the observer the progress and the
// bytes taken and honouring a confirmed cancel after every Write. Raises EInOutError for the file
// (code 1460 when a pipe's writer sent nothing for stallBound), the destination's errors, and
// Exception "Canceled by user" (followed by what the printer reported, when it held the wait up).
void SendFile(TPrinterObj& destination, const std::string& fileName, IJobObserver& observer,
              std::chrono::milliseconds stallBound = FileStallBound);

// SendFile without the reset of the progress at its end: progress goes on following the printer
// while the caller's Close waits for it, and the caller sets it to 0 once the job has ended.
void SendFileBlocks(TPrinterObj& destination, const std::string& fileName,
                    TDeliveryProgress& progress, IJobObserver& observer,
                    std::chrono::milliseconds stallBound = FileStallBound);
