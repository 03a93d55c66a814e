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

void HonourCancel(TJobWindow& window) {
    if (!window.CancelRequested())
        return;
    if (window.ConfirmCancel())
        throw Exception("Canceled by user");
    window.SetCancelRequested(false);
}
