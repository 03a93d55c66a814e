#pragma once

#include "Backend.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A print spooler interface shaped like the Windows spooler calls, so the spooler destination
// keeps one set of rules on every platform. Tests may install a scripted fake.
//
// Every wait on the spooler is bounded and cut into slices that run the wait hook (Waits.h).
// A call that fails says why through GetLastError and LastErrorText; a wait the user gave up
// fails with ERROR_OPERATION_ABORTED.
using TPrinterHandle = intptr_t; // 0: no printer

constexpr uint32_t DI_CHANNEL = 1;

struct TDocInfo1 {
    const char* pDocName = nullptr;
    const char* pOutputFile = nullptr;
    const char* pDatatype = nullptr;
};

struct TDocInfo2 {
    const char* pDocName = nullptr;
    const char* pOutputFile = nullptr;
    const char* pDatatype = nullptr;
    uint32_t dwMode = 0;
    uint32_t JobId = 0;
};

// A job's state as the spooler keeps it.
enum class TSpoolJobState { Pending, Held, Processing, Stopped, Completed, Cancelled, Aborted };

struct TSpoolJobStatus {
    TSpoolJobState State = TSpoolJobState::Pending;
    // Why it is in that state, as IPP keywords ("job-hold-until-specified"); none: empty.
    std::vector<std::string> Reasons;
    // The spooler's own words about the job, where it gave some.
    std::string Message;
};

// A printer's state as the spooler keeps it.
enum class TSpoolPrinterState { Idle, Processing, Stopped };

struct TSpoolPrinterStatus {
    TSpoolPrinterState State = TSpoolPrinterState::Idle;
    bool AcceptingJobs = true;
    // What the printer reports, as IPP printer-state-reasons keywords with their severity
    // suffix where it has one ("media-empty-error", "paused", "offline-report"); none: empty.
    std::vector<std::string> Reasons;
    std::string Message;
};

// Asks the user for the password the spooler wants, with the question to show ("Password for
// ann on localhost? "); nullopt when the user gave up. Called on the thread of the request,
// which waits meanwhile; the answer is used for that login only.
using TPasswordPrompt = std::function<std::optional<std::string>(const std::string& question)>;

class ISpoolerApi {
public:
    virtual ~ISpoolerApi() = default;
    // Who answers a spooler that asks for a login (a queue whose policy wants one). Without
    // one, such a request fails with ERROR_ACCESS_DENIED. The Windows spooler logs in as the
    // user itself and never asks.
    virtual void SetPasswordPrompt(const TPasswordPrompt& /*prompt*/) {}
    // The user name that the requests made on the calling thread name, and that a login is made
    // as: the session's user, until a password prompt lets the user log in as another, as the
    // scheduler's own dialogs do (set from the prompt, before it returns). The Windows spooler
    // logs in as the user itself: empty, and it cannot be changed.
    virtual std::string LoginUser() { return {}; }
    virtual void SetLoginUser(const std::string& /*user*/) {}
    // Opens a printer the spooler knows, with no printer defaults.
    virtual bool OpenPrinterA(const std::string& name, TPrinterHandle& handle) = 0;
    // Starts a document; the job number, or 0 when refused.
    virtual uint32_t StartDocPrinterA(TPrinterHandle handle, const TDocInfo2& info) = 0;
    virtual uint32_t StartDocPrinterA(TPrinterHandle handle, const TDocInfo1& info) = 0;
    virtual bool StartPagePrinter(TPrinterHandle handle) = 0;
    // Hands bytes to the document. A write whose wait the user gave up fails with
    // ERROR_OPERATION_ABORTED, written counting what was taken before; any other failure is
    // final for the document: every later write and its end fail too.
    virtual bool WritePrinter(TPrinterHandle handle, const void* buffer, uint32_t count,
                              uint32_t& written) = 0;
    virtual bool EndPagePrinter(TPrinterHandle handle) = 0;
    // Ends the document and confirms that the spooler took the job: false when it refused the
    // end of the document, or cancelled, aborted or lost the job.
    virtual bool EndDocPrinter(TPrinterHandle handle) = 0;
    // Releases the printer at once. A document still open is ended where that needs no wait,
    // otherwise dropped; nothing is confirmed.
    virtual bool ClosePrinter(TPrinterHandle handle) = 0;
    // The state of a job of the printer, as GetJob gives it: false, with the reason, when the
    // spooler cannot be asked or no longer knows the job.
    virtual bool GetJobA(TPrinterHandle handle, uint32_t job, TSpoolJobStatus& status) = 0;
    // The printer's state, whether it accepts jobs and why, as GetPrinter gives it.
    virtual bool GetPrinterA(TPrinterHandle handle, TSpoolPrinterStatus& status) = 0;
    // The user's default printer, as the system's own print commands choose it; false, with the
    // reason, when there is none or the spooler cannot be asked.
    virtual bool GetDefaultPrinterA(std::string& name) = 0;
    // The names of the installed printers, in the spooler's order; empty when it cannot tell,
    // and then GetLastError says why (it is 0 after a list that could be read).
    virtual std::vector<std::string> Printers() = 0;
    // The code of the last failure, in Windows numbering.
    virtual uint32_t GetLastError() = 0;
    // The text for that failure: the spooler's own words where it gave some, as FormatMessage
    // gives them on Windows.
    virtual std::string LastErrorText() = 0;
};

// How long the spooler backend waits for the spooler.
struct TSpoolerBounds {
    std::chrono::milliseconds Connect{5000};     // reaching it
    std::chrono::milliseconds Request{30000};    // its answer to one request, or taking data
    std::chrono::milliseconds PrinterList{5000}; // the whole printer list
};

using TSpoolerBackend = TBackend<ISpoolerApi>;
template <> std::unique_ptr<ISpoolerApi> TBackend<ISpoolerApi>::MakeReal();

// The spooler backend in use.
inline ISpoolerApi& SpoolerApi() {
    return TSpoolerBackend::Current();
}
// A real backend of its own with other bounds (tests shorten them).
std::unique_ptr<ISpoolerApi> NewSpoolerApi(const TSpoolerBounds& bounds);
