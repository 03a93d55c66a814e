#include "SendCommand.h"

#include "ConsoleObserver.h"
#include "FleetSend.h"
#include "Interrupts.h"
#include "ProgressLine.h"
#include "SendArguments.h"
#include "SendDiscover.h"
#include "SendJobs.h"
#include "SendStatus.h"
#include "SendUsage.h"
#include "SpoolerProof.h"
#include "Terminal.h"
#include "platform/Process.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "platform/Waits.h"
#include "ports/UsbName.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// The spooler's printers, then the USB printers. A spooler that cannot be asked is an error,
// not an empty list.
int ListPrinters() {
    ISpoolerApi& spooler = SpoolerApi();
    const std::vector<std::string> names = spooler.Printers();
    if (const uint32_t code = spooler.GetLastError(); names.empty() && code != 0) {
        std::fprintf(stderr, "kestrolyn-send: Error listing printers. %s (%u)\n",
                     spooler.LastErrorText().c_str(), code);
        return SendPrinterError;
    }
    for (const std::string& name : names)
        std::printf("%s\n", name.c_str());
    // Then the USB printers plugged in, as the destinations that reach them whatever their
    // device's number at this boot.
    for (const std::string& form : ListUsbPrinterForms())
        std::printf("%s\n", form.c_str());
    return std::fflush(stdout) == 0 ? SendDelivered : SendFailed;
}

// KESTROLYN_PJL_WAIT_MS, when it is a whole number of 1 to 600000, bounds the wait for a PJL
// answer instead of the default.
void TakeAnswerBound(TSendRequest& request) {
    const char* text = std::getenv("KESTROLYN_PJL_WAIT_MS");
    if (!text || !*text)
        return;
    char* end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    if (*end == '\0' && ms >= 1 && ms <= 600000)
        request.AnswerBound = std::chrono::milliseconds(ms);
}

// A queue that wants a login asks for the password on the terminal, as lp does.
void AskPasswordsOnTerminal() {
    SpoolerApi().SetPasswordPrompt([](const std::string& question) {
        return AskPasswordOnTerminal(question, std::chrono::minutes(5));
    });
}

int ReportStatus(const TSendRequest& request) {
    CatchInterrupts();
    AskPasswordsOnTerminal();
    TScopedWaitHook hook(
        [] { return Interrupted() ? TWaitVerdict::Abandon : TWaitVerdict::Continue; });
    const int status = ShowPrinterStatus(request, stdout, stderr);
    return Interrupted() ? SendCanceled : status;
}

int Discover(const TSendRequest& request) {
    CatchInterrupts();
    TScopedWaitHook hook(
        [] { return Interrupted() ? TWaitVerdict::Abandon : TWaitVerdict::Continue; });
    return DiscoverPrinters(request.DiscoverBound, stdout, stderr);
}

int SendJobs(TSendRequest request) {
    CatchInterrupts();
    // A wait on the printer is given up once a signal asked to cancel.
    TScopedWaitHook hook(
        [] { return Interrupted() ? TWaitVerdict::Abandon : TWaitVerdict::Continue; });
    AskPasswordsOnTerminal();
    if (const int status = ChooseDefaultSpooler(request, stderr))
        return status;
    if (request.Fleet()) {
        // Lines as the jobs end only for a person watching; a summary always.
        TFleetConsole console;
        console.Live = !request.Quiet && ::isatty(STDOUT_FILENO);
        return SendToFleet(request, console, Interrupted);
    }
    TProgressLine progress(stderr, !request.Quiet && ::isatty(STDERR_FILENO));
    TConsoleObserver observer(progress, Interrupted);
    return SendRequested(request, observer, stdout, stderr, Interrupted);
}

// Whatever the action wrote to standard output must have reached it: a report that could not be
// written (a standard output closed or full) is an error, said on standard error.
int WithReportWritten(int status, bool outputClosed) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && !std::ferror(stdout))
        return status;
    std::string text = "the report could not be written to standard output";
    if (outputClosed)
        text += ": it is closed";
    else if (!flushed && error != 0)
        text += ": " + TrimMessageEnd(std::strerror(error));
    SayAsSend(stderr, text);
    return status == SendDelivered ? SendFailed : status;
}

int RunSendAction(const std::vector<std::string>& arguments) {
    TSendRequest request;
    try {
        request = ParseSendArguments(arguments);
    } catch (const EUsageError& error) {
        std::fprintf(stderr, "kestrolyn-send: %s\n%s", error.Message().c_str(),
                     SendTryHelpText().c_str());
        return SendUsage;
    } catch (const EArgumentsCanceled& error) {
        SayAsSend(stderr, error.Message());
        return SendCanceled;
    }
    TakeAnswerBound(request);
    switch (request.Action) {
    case TSendRequest::TAction::Help:
        std::fputs(SendUsageText().c_str(), stdout);
        return SendDelivered;
    case TSendRequest::TAction::Version:
        std::fputs(SendVersionText().c_str(), stdout);
        return SendDelivered;
    case TSendRequest::TAction::ListPrinters:
        return ListPrinters();
    case TSendRequest::TAction::Discover:
        return Discover(request);
    case TSendRequest::TAction::Status:
        return ReportStatus(request);
    case TSendRequest::TAction::Send:
        break;
    }
    return SendJobs(request);
}

} // namespace

int RunSendCommand(const std::vector<std::string>& arguments) {
    // A printer that goes away makes a write fail; it never ends the program.
    IgnoreBrokenPipes();
    const bool outputClosed = GuardClosedStandardOutput();
    return WithReportWritten(RunSendAction(arguments), outputClosed);
}
