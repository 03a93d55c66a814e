#include "MacroJob.h"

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

void SendMacro(TPrinterObj& destination, int32_t macroNumber, IJobObserver* observer) {
    const std::string bytes = MacroInvocation(macroNumber);
    const auto count = static_cast<int32_t>(bytes.size());
    // A destination takes fewer bytes than offered only when the user gave up its wait (a
    // connect, a name look-up, a printer or device that stopped taking bytes): as in the file
    // job, the cancel is asked about, and after No the rest is offered again from the first byte
    // not taken. A half-sent invocation is never reported as sent.
    for (int32_t taken = 0; taken < count;) {
        int32_t done = 0;
        destination.Write(bytes.data() + taken, count - taken, done);
        done = std::clamp(done, 0, count - taken);
        taken += done;
        if (observer == nullptr) {
            // Nobody can be asked: a wait given up stays given up.
            if (taken < count)
                throw Exception("Canceled by user");
            continue;
        }
        observer->BytesTaken(done);
        observer->ProcessMessages();
        HonourCancel(*observer, destination.PrinterState());
    }
}
