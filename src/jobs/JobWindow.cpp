#include "JobWindow.h"

#include "platform/Exceptions.h"

namespace {

TJobWindow* TheMainJobWindow = nullptr;

} // namespace

TJobWindow* MainJobWindow() {
    return TheMainJobWindow;
}

void SetMainJobWindow(TJobWindow* window) {
    TheMainJobWindow = window;
}

void HonourCancel(TJobWindow& window, const std::string& printerState) {
    if (!window.CancelRequested())
        return;
    if (window.ConfirmCancel()) {
        throw Exception(printerState.empty() ? "Canceled by user"
                                             : "Canceled by user (" + printerState + ")");
    }
    window.SetCancelRequested(false);
}
