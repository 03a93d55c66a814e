#include "CupsSpooler.h"

#include "../ErrorCodes.h"
#include "../OffThread.h"
#include "SchedulerConnection.h"

#include <cups/cups.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// Document data is gathered into blocks of this size before it goes to the scheduler, so that
// the file job's small writes cost one send per block rather than one or two each.
constexpr size_t GatherSize = size_t{64} * 1024;

const char* const RawFormat = "application/vnd.cups-raw";

// The failure of the calling thread's last call, as GetLastError keeps it: threads that send to
// printers of their own at the same time each read their own. In the static TLS block: this
// module is loaded once and never unloaded, and LeakSanitizer's check at exit crashed on the
// lazily allocated block a loaded module's thread-local gets otherwise.
__attribute__((tls_model("initial-exec"))) thread_local TSpoolerFailure LastSpoolerFailure;

// One open printer: its own connection to the scheduler and the document on it.
struct TOpenPrinter {
    std::string Name;
    std::string Uri;
    std::unique_ptr<TSchedulerConnection> Connection;
    int Job = 0;
    bool DocumentOpen = false;
    std::string Gathered;
    bool HasData = false;
    // A document whose data could not be sent stays failed.
    std::optional<TSpoolerFailure> DocumentFailure;

    std::string Resource() const { return "/printers/" + Name; }
};

class TCupsSpoolerApi final : public ISpoolerApi {
public:
    explicit TCupsSpoolerApi(const TSpoolerBounds& bounds) : FBounds(bounds) {}

    bool OpenPrinterA(const std::string& name, TPrinterHandle& handle) override;
    // CUPS takes every document as a stream, so the direct-channel start is accepted.
    uint32_t StartDocPrinterA(TPrinterHandle handle, const TDocInfo2& info) override {
        return StartDocument(handle, info.pDocName, info.pDatatype);
    }
    uint32_t StartDocPrinterA(TPrinterHandle handle, const TDocInfo1& info) override {
        return StartDocument(handle, info.pDocName, info.pDatatype);
    }
    bool StartPagePrinter(TPrinterHandle handle) override { return Known(handle); }
    bool WritePrinter(TPrinterHandle handle, const void* buffer, uint32_t count,
                      uint32_t& written) override;
    bool EndPagePrinter(TPrinterHandle handle) override { return Known(handle); }
    bool EndDocPrinter(TPrinterHandle handle) override;
    bool ClosePrinter(TPrinterHandle handle) override;
    bool GetJobA(TPrinterHandle handle, uint32_t job, TSpoolJobStatus& status) override;
    bool GetPrinterA(TPrinterHandle handle, TSpoolPrinterStatus& status) override;
    bool GetDefaultPrinterA(std::string& name) override;
    void SetPasswordPrompt(const TPasswordPrompt& prompt) override {
        auto shared = prompt ? std::make_shared<const TPasswordPrompt>(prompt) : nullptr;
        std::lock_guard guard(FMutex);
        FPrompt = std::move(shared);
    }
    // libcups keeps the name per thread; empty: the session's user again.
    std::string LoginUser() override { return cupsUser(); }
    void SetLoginUser(const std::string& user) override {
        cupsSetUser(user.empty() ? nullptr : user.c_str());
    }
    std::vector<std::string> Printers() override;
    uint32_t GetLastError() override { return LastSpoolerFailure.Code; }
    std::string LastErrorText() override { return LastSpoolerFailure.Text; }

private:
    uint32_t StartDocument(TPrinterHandle handle, const char* title, const char* datatype);
    bool SendDocumentData(TOpenPrinter& printer, const char* data, uint32_t count,
                          uint32_t& written);
    bool ConfirmJob(TOpenPrinter& printer);
    // A request about the printer on its own connection; nullptr, with the reason kept, when
    // the talk failed or the scheduler refused it.
    TIpp Ask(TOpenPrinter& printer, TIpp request);
    TWaitBound RequestBound() const { return TWaitBound::After(FBounds.Request); }

    // Shared, so that a call the wait hook makes in the middle of another (a printer list
    // while a document is sent) cannot free the printer under it.
    std::shared_ptr<TOpenPrinter> Find(TPrinterHandle handle);
    bool Known(TPrinterHandle handle);
    bool SetLastError(TSpoolerFailure failure);
    bool SetLastError(uint32_t code, std::string text) {
        return SetLastError(TSpoolerFailure{code, std::move(text)});
    }

    const TSpoolerBounds FBounds;
    std::mutex FMutex;
    std::map<TPrinterHandle, std::shared_ptr<TOpenPrinter>> FPrinters;
    TPrinterHandle FLastHandle = 0;
    std::shared_ptr<const TPasswordPrompt> FPrompt;
    std::shared_ptr<const TPasswordPrompt> Prompt() {
        std::lock_guard guard(FMutex);
        return FPrompt;
    }
};

bool TCupsSpoolerApi::SetLastError(TSpoolerFailure failure) {
    LastSpoolerFailure = std::move(failure);
    return false;
}

std::shared_ptr<TOpenPrinter> TCupsSpoolerApi::Find(TPrinterHandle handle) {
    std::lock_guard guard(FMutex);
    const auto it = FPrinters.find(handle);
    return it == FPrinters.end() ? nullptr : it->second;
}

bool TCupsSpoolerApi::Known(TPrinterHandle handle) {
    return Find(handle) ? true : SetLastError(ERROR_INVALID_HANDLE, "The handle is invalid");
}

// The printer must be a queue of the scheduler itself: asked of it alone, never of printers
// found by browsing the network.
bool TCupsSpoolerApi::OpenPrinterA(const std::string& name, TPrinterHandle& handle) {
    handle = 0;
    auto printer = std::make_shared<TOpenPrinter>();
    printer->Name = name;
    printer->Uri = name.empty() ? std::string() : PrinterUri(name);
    if (printer->Uri.empty())
        return SetLastError(ERROR_INVALID_PRINTER_NAME, "The printer name is invalid");
    TSpoolerFailure failure;
    printer->Connection = TSchedulerConnection::Open(FBounds.Connect, failure);
    if (!printer->Connection)
        return SetLastError(failure);
    printer->Connection->SetPasswordPrompt(Prompt());
    TIpp request = NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printer->Uri);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    const TIpp answer =
        printer->Connection->Request(std::move(request), printer->Resource(), RequestBound());
    if (!answer)
        return SetLastError(printer->Connection->Failure());
    if (ippGetStatusCode(answer.get()) == IPP_STATUS_ERROR_NOT_FOUND)
        return SetLastError(ERROR_INVALID_PRINTER_NAME, AnswerText(answer.get()));
    if (!Succeeded(answer.get()))
        return SetLastError(Refusal(answer.get()));
    printer->Gathered.reserve(GatherSize);
    std::lock_guard guard(FMutex);
    handle = ++FLastHandle;
    FPrinters.emplace(handle, std::move(printer));
    return true;
}

uint32_t TCupsSpoolerApi::StartDocument(TPrinterHandle handle, const char* title,
                                        const char* datatype) {
    const std::shared_ptr<TOpenPrinter> printer = Find(handle);
    if (!printer)
        return SetLastError(ERROR_INVALID_HANDLE, "The handle is invalid");
    if (printer->DocumentOpen)
        return SetLastError(ERROR_INVALID_PARAMETER, "A document is open already");
    // The bytes go to the printer untouched: the only data type offered is raw.
    if (!datatype || std::string(datatype) != "RAW")
        return SetLastError(ERROR_INVALID_DATATYPE, "Only RAW documents are taken");
    const std::string documentName = title ? title : "";
    TSchedulerConnection& connection = *printer->Connection;

    TIpp create = NewRequest(IPP_OP_CREATE_JOB, printer->Uri);
    ippAddString(create.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                 documentName.c_str());
    const TIpp created = connection.Request(std::move(create), printer->Resource(), RequestBound());
    if (!created)
        return SetLastError(connection.Failure());
    ipp_attribute_t* jobId = ippFindAttribute(created.get(), "job-id", IPP_TAG_INTEGER);
    if (!Succeeded(created.get()) || !jobId)
        return SetLastError(Refusal(created.get()));
    const int job = ippGetInteger(jobId, 0);

    TIpp send = NewJobRequest(IPP_OP_SEND_DOCUMENT, printer->Uri, job);
    ippAddString(send.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr,
                 documentName.c_str());
    ippAddString(send.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 RawFormat);
    ippAddBoolean(send.get(), IPP_TAG_OPERATION, "last-document", 1);
    if (!connection.StartDocument(std::move(send), printer->Resource(), RequestBound())) {
        const TSpoolerFailure failure = connection.Failure();
        // The job would wait for its document for ever: cancelled where the connection lets.
        connection.Request(NewJobRequest(IPP_OP_CANCEL_JOB, printer->Uri, job), printer->Resource(),
                           RequestBound());
        return SetLastError(failure);
    }
    printer->Job = job;
    printer->DocumentOpen = true;
    printer->DocumentFailure.reset();
    printer->Gathered.clear();
    printer->HasData = false;
    return static_cast<uint32_t>(job);
}

bool TCupsSpoolerApi::WritePrinter(TPrinterHandle handle, const void* buffer, uint32_t count,
                                   uint32_t& written) {
    written = 0;
    const std::shared_ptr<TOpenPrinter> printer = Find(handle);
    if (!printer)
        return SetLastError(ERROR_INVALID_HANDLE, "The handle is invalid");
    if (!printer->DocumentOpen)
        return SetLastError(ERROR_INVALID_PARAMETER, "No document is open");
    if (printer->DocumentFailure)
        return SetLastError(*printer->DocumentFailure);
    const bool sent = SendDocumentData(*printer, static_cast<const char*>(buffer), count, written);
    printer->HasData = printer->HasData || written > 0;
    return sent;
}

// Takes the bytes into the gathered block; a full block goes to the scheduler. A send the user
// gave up stays queued and goes on with the next write, so nothing is lost or sent twice.
bool TCupsSpoolerApi::SendDocumentData(TOpenPrinter& printer, const char* data, uint32_t count,
                                       uint32_t& written) {
    TSchedulerConnection& connection = *printer.Connection;
    for (;;) {
        switch (connection.SendQueued(FBounds.Request)) {
        case TSchedulerConnection::TSendResult::Sent:
            break;
        case TSchedulerConnection::TSendResult::Abandoned:
            return SetLastError(ERROR_OPERATION_ABORTED,
                                SystemTextForCode(ERROR_OPERATION_ABORTED));
        case TSchedulerConnection::TSendResult::Failed:
            printer.DocumentFailure = connection.Failure();
            return SetLastError(connection.Failure());
        }
        if (written == count)
            return true;
        const size_t n = std::min<size_t>(count - written, GatherSize - printer.Gathered.size());
        printer.Gathered.append(data + written, n);
        written += static_cast<uint32_t>(n);
        if (printer.Gathered.size() == GatherSize) {
            connection.QueueDocument(printer.Gathered.data(), printer.Gathered.size());
            printer.Gathered.clear();
        }
    }
}

bool TCupsSpoolerApi::EndDocPrinter(TPrinterHandle handle) {
    const std::shared_ptr<TOpenPrinter> printer = Find(handle);
    if (!printer)
        return SetLastError(ERROR_INVALID_HANDLE, "The handle is invalid");
    if (!printer->DocumentOpen)
        return SetLastError(ERROR_INVALID_PARAMETER, "No document is open");
    printer->DocumentOpen = false;
    if (printer->DocumentFailure)
        return SetLastError(*printer->DocumentFailure);
    TSchedulerConnection& connection = *printer->Connection;
    connection.QueueDocument(printer->Gathered.data(), printer->Gathered.size());
    printer->Gathered.clear();
    const TIpp answer = connection.FinishDocument(FBounds.Request, RequestBound());
    if (!answer)
        return SetLastError(connection.Failure());
    if (!printer->HasData) {
        // Nothing to deliver. The scheduler refuses a document without data, and the job would
        // wait for one for ever: it is cancelled.
        if (!Succeeded(answer.get()))
            connection.Request(NewJobRequest(IPP_OP_CANCEL_JOB, printer->Uri, printer->Job),
                               printer->Resource(), RequestBound());
        return true;
    }
    if (!Succeeded(answer.get())) {
        const ipp_status_t status = ippGetStatusCode(answer.get());
        const bool jobGone =
            status == IPP_STATUS_ERROR_NOT_FOUND || status == IPP_STATUS_ERROR_NOT_POSSIBLE;
        return SetLastError(jobGone ? uint32_t{ERROR_PRINT_CANCELLED} : RefusalCode(status),
                            AnswerText(answer.get()));
    }
    return ConfirmJob(*printer);
}

// The scheduler took the document; the job must still be one it will print.
bool TCupsSpoolerApi::ConfirmJob(TOpenPrinter& printer) {
    TIpp request = NewJobRequest(IPP_OP_GET_JOB_ATTRIBUTES, printer.Uri, printer.Job);
    static const char* const wanted[] = {"job-state", "job-state-reasons", "job-state-message",
                                         "job-printer-state-message"};
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(wanted)), nullptr, wanted);
    TSchedulerConnection& connection = *printer.Connection;
    const TIpp answer = connection.Request(std::move(request), printer.Resource(), RequestBound());
    if (!answer)
        return SetLastError(connection.Failure());
    if (ippGetStatusCode(answer.get()) == IPP_STATUS_ERROR_NOT_FOUND)
        return SetLastError(ERROR_PRINT_CANCELLED, AnswerText(answer.get()));
    if (!Succeeded(answer.get()))
        return SetLastError(Refusal(answer.get()));
    int state = 0;
    if (JobEndedUnprinted(answer.get(), state))
        return SetLastError(ERROR_PRINT_CANCELLED, EndedJobText(answer.get(), state));
    return true;
}

bool TCupsSpoolerApi::ClosePrinter(TPrinterHandle handle) {
    std::shared_ptr<TOpenPrinter> printer;
    {
        std::lock_guard guard(FMutex);
        const auto it = FPrinters.find(handle);
        if (it == FPrinters.end()) {
            LastSpoolerFailure = {ERROR_INVALID_HANDLE, "The handle is invalid"};
            return false;
        }
        printer = std::move(it->second);
        FPrinters.erase(it);
    }
    // A document left open is ended where the socket takes the rest at once; otherwise the
    // connection simply closes and the scheduler drops the unfinished document.
    if (printer->DocumentOpen && !printer->DocumentFailure) {
        printer->DocumentOpen = false;
        printer->Connection->QueueDocument(printer->Gathered.data(), printer->Gathered.size());
        printer->Connection->FinishDocumentAtOnce();
    }
    return true;
}

TIpp TCupsSpoolerApi::Ask(TOpenPrinter& printer, TIpp request) {
    TSchedulerConnection& connection = *printer.Connection;
    TIpp answer = connection.Request(std::move(request), printer.Resource(), RequestBound());
    if (!answer) {
        SetLastError(connection.Failure());
        return nullptr;
    }
    if (ippGetStatusCode(answer.get()) == IPP_STATUS_ERROR_NOT_FOUND) {
        SetLastError(ERROR_INVALID_PARAMETER, AnswerText(answer.get()));
        return nullptr;
    }
    if (!Succeeded(answer.get())) {
        SetLastError(Refusal(answer.get()));
        return nullptr;
    }
    SetLastError(TSpoolerFailure{});
    return answer;
}

bool TCupsSpoolerApi::GetJobA(TPrinterHandle handle, uint32_t job, TSpoolJobStatus& status) {
    const std::shared_ptr<TOpenPrinter> printer = Find(handle);
    if (!printer)
        return SetLastError(ERROR_INVALID_HANDLE, "The handle is invalid");
    TIpp request = NewJobRequest(IPP_OP_GET_JOB_ATTRIBUTES, printer->Uri, static_cast<int>(job));
    static const char* const wanted[] = {"job-state", "job-state-reasons", "job-state-message",
                                         "job-printer-state-message"};
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(wanted)), nullptr, wanted);
    const TIpp answer = Ask(*printer, std::move(request));
    if (!answer)
        return false;
    status = JobStatusOf(answer.get());
    return true;
}

bool TCupsSpoolerApi::GetPrinterA(TPrinterHandle handle, TSpoolPrinterStatus& status) {
    const std::shared_ptr<TOpenPrinter> printer = Find(handle);
    if (!printer)
        return SetLastError(ERROR_INVALID_HANDLE, "The handle is invalid");
    TIpp request = NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printer->Uri);
    static const char* const wanted[] = {"printer-state", "printer-state-reasons",
                                         "printer-state-message", "printer-is-accepting-jobs"};
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(wanted)), nullptr, wanted);
    const TIpp answer = Ask(*printer, std::move(request));
    if (!answer)
        return false;
    status = PrinterStatusOf(answer.get());
    return true;
}

// What a look-up of the default printer found.
struct TFoundDefault {
    std::optional<std::string> Name;
    std::string Why;
};

// libcups knows how lp chooses the default (LPDEST, PRINTER, the lpoptions files, then the
// scheduler's default) but asks the scheduler where no hook runs: it does so on a thread of its
// own while this one waits in slices that run the hook, within the printer list's bound.
bool TCupsSpoolerApi::GetDefaultPrinterA(std::string& name) {
    name.clear();
    // libcups keeps the server per thread: the caller's goes with the question.
    const std::string server = cupsServer();
    // The hook the program handed the module: it has none of its own (CupsModuleEntry.cpp).
    auto outcome = RunOffThread(
        [server] {
            cupsSetServer(server.c_str());
            TFoundDefault found;
            cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
            if (dest)
                found.Name = dest->name;
            else if (cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND && cupsLastErrorString())
                found.Why = cupsLastErrorString();
            cupsFreeDests(dest ? 1 : 0, dest);
            return found;
        },
        TOffThreadWait{TWaitBound::After(FBounds.PrinterList), RunWaitHook, WaitSlice});
    switch (outcome.End) {
    case TOffThreadEnd::Done:
        break;
    case TOffThreadEnd::NotStarted:
        return SetLastError(ERROR_NOT_ENOUGH_MEMORY, "No thread could ask for the default printer");
    case TOffThreadEnd::TimedOut:
        return SetLastError(ERROR_TIMEOUT, "The print scheduler did not answer in time");
    case TOffThreadEnd::Abandoned:
        return SetLastError(ERROR_OPERATION_ABORTED, SystemTextForCode(ERROR_OPERATION_ABORTED));
    }
    const TFoundDefault& found = *outcome.Result;
    if (!found.Name && found.Why.empty()) {
        // The library says "not found" also when it never reached the scheduler: a default
        // that is missing and one that could not be asked for are told apart here.
        TSpoolerFailure failure;
        if (!TSchedulerConnection::Open(std::min(FBounds.Connect, FBounds.PrinterList), failure))
            return SetLastError(failure);
    }
    if (!found.Name)
        return SetLastError(found.Why.empty() ? uint32_t{ERROR_INVALID_PRINTER_NAME}
                                              : uint32_t{RPC_S_SERVER_UNAVAILABLE},
                            found.Why.empty() ? "No default printer is set" : found.Why);
    name = *found.Name;
    SetLastError(TSpoolerFailure{});
    return true;
}

// The scheduler's own printers and classes, in its order, within one bound for the whole list.
std::vector<std::string> TCupsSpoolerApi::Printers() {
    const TWaitBound bound = TWaitBound::After(FBounds.PrinterList);
    TSpoolerFailure failure;
    const auto connection =
        TSchedulerConnection::Open(std::min(FBounds.Connect, FBounds.PrinterList), failure);
    if (!connection) {
        SetLastError(failure);
        return {};
    }
    connection->SetPasswordPrompt(Prompt());
    std::vector<std::string> names;
    for (const ipp_op_t operation : {IPP_OP_CUPS_GET_PRINTERS, IPP_OP_CUPS_GET_CLASSES}) {
        TIpp request = NewRequest(operation, {});
        ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                     nullptr, "printer-name");
        const TIpp answer = connection->Request(std::move(request), "/", bound);
        if (!answer) {
            SetLastError(connection->Failure());
            return {};
        }
        for (ipp_attribute_t* attribute = ippFirstAttribute(answer.get()); attribute;
             attribute = ippNextAttribute(answer.get())) {
            const char* name = ippGetName(attribute);
            if (name && std::string(name) == "printer-name" &&
                ippGetValueTag(attribute) == IPP_TAG_NAME)
                names.emplace_back(ippGetString(attribute, 0, nullptr));
        }
    }
    SetLastError(TSpoolerFailure{});
    return names;
}

} // namespace

std::unique_ptr<ISpoolerApi> NewCupsSpoolerApi(const TSpoolerBounds& bounds) {
    return std::make_unique<TCupsSpoolerApi>(bounds);
}
