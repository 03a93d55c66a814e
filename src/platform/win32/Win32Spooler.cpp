#include "../ErrorCodes.h"
#include "../Spooler.h"
#include "Win32JobState.h"
#include "Win32SpoolStatus.h"
#include "Win32SpoolerCall.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// After our own headers: the Windows headers define macros with the names they declare.
#include <windows.h>
#include <winspool.h>

// The Windows spooler, called as it is: the calls and their results go through unchanged. The
// calls that may block for long (opening a printer, which may be on a server that does not
// answer, writing to it and ending its document) run on threads of their own within the
// bounds, while the caller runs its wait hook (Win32SpoolerCall.h). The wait on a job the
// printer holds up after the end of its document runs the hook too.
namespace {

// The code of the calling thread's last call: threads that send to printers of their own at the
// same time each read their own, as the system's GetLastError is per thread too.
thread_local uint32_t LastSpoolerError = 0;

// How long a job may stay held up by its printer (offline, out of paper) after the end of its
// document: as long as a printer may stall a send.
constexpr std::chrono::seconds HeldJobLimit{300};

// The interface keeps the spooler's handle as a number; it was a pointer before.
HANDLE Native(TPrinterHandle handle) {
    return reinterpret_cast<HANDLE>(handle); // NOLINT(performance-no-int-to-ptr)
}

// The spooler's structures take writable strings; it does not write to them.
char* Text(const char* text) {
    return const_cast<char*>(text);
}

// An open printer of the spooler, closed by whoever lets go of it last: the caller's ClosePrinter,
// or the thread of a call the caller stopped waiting for, when that call returns.
class TOpenPrinter {
public:
    explicit TOpenPrinter(HANDLE handle) : FHandle(handle) {}
    TOpenPrinter(const TOpenPrinter&) = delete;
    TOpenPrinter& operator=(const TOpenPrinter&) = delete;
    ~TOpenPrinter() {
        if (FHandle)
            ::ClosePrinter(FHandle);
    }
    HANDLE Handle() const { return FHandle; }
    // Closes it now, for the caller to learn how that went.
    BOOL Close() { return ::ClosePrinter(std::exchange(FHandle, nullptr)); }

private:
    HANDLE FHandle;
};
using TPrinterRef = std::shared_ptr<TOpenPrinter>;

// What a call run on a thread of its own answers: the calling thread's code goes with it.
struct TCallAnswer {
    BOOL Ok = FALSE;
    DWORD Code = 0;
    DWORD Count = 0;
};

// What this backend keeps about a printer's open document.
struct TDocument {
    DWORD Job = 0;
    // The code of a failed write: every later write and the end of the document fail with it.
    DWORD Failure = 0;
};

class TWin32SpoolerApi final : public ISpoolerApi {
public:
    explicit TWin32SpoolerApi(const TSpoolerBounds& bounds) : FBounds(bounds) {}

    // Within the bound of reaching a printer: a printer a given-up call opens later is closed
    // by its thread (TOpenPrinter).
    bool OpenPrinterA(const std::string& name, TPrinterHandle& handle) override {
        handle = 0;
        struct TOpened {
            TPrinterRef Printer;
            DWORD Code = 0;
        };
        uint32_t failure = 0;
        auto opened = RunSpoolerCall(
            [name] {
                HANDLE printer = nullptr;
                TOpened answer;
                if (::OpenPrinterA(Text(name.c_str()), &printer, nullptr))
                    answer.Printer = std::make_shared<TOpenPrinter>(printer);
                else
                    answer.Code = ::GetLastError();
                return answer;
            },
            FBounds.Connect, failure);
        if (!opened)
            return Fail(failure);
        if (!opened->Printer)
            return Fail(opened->Code);
        handle = reinterpret_cast<TPrinterHandle>(opened->Printer->Handle());
        std::lock_guard guard(FMutex);
        FPrinters[handle] = std::move(opened->Printer);
        return Succeed();
    }

    uint32_t StartDocPrinterA(TPrinterHandle handle, const TDocInfo2& info) override {
        DOC_INFO_2A native{};
        native.pDocName = Text(info.pDocName);
        native.pOutputFile = Text(info.pOutputFile);
        native.pDatatype = Text(info.pDatatype);
        native.dwMode = info.dwMode;
        native.JobId = info.JobId;
        return Started(handle,
                       ::StartDocPrinterA(Native(handle), 2, reinterpret_cast<BYTE*>(&native)));
    }

    uint32_t StartDocPrinterA(TPrinterHandle handle, const TDocInfo1& info) override {
        DOC_INFO_1A native{};
        native.pDocName = Text(info.pDocName);
        native.pOutputFile = Text(info.pOutputFile);
        native.pDatatype = Text(info.pDatatype);
        return Started(handle,
                       ::StartDocPrinterA(Native(handle), 1, reinterpret_cast<BYTE*>(&native)));
    }

    bool StartPagePrinter(TPrinterHandle handle) override {
        return Result(::StartPagePrinter(Native(handle)));
    }

    bool WritePrinter(TPrinterHandle handle, const void* buffer, uint32_t count,
                      uint32_t& written) override {
        written = 0;
        if (const DWORD failure = DocumentFailure(handle))
            return Fail(failure);
        // The call owns a copy of the data: a write given up may still be running after the
        // caller's buffer is gone.
        const TCallAnswer answer = Call(
            handle,
            [data = std::string(static_cast<const char*>(buffer), count)](HANDLE printer) {
                TCallAnswer result;
                result.Ok = ::WritePrinter(printer, const_cast<char*>(data.data()),
                                           static_cast<DWORD>(data.size()), &result.Count);
                result.Code = result.Ok ? 0 : ::GetLastError();
                return result;
            },
            FBounds.Request);
        if (!answer.Ok) {
            // A write given up or timed out may still end in the spooler: the document is lost.
            std::lock_guard guard(FMutex);
            const auto it = FDocuments.find(handle);
            if (it != FDocuments.end())
                it->second.Failure = answer.Code;
            return Fail(answer.Code);
        }
        written = answer.Count;
        return Succeed();
    }

    bool EndPagePrinter(TPrinterHandle handle) override {
        return Result(::EndPagePrinter(Native(handle)));
    }

    // Ends the document, then asks the spooler about the job (GetJob): one it deletes or whose
    // driver cannot print it was not taken; one the printer holds up (offline, in error, out of
    // paper) is waited for, see AwaitJobTaken. A job the spooler no longer lists has left it
    // already (Wine hands it to the scheduler at the end of the document), which counts as taken.
    bool EndDocPrinter(TPrinterHandle handle) override {
        TDocument document;
        {
            std::lock_guard guard(FMutex);
            const auto it = FDocuments.find(handle);
            if (it != FDocuments.end()) {
                document = it->second;
                FDocuments.erase(it);
            }
        }
        if (document.Failure != 0) {
            ::AbortPrinter(Native(handle));
            return Fail(document.Failure);
        }
        const TCallAnswer ended = Call(
            handle,
            [](HANDLE printer) {
                TCallAnswer result;
                result.Ok = ::EndDocPrinter(printer);
                result.Code = result.Ok ? 0 : ::GetLastError();
                return result;
            },
            FBounds.Request);
        if (!ended.Ok)
            return Fail(ended.Code);
        if (document.Job == 0)
            return Succeed();
        const uint32_t failure =
            AwaitJobTaken([&] { return JobStatus(handle, document.Job); }, HeldJobLimit);
        // The user gave the job up, or its driver cannot print it: the spooler would still
        // print it once the printer is back or changed, after its failure was told.
        if (failure == ERROR_OPERATION_ABORTED || failure == ERROR_PRINT_CANCELLED)
            ::SetJobA(Native(handle), document.Job, 0, nullptr, JOB_CONTROL_DELETE);
        return failure == 0 ? Succeed() : Fail(failure);
    }

    // A printer a given-up call still uses is closed by that call's thread when it returns.
    bool ClosePrinter(TPrinterHandle handle) override {
        TPrinterRef printer;
        {
            std::lock_guard guard(FMutex);
            FDocuments.erase(handle);
            const auto it = FPrinters.find(handle);
            if (it != FPrinters.end()) {
                printer = std::move(it->second);
                FPrinters.erase(it);
            }
        }
        if (!printer)
            return Fail(ERROR_INVALID_HANDLE);
        if (printer.use_count() > 1)
            return Succeed();
        return Result(printer->Close());
    }

    // JOB_INFO_1's Status, and its text where the port monitor gave one.
    bool GetJobA(TPrinterHandle handle, uint32_t job, TSpoolJobStatus& status) override {
        std::vector<BYTE> buffer;
        if (!Ask(
                [&](BYTE* data, DWORD size, DWORD* needed) {
                    return ::GetJobA(Native(handle), job, 1, data, size, needed);
                },
                buffer))
            return false;
        const auto* info = reinterpret_cast<const JOB_INFO_1A*>(buffer.data());
        status = SpoolJobStatusOf(info->Status);
        status.Message = info->pStatus ? info->pStatus : "";
        return Succeed();
    }

    // PRINTER_INFO_2's Status and Attributes.
    bool GetPrinterA(TPrinterHandle handle, TSpoolPrinterStatus& status) override {
        std::vector<BYTE> buffer;
        if (!Ask(
                [&](BYTE* data, DWORD size, DWORD* needed) {
                    return ::GetPrinterA(Native(handle), 2, data, size, needed);
                },
                buffer))
            return false;
        const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
        status = SpoolPrinterStatusOf(info->Status, info->Attributes);
        return Succeed();
    }

    bool GetDefaultPrinterA(std::string& name) override {
        name.clear();
        DWORD size = 0;
        ::GetDefaultPrinterA(nullptr, &size);
        if (size == 0)
            return Fail(::GetLastError());
        std::vector<char> buffer(size);
        if (!::GetDefaultPrinterA(buffer.data(), &size))
            return Fail(::GetLastError());
        name = buffer.data();
        return Succeed();
    }

    // The local printers and the connections to shared ones, by name, in the spooler's order.
    std::vector<std::string> Printers() override {
        const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
        DWORD needed = 0;
        DWORD count = 0;
        std::vector<BYTE> buffer;
        // The list may grow between asking its size and reading it: ask again then.
        for (int attempt = 0;; ++attempt) {
            buffer.resize(needed);
            if (::EnumPrintersA(flags, nullptr, 4, buffer.empty() ? nullptr : buffer.data(),
                                static_cast<DWORD>(buffer.size()), &needed, &count))
                break;
            const DWORD error = ::GetLastError();
            if (error != ERROR_INSUFFICIENT_BUFFER || attempt == 3) {
                Fail(error);
                return {};
            }
        }
        std::vector<std::string> names;
        const auto* printers = reinterpret_cast<const PRINTER_INFO_4A*>(buffer.data());
        for (DWORD i = 0; i < count; ++i)
            names.emplace_back(printers[i].pPrinterName ? printers[i].pPrinterName : "");
        Succeed();
        return names;
    }

    uint32_t GetLastError() override { return LastSpoolerError; }

    // FormatMessage's text for the code: the spooler gives no words of its own.
    std::string LastErrorText() override {
        return SystemTextForCode(static_cast<int>(LastSpoolerError));
    }

private:
    // Keeps the code of the call that just ended: the caller asks for it after other calls
    // (memory, locks) that may have changed the system's own.
    bool Result(BOOL ok) { return ok ? Succeed() : Fail(::GetLastError()); }
    bool Succeed() {
        LastSpoolerError = 0;
        return true;
    }
    bool Fail(DWORD code) {
        LastSpoolerError = code;
        return false;
    }

    uint32_t Started(TPrinterHandle handle, DWORD job) {
        if (job == 0) {
            Fail(::GetLastError());
            return 0;
        }
        Succeed();
        std::lock_guard guard(FMutex);
        FDocuments[handle] = TDocument{job, 0};
        return job;
    }

    // A spooler call that fills a buffer of the size it asks for; the size may grow between the
    // two calls, so it is asked again then.
    template <typename TCall> bool Ask(const TCall& call, std::vector<BYTE>& buffer) {
        DWORD needed = 0;
        for (int attempt = 0;; ++attempt) {
            buffer.resize(std::max<DWORD>(needed, 1));
            if (call(buffer.data(), static_cast<DWORD>(buffer.size()), &needed))
                return true;
            const DWORD error = ::GetLastError();
            if (error != ERROR_INSUFFICIENT_BUFFER || attempt == 3)
                return Fail(error);
        }
    }

    // Runs call(printer) within limit on a thread of its own, which keeps the printer open while
    // the call runs (see ClosePrinter).
    template <typename TCall>
    TCallAnswer Call(TPrinterHandle handle, TCall call, std::chrono::milliseconds limit) {
        TPrinterRef printer;
        {
            std::lock_guard guard(FMutex);
            const auto it = FPrinters.find(handle);
            if (it != FPrinters.end())
                printer = it->second;
        }
        if (!printer)
            return TCallAnswer{FALSE, ERROR_INVALID_HANDLE, 0};
        uint32_t failure = 0;
        auto answer = RunSpoolerCall([printer = std::move(printer),
                                      call = std::move(call)] { return call(printer->Handle()); },
                                     limit, failure);
        return answer ? *answer : TCallAnswer{FALSE, failure, 0};
    }

    DWORD DocumentFailure(TPrinterHandle handle) {
        std::lock_guard guard(FMutex);
        const auto it = FDocuments.find(handle);
        return it == FDocuments.end() ? 0 : it->second.Failure;
    }

    // The job's status; nullopt when the spooler no longer lists it.
    static std::optional<uint32_t> JobStatus(TPrinterHandle handle, DWORD job) {
        DWORD needed = 0;
        ::GetJobA(Native(handle), job, 1, nullptr, 0, &needed);
        if (needed == 0)
            return std::nullopt;
        std::vector<BYTE> buffer(needed);
        if (!::GetJobA(Native(handle), job, 1, buffer.data(), needed, &needed))
            return std::nullopt;
        return reinterpret_cast<const JOB_INFO_1A*>(buffer.data())->Status;
    }

    const TSpoolerBounds FBounds;
    std::mutex FMutex;
    std::map<TPrinterHandle, TPrinterRef> FPrinters;
    std::map<TPrinterHandle, TDocument> FDocuments;
};

} // namespace

static_assert(JobStatusPaused == JOB_STATUS_PAUSED && JobStatusSpooling == JOB_STATUS_SPOOLING &&
              JobStatusPrinting == JOB_STATUS_PRINTING && JobStatusPrinted == JOB_STATUS_PRINTED &&
              JobStatusBlockedDevq == JOB_STATUS_BLOCKED_DEVQ &&
              JobStatusComplete == JOB_STATUS_COMPLETE);
static_assert(PrinterStatusPaused == PRINTER_STATUS_PAUSED &&
              PrinterStatusError == PRINTER_STATUS_ERROR &&
              PrinterStatusPendingDeletion == PRINTER_STATUS_PENDING_DELETION &&
              PrinterStatusPaperJam == PRINTER_STATUS_PAPER_JAM &&
              PrinterStatusPaperOut == PRINTER_STATUS_PAPER_OUT &&
              PrinterStatusPaperProblem == PRINTER_STATUS_PAPER_PROBLEM &&
              PrinterStatusOffline == PRINTER_STATUS_OFFLINE &&
              PrinterStatusPrinting == PRINTER_STATUS_PRINTING &&
              PrinterStatusOutputBinFull == PRINTER_STATUS_OUTPUT_BIN_FULL &&
              PrinterStatusProcessing == PRINTER_STATUS_PROCESSING &&
              PrinterStatusTonerLow == PRINTER_STATUS_TONER_LOW &&
              PrinterStatusNoToner == PRINTER_STATUS_NO_TONER &&
              PrinterStatusUserIntervention == PRINTER_STATUS_USER_INTERVENTION &&
              PrinterStatusDoorOpen == PRINTER_STATUS_DOOR_OPEN &&
              PrinterAttributeWorkOffline == PRINTER_ATTRIBUTE_WORK_OFFLINE);
static_assert(JobStatusError == JOB_STATUS_ERROR && JobStatusDeleting == JOB_STATUS_DELETING &&
              JobStatusOffline == JOB_STATUS_OFFLINE && JobStatusPaperOut == JOB_STATUS_PAPEROUT &&
              JobStatusDeleted == JOB_STATUS_DELETED &&
              JobStatusBlocked == JOB_STATUS_BLOCKED_DEVQ &&
              JobStatusUserIntervention == JOB_STATUS_USER_INTERVENTION);

template <> std::unique_ptr<ISpoolerApi> TBackend<ISpoolerApi>::MakeReal() {
    return std::make_unique<TWin32SpoolerApi>(TSpoolerBounds{});
}

std::unique_ptr<ISpoolerApi> NewSpoolerApi(const TSpoolerBounds& bounds) {
    return std::make_unique<TWin32SpoolerApi>(bounds);
}
