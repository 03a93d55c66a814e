#include "PjlPrinter.h"

#include "PjlExchange.h"
#include "StatusCheck.h"
#include "ports/Port.h"

#include <chrono>
#include <random>

std::string UniquePjlJobName() {
    std::random_device random;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const uint64_t mixed = (uint64_t{random()} << 32 | random()) ^ static_cast<uint64_t>(now);
    std::string name = "KESTROLYN ";
    for (int shift = 60; shift >= 0; shift -= 4)
        name += "0123456789ABCDEF"[(mixed >> shift) & 0xF];
    return name;
}

TPjlPrinter::TPjlPrinter(std::unique_ptr<TPrinterIP> printer, TPjlPrinterOptions options)
    : TForwardingDestination(std::move(printer)), FPrinter(static_cast<TPrinterIP&>(Destination())),
      FOptions(std::move(options)) {}

void TPjlPrinter::Canceled() {
    FPrinter.Abort();
    throw Exception("Canceled by user");
}

bool TPjlPrinter::Open() {
    FOutcome = TJobOutcome();
    if (!FPrinter.Open())
        return false;
    try {
        if (FOptions.Check)
            CheckState();
        if (FOptions.Confirm) {
            FJobName = UniquePjlJobName();
            const std::string header = std::string(PjlUel) + "@PJL USTATUS JOB=ON\r\n" +
                                       "@PJL JOB NAME=\"" + FJobName + "\"\r\n" + PjlUel;
            if (!WriteWhole(FPrinter, header))
                Canceled();
        }
    } catch (...) {
        // The run aborts only destinations that opened: this one did not.
        FPrinter.Abort();
        throw;
    }
    return true;
}

void TPjlPrinter::CheckState() {
    CheckPrinterState(FPrinter, FOptions);
}

void TPjlPrinter::Close() {
    if (!FOptions.Confirm) {
        FPrinter.Close();
        return;
    }
    // The printer answers in the order it reads: what it sent before the echo of the line just
    // before EOJ, it sent before it read the EOJ, and no END from then is this job's.
    const std::string trailer = std::string(PjlUel) + "@PJL ECHO " + FJobName + "\r\n" +
                                "@PJL EOJ NAME=\"" + FJobName + "\"\r\n" + PjlUel;
    if (!WriteWhole(FPrinter, trailer))
        Canceled();
    TPjlReadback reader;
    TPjlJobEvent end;
    bool echoed = false;
    TAnswerWait wait = TAnswerWait::TimedOut;
    try {
        wait = AwaitAnswer(FPrinter, reader, FOptions.ConfirmLimit, [&](const TPjlAnswer& a) {
            if (!echoed) {
                echoed = a.Kind == TPjlAnswer::TKind::Echo && a.Echo == FJobName;
                return false;
            }
            // Answers about other jobs (a name that only begins like this one's is another's),
            // and this job's START, are not its end.
            if (a.Kind != TPjlAnswer::TKind::Job || !a.Job.End || a.Job.Name != FJobName)
                return false;
            end = a.Job;
            return true;
        });
    } catch (const EPortError&) {
        // The way back failed; whether the bytes arrived is for the port's Close to say.
    }
    if (wait == TAnswerWait::Abandoned)
        Canceled();
    FPrinter.Close();
    if (wait != TAnswerWait::Answered) {
        FOutcome = {TJobGrade::Delivered, "not confirmed", -1, 0};
        return;
    }
    if (!end.Result.empty() && end.Result != "OK") {
        // The printer's word goes to a terminal: escaped, it cannot act on it.
        const std::string result = EscapedText(end.Result);
        FOutcome = {TJobGrade::Failed, result, end.Pages, 0};
        throw EPrinterError(FPrinter.PortName() + ": the printer ended the job with " + result);
    }
    FOutcome = {TJobGrade::Printed, {}, end.Pages, 0};
}
