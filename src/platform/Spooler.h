#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A print spooler interface shaped like the Windows spooler calls, so the spooler destination
// keeps one set of rules on every platform. Tests may install a scripted fake.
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

class ISpoolerApi {
public:
    virtual ~ISpoolerApi() = default;
    // Opens a printer the spooler knows, with no printer defaults.
    virtual bool OpenPrinterA(const std::string& name, TPrinterHandle& handle) = 0;
    // Starts a document; the job number, or 0 when refused.
    virtual uint32_t StartDocPrinterA(TPrinterHandle handle, const TDocInfo2& info) = 0;
    virtual uint32_t StartDocPrinterA(TPrinterHandle handle, const TDocInfo1& info) = 0;
    virtual bool StartPagePrinter(TPrinterHandle handle) = 0;
    virtual bool WritePrinter(TPrinterHandle handle, const void* buffer, uint32_t count,
                              uint32_t& written) = 0;
    virtual bool EndPagePrinter(TPrinterHandle handle) = 0;
    virtual bool EndDocPrinter(TPrinterHandle handle) = 0;
    virtual bool ClosePrinter(TPrinterHandle handle) = 0;
    // The names of the installed printers, in the spooler's order.
    virtual std::vector<std::string> Printers() = 0;
};

// The spooler backend in use; SetSpoolerApi(nullptr) puts the real one back.
ISpoolerApi& SpoolerApi();
void SetSpoolerApi(ISpoolerApi* api);
ISpoolerApi& RealSpoolerApi();
