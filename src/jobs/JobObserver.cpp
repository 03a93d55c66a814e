#include "JobObserver.h"

#include "platform/Exceptions.h"

void HonourCancel(IJobObserver& observer, const std::string& printerState) {
    if (!observer.CancelRequested())
        return;
    if (observer.ConfirmCancel()) {
        throw Exception(printerState.empty() ? "Canceled by user"
                                             : "Canceled by user (" + printerState + ")");
    }
    observer.SetCancelRequested(false);
}
