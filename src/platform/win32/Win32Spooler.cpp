#include "../Spooler.h"

// After our own headers: the Windows headers define macros with the names they declare.
#include <windows.h>
#include <winspool.h>

// The Windows spooler, called as it is: the calls and their results go through unchanged.
namespace {

HANDLE Native(TPrinterHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// The spooler's structures take writable strings; it does not write to them.
char* Text(const char* text) {
    return const_cast<char*>(text);
}

class TWin32SpoolerApi final : public ISpoolerApi {
public:
    bool OpenPrinterA(const std::string& name, TPrinterHandle& handle) override {
        HANDLE printer = nullptr;
        const BOOL opened = ::OpenPrinterA(Text(name.c_str()), &printer, nullptr);
        handle = opened ? reinterpret_cast<TPrinterHandle>(printer) : 0;
        return opened != FALSE;
    }

    uint32_t StartDocPrinterA(TPrinterHandle handle, const TDocInfo2& info) override {
        DOC_INFO_2A native{};
        native.pDocName = Text(info.pDocName);
        native.pOutputFile = Text(info.pOutputFile);
        native.pDatatype = Text(info.pDatatype);
        native.dwMode = info.dwMode;
        native.JobId = info.JobId;
        return ::StartDocPrinterA(Native(handle), 2, reinterpret_cast<BYTE*>(&native));
    }

    uint32_t StartDocPrinterA(TPrinterHandle handle, const TDocInfo1& info) override {
        DOC_INFO_1A native{};
        native.pDocName = Text(info.pDocName);
        native.pOutputFile = Text(info.pOutputFile);
        native.pDatatype = Text(info.pDatatype);
        return ::StartDocPrinterA(Native(handle), 1, reinterpret_cast<BYTE*>(&native));
    }

    bool StartPagePrinter(TPrinterHandle handle) override {
        return ::StartPagePrinter(Native(handle)) != FALSE;
    }

    bool WritePrinter(TPrinterHandle handle, const void* buffer, uint32_t count,
                      uint32_t& written) override {
        DWORD n = 0;
        const BOOL ok = ::WritePrinter(Native(handle), const_cast<void*>(buffer), count, &n);
        written = ok ? n : 0;
        return ok != FALSE;
    }

    bool EndPagePrinter(TPrinterHandle handle) override {
        return ::EndPagePrinter(Native(handle)) != FALSE;
    }

    bool EndDocPrinter(TPrinterHandle handle) override {
        return ::EndDocPrinter(Native(handle)) != FALSE;
    }

    bool ClosePrinter(TPrinterHandle handle) override {
        return ::ClosePrinter(Native(handle)) != FALSE;
    }

    // The local printers and the connections to shared ones, by name, in the spooler's order.
    std::vector<std::string> Printers() override {
        const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
        DWORD needed = 0;
        DWORD count = 0;
        std::vector<BYTE> buffer;
        // The list may grow between asking its size and reading it: ask again then.
        for (int attempt = 0; attempt < 4; ++attempt) {
            buffer.resize(needed);
            if (::EnumPrintersA(flags, nullptr, 4, buffer.empty() ? nullptr : buffer.data(),
                                static_cast<DWORD>(buffer.size()), &needed, &count))
                break;
            count = 0;
            if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
                break;
        }
        std::vector<std::string> names;
        const auto* printers = reinterpret_cast<const PRINTER_INFO_4A*>(buffer.data());
        for (DWORD i = 0; i < count; ++i)
            names.emplace_back(printers[i].pPrinterName ? printers[i].pPrinterName : "");
        return names;
    }
};

ISpoolerApi* CurrentSpoolerApi = nullptr;

} // namespace

ISpoolerApi& RealSpoolerApi() {
    static TWin32SpoolerApi* const api = new TWin32SpoolerApi;
    return *api;
}

ISpoolerApi& SpoolerApi() {
    return CurrentSpoolerApi ? *CurrentSpoolerApi : RealSpoolerApi();
}

void SetSpoolerApi(ISpoolerApi* api) {
    CurrentSpoolerApi = api;
}
