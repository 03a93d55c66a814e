#include "../Spooler.h"

#include <cups/cups.h>
#include <map>
#include <memory>
#include <mutex>
#include <strings.h>
#include <vector>

namespace {

struct THttpCloser {
    void operator()(http_t* http) const { httpClose(http); }
};

// One open printer: its own connection to the scheduler, and whether a document is open on it.
struct TOpenPrinter {
    std::string Name;
    std::unique_ptr<http_t, THttpCloser> Http;
    bool DocumentOpen = false;
};

// A scheduler that does not answer within 5 s is taken as absent.
http_t* ConnectToScheduler() {
    return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000,
                        nullptr);
}

// The scheduler's own printers and classes, in its order. Asked of the scheduler alone:
// libcups' destination calls also browse the network for printers (up to a second for a name
// nobody knows), which neither the printer list nor opening a printer may wait for.
std::vector<std::string> SchedulerQueues(http_t* http) {
    std::vector<std::string> names;
    for (const ipp_op_t operation : {IPP_OP_CUPS_GET_PRINTERS, IPP_OP_CUPS_GET_CLASSES}) {
        ipp_t* request = ippNewRequest(operation);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                     "printer-name");
        ipp_t* response = cupsDoRequest(http, request, "/");
        for (ipp_attribute_t* attribute = ippFirstAttribute(response); attribute;
             attribute = ippNextAttribute(response)) {
            const char* name = ippGetName(attribute);
            if (name && std::string(name) == "printer-name" &&
                ippGetValueTag(attribute) == IPP_TAG_NAME)
                names.emplace_back(ippGetString(attribute, 0, nullptr));
        }
        ippDelete(response);
    }
    return names;
}

bool DestinationKnown(http_t* http, const std::string& name) {
    for (const std::string& queue : SchedulerQueues(http)) {
        // Queue names are compared without regard to letter case, as the scheduler does.
        if (strcasecmp(queue.c_str(), name.c_str()) == 0)
            return true;
    }
    return false;
}

class TCupsSpoolerApi final : public ISpoolerApi {
public:
    bool OpenPrinterA(const std::string& name, TPrinterHandle& handle) override {
        handle = 0;
        if (name.empty())
            return false;
        auto printer = std::make_unique<TOpenPrinter>();
        printer->Name = name;
        printer->Http.reset(ConnectToScheduler());
        if (!printer->Http || !DestinationKnown(printer->Http.get(), name))
            return false;
        std::lock_guard guard(FMutex);
        handle = ++FLastHandle;
        FPrinters.emplace(handle, std::move(printer));
        return true;
    }

    // CUPS takes every document as a stream, so the direct-channel start is accepted.
    uint32_t StartDocPrinterA(TPrinterHandle handle, const TDocInfo2& info) override {
        return StartDocument(handle, info.pDocName, info.pDatatype);
    }

    uint32_t StartDocPrinterA(TPrinterHandle handle, const TDocInfo1& info) override {
        return StartDocument(handle, info.pDocName, info.pDatatype);
    }

    bool StartPagePrinter(TPrinterHandle handle) override { return Find(handle) != nullptr; }

    bool WritePrinter(TPrinterHandle handle, const void* buffer, uint32_t count,
                      uint32_t& written) override {
        written = 0;
        TOpenPrinter* printer = Find(handle);
        if (!printer || !printer->DocumentOpen)
            return false;
        if (count == 0)
            return true;
        if (cupsWriteRequestData(printer->Http.get(), static_cast<const char*>(buffer), count) !=
            HTTP_STATUS_CONTINUE)
            return false;
        written = count;
        return true;
    }

    bool EndPagePrinter(TPrinterHandle handle) override { return Find(handle) != nullptr; }

    bool EndDocPrinter(TPrinterHandle handle) override {
        TOpenPrinter* printer = Find(handle);
        if (!printer || !printer->DocumentOpen)
            return false;
        printer->DocumentOpen = false;
        return cupsFinishDocument(printer->Http.get(), printer->Name.c_str()) <=
               IPP_STATUS_OK_CONFLICTING;
    }

    bool ClosePrinter(TPrinterHandle handle) override {
        std::unique_ptr<TOpenPrinter> printer;
        {
            std::lock_guard guard(FMutex);
            const auto it = FPrinters.find(handle);
            if (it == FPrinters.end())
                return false;
            printer = std::move(it->second);
            FPrinters.erase(it);
        }
        // A document left open is ended, so the scheduler does not wait for it.
        if (printer->DocumentOpen)
            cupsFinishDocument(printer->Http.get(), printer->Name.c_str());
        return true;
    }

    std::vector<std::string> Printers() override {
        std::unique_ptr<http_t, THttpCloser> http(ConnectToScheduler());
        return http ? SchedulerQueues(http.get()) : std::vector<std::string>();
    }

private:
    uint32_t StartDocument(TPrinterHandle handle, const char* title, const char* datatype) {
        TOpenPrinter* printer = Find(handle);
        if (!printer || printer->DocumentOpen)
            return 0;
        // The bytes go to the printer untouched: the only data type offered is raw.
        if (!datatype || std::string(datatype) != "RAW")
            return 0;
        http_t* http = printer->Http.get();
        const int job = cupsCreateJob(http, printer->Name.c_str(), title, 0, nullptr);
        if (job <= 0)
            return 0;
        if (cupsStartDocument(http, printer->Name.c_str(), job, title, CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE) {
            cupsCancelJob2(http, printer->Name.c_str(), job, 0);
            return 0;
        }
        printer->DocumentOpen = true;
        return static_cast<uint32_t>(job);
    }

    TOpenPrinter* Find(TPrinterHandle handle) {
        std::lock_guard guard(FMutex);
        const auto it = FPrinters.find(handle);
        return it == FPrinters.end() ? nullptr : it->second.get();
    }

    std::mutex FMutex;
    std::map<TPrinterHandle, std::unique_ptr<TOpenPrinter>> FPrinters;
    TPrinterHandle FLastHandle = 0;
};

ISpoolerApi* CurrentSpoolerApi = nullptr;

} // namespace

ISpoolerApi& RealSpoolerApi() {
    static TCupsSpoolerApi* const api = new TCupsSpoolerApi;
    return *api;
}

ISpoolerApi& SpoolerApi() {
    return CurrentSpoolerApi ? *CurrentSpoolerApi : RealSpoolerApi();
}

void SetSpoolerApi(ISpoolerApi* api) {
    CurrentSpoolerApi = api;
}
