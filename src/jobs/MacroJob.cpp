#include "MacroJob.h"

#include "JobWindow.h"
#include "platform/Exceptions.h"

#include <algorithm>

namespace {

const std::string Esc = "\x1b";
const std::string UniversalExit = Esc + "%-12345X";

} // namespace

std::string MacroInvocation(int32_t macroNumber) {
    return UniversalExit + "@PJL ENTER LANGUAGE = PCL\n" + Esc + "E" + Esc + "&f" +
           std::to_string(macroNumber) + "y2X" + Esc + "E" + UniversalExit;
}

void SendMacro(TPrinterObj& destination, int32_t macroNumber) {
    const std::string bytes = MacroInvocation(macroNumber);
    const auto count = static_cast<int32_t>(bytes.size());
    TJobWindow* window = MainJobWindow();
    // A destination takes fewer bytes than offered only when the user gave up its wait (a
    // connect, a name look-up, a printer or device that stopped taking bytes): as in the file
    // job, the cancel is asked about, and after No the rest is offered again from the first byte
    // not taken. A half-sent invocation is never reported as sent.
    for (int32_t taken = 0; taken < count;) {
        int32_t done = 0;
        destination.Write(bytes.data() + taken, count - taken, done);
        taken += std::clamp(done, 0, count - taken);
        if (window == nullptr) {
            // Without a window nobody can be asked: a wait given up stays given up.
            if (taken < count)
                throw Exception("Canceled by user");
            continue;
        }
        window->ProcessMessages();
        HonourCancel(*window, destination.PrinterState());
    }
}
