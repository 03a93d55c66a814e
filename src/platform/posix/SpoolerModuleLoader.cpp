#include "SpoolerModule.h"

#include "../ErrorCodes.h"

#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The spooler when its module cannot be used: every call fails with the reason, so that the
// printer list, a spooler run and kestrolyn-send each report it as their spooler error.
class TUnavailableSpooler final : public ISpoolerApi {
public:
    TUnavailableSpooler(uint32_t code, std::string text) : FCode(code), FText(std::move(text)) {}

    bool OpenPrinterA(const std::string&, TPrinterHandle& handle) override {
        handle = 0;
        return false;
    }
    uint32_t StartDocPrinterA(TPrinterHandle, const TDocInfo2&) override { return 0; }
    uint32_t StartDocPrinterA(TPrinterHandle, const TDocInfo1&) override { return 0; }
    bool StartPagePrinter(TPrinterHandle) override { return false; }
    bool WritePrinter(TPrinterHandle, const void*, uint32_t, uint32_t& written) override {
        written = 0;
        return false;
    }
    bool EndPagePrinter(TPrinterHandle) override { return false; }
    bool EndDocPrinter(TPrinterHandle) override { return false; }
    bool ClosePrinter(TPrinterHandle) override { return false; }
    bool GetJobA(TPrinterHandle, uint32_t, TSpoolJobStatus&) override { return false; }
    bool GetPrinterA(TPrinterHandle, TSpoolPrinterStatus&) override { return false; }
    bool GetDefaultPrinterA(std::string& name) override {
        name.clear();
        return false;
    }
    std::vector<std::string> Printers() override { return {}; }
    uint32_t GetLastError() override { return FCode; }
    std::string LastErrorText() override { return FText; }

private:
    const uint32_t FCode;
    const std::string FText;
};

std::unique_ptr<ISpoolerApi> Unavailable(uint32_t code, std::string text) {
    return std::make_unique<TUnavailableSpooler>(code, std::move(text));
}

std::string LoaderReason() {
    const char* reason = dlerror();
    return reason ? reason : "no reason given";
}

bool IsInside(const fs::path& file, const fs::path& folder) {
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
        if (d->empty()) // the empty last element of a folder written with a trailing slash
            continue;
        if (f == file.end() || *f != *d)
            return false;
    }
    return true;
}

} // namespace

std::string SpoolerModulePath() {
    std::error_code error;
    // The kernel's record of the running program, with every link resolved.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute())
        return {};
    const fs::path buildTree = fs::weakly_canonical(KESTROLYN_BUILD_TREE, error);
    if (!error && IsInside(program, buildTree))
        return KESTROLYN_BUILT_SPOOLER_MODULE;
    // Installed: the module's folder is found from the program's, wherever the tree was put.
    return (program.parent_path() / KESTROLYN_SPOOLER_MODULE_FROM_PROGRAM)
        .lexically_normal()
        .string();
}

std::unique_ptr<ISpoolerApi> LoadSpoolerModule(const std::string& path,
                                               const TSpoolerBounds& bounds) {
    // A name without a folder would be looked for along LD_LIBRARY_PATH, a relative one in the
    // current folder: only a module at a fixed place of the program's is loaded.
    if (!fs::path(path).is_absolute())
        return Unavailable(ERROR_MOD_NOT_FOUND,
                           "The spooler module cannot be found: the program's own folder is "
                           "unknown");
    const std::string module = "The spooler module " + path;
    // Never unloaded: the backends it makes and the threads they start may outlive any owner.
    void* const handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return Unavailable(ERROR_MOD_NOT_FOUND, module + " cannot be loaded: " + LoaderReason());
    dlerror();
    const auto entry = reinterpret_cast<TSpoolerModuleEntry>(dlsym(handle, SpoolerModuleEntryName));
    if (!entry) {
        std::string text =
            module + " has no entry " + SpoolerModuleEntryName + ": " + LoaderReason();
        dlclose(handle);
        return Unavailable(ERROR_PROC_NOT_FOUND, std::move(text));
    }
    TSpoolerModuleHost host;
    host.RunWaitHook = &RunWaitHook;
    host.SystemTextForCode = &SystemTextForCode;
    host.Bounds = bounds;
    std::string why;
    ISpoolerApi* const api = entry(host, why);
    if (!api) {
        dlclose(handle);
        return Unavailable(ERROR_MOD_NOT_FOUND, module + " cannot be used: " + why);
    }
    return std::unique_ptr<ISpoolerApi>(api);
}

namespace {

// The spooler as the program holds it: the module is loaded by the first call that needs the
// spooler. A password prompt given before (kestrolyn-send gives one for every run, whatever
// its destination) is kept and handed over then, so that a network job never loads libcups.
class TModuleSpooler final : public ISpoolerApi {
public:
    TModuleSpooler(std::string path, const TSpoolerBounds& bounds)
        : FPath(std::move(path)), FBounds(bounds) {}

    void SetPasswordPrompt(const TPasswordPrompt& prompt) override {
        std::lock_guard guard(FMutex);
        FPrompt = prompt;
        if (FLoaded)
            FLoaded->SetPasswordPrompt(prompt);
    }
    bool OpenPrinterA(const std::string& name, TPrinterHandle& handle) override {
        return Api().OpenPrinterA(name, handle);
    }
    uint32_t StartDocPrinterA(TPrinterHandle handle, const TDocInfo2& info) override {
        return Api().StartDocPrinterA(handle, info);
    }
    uint32_t StartDocPrinterA(TPrinterHandle handle, const TDocInfo1& info) override {
        return Api().StartDocPrinterA(handle, info);
    }
    bool StartPagePrinter(TPrinterHandle handle) override { return Api().StartPagePrinter(handle); }
    bool WritePrinter(TPrinterHandle handle, const void* buffer, uint32_t count,
                      uint32_t& written) override {
        return Api().WritePrinter(handle, buffer, count, written);
    }
    bool EndPagePrinter(TPrinterHandle handle) override { return Api().EndPagePrinter(handle); }
    bool EndDocPrinter(TPrinterHandle handle) override { return Api().EndDocPrinter(handle); }
    bool ClosePrinter(TPrinterHandle handle) override { return Api().ClosePrinter(handle); }
    bool GetJobA(TPrinterHandle handle, uint32_t job, TSpoolJobStatus& status) override {
        return Api().GetJobA(handle, job, status);
    }
    bool GetPrinterA(TPrinterHandle handle, TSpoolPrinterStatus& status) override {
        return Api().GetPrinterA(handle, status);
    }
    bool GetDefaultPrinterA(std::string& name) override { return Api().GetDefaultPrinterA(name); }
    std::string LoginUser() override { return Api().LoginUser(); }
    void SetLoginUser(const std::string& user) override { Api().SetLoginUser(user); }
    std::vector<std::string> Printers() override { return Api().Printers(); }
    uint32_t GetLastError() override { return Api().GetLastError(); }
    std::string LastErrorText() override { return Api().LastErrorText(); }

private:
    ISpoolerApi& Api() {
        std::call_once(FLoad, [this] {
            std::unique_ptr<ISpoolerApi> api = LoadSpoolerModule(FPath, FBounds);
            std::lock_guard guard(FMutex);
            if (FPrompt)
                api->SetPasswordPrompt(FPrompt);
            FLoaded = std::move(api);
        });
        return *FLoaded;
    }

    const std::string FPath;
    const TSpoolerBounds FBounds;
    std::once_flag FLoad;
    std::mutex FMutex; // the prompt, and the backend while it is handed over
    TPasswordPrompt FPrompt;
    std::unique_ptr<ISpoolerApi> FLoaded;
};

} // namespace

template <> std::unique_ptr<ISpoolerApi> TBackend<ISpoolerApi>::MakeReal() {
    return std::make_unique<TModuleSpooler>(SpoolerModulePath(), TSpoolerBounds{});
}

std::unique_ptr<ISpoolerApi> NewSpoolerApi(const TSpoolerBounds& bounds) {
    return std::make_unique<TModuleSpooler>(SpoolerModulePath(), bounds);
}
