#include "platform/posix/SpoolerModule.h"
#include "platform/ErrorCodes.h"
#include "support/TempDir.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// A shared object of the system that is no module of ours: the C library, wherever it is.
std::string SharedObjectWithoutTheEntry() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&::dlerror), &info) == 0 || !info.dli_fname)
        return {};
    return info.dli_fname;
}

// A module that cannot be used is an error with the module's name and the loader's reason on
// every call, never a crash and never a spooler that quietly knows no printer.
TEST(SpoolerModule, ModuleThatCannotBeUsedFailsEveryCallNamingItAndTheReason) {
    const TTempDir dir;
    const struct {
        const char* What;
        std::string Path;
        uint32_t Code;
        std::string Reason;
    } cases[] = {
        {"missing", dir.Path("kestrolyn-cups.so"), ERROR_MOD_NOT_FOUND, "No such file"},
        {"not a module", dir.Write("kestrolyn-cups.so.txt", "not a shared object\n"),
         ERROR_MOD_NOT_FOUND, "cannot be loaded"},
        {"without the entry", SharedObjectWithoutTheEntry(), ERROR_PROC_NOT_FOUND,
         SpoolerModuleEntryName},
        // Never looked for along LD_LIBRARY_PATH or in the current folder.
        {"relative", "kestrolyn-cups.so", ERROR_MOD_NOT_FOUND, "cannot be found"},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.Path.empty()) << c.What;
        const std::unique_ptr<ISpoolerApi> spooler = LoadSpoolerModule(c.Path, TSpoolerBounds{});
        ASSERT_TRUE(spooler) << c.What;
        EXPECT_TRUE(spooler->Printers().empty()) << c.What;
        EXPECT_EQ(spooler->GetLastError(), c.Code) << c.What;
        const std::string text = spooler->LastErrorText();
        EXPECT_NE(text.find(c.Reason), std::string::npos) << c.What << ": " << text;
        if (c.Path.front() == '/') {
            EXPECT_NE(text.find(c.Path), std::string::npos) << c.What << ": " << text;
        }
        TPrinterHandle handle = 7;
        EXPECT_FALSE(spooler->OpenPrinterA("Office", handle)) << c.What;
        EXPECT_EQ(handle, 0) << c.What;
        std::string name = "before";
        EXPECT_FALSE(spooler->GetDefaultPrinterA(name)) << c.What;
        EXPECT_EQ(spooler->GetLastError(), c.Code) << c.What;
    }
}

// The programs of this build tree load the module built here, and its backend answers.
TEST(SpoolerModule, BuiltModuleLoadsAndItsBackendAnswers) {
    const std::string path = SpoolerModulePath();
    EXPECT_EQ(path, KESTROLYN_BUILT_SPOOLER_MODULE);
    const std::unique_ptr<ISpoolerApi> spooler = LoadSpoolerModule(path, TSpoolerBounds{});
    EXPECT_FALSE(spooler->ClosePrinter(424242));
    EXPECT_EQ(spooler->GetLastError(), uint32_t{ERROR_INVALID_HANDLE}) << spooler->LastErrorText();
}

// A module built for another handover refuses to start rather than guess.
TEST(SpoolerModule, EntryRefusesAProgramOfAnotherVersionOrSlice) {
    void* const module = dlopen(SpoolerModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    const auto entry = reinterpret_cast<TSpoolerModuleEntry>(dlsym(module, SpoolerModuleEntryName));
    ASSERT_NE(entry, nullptr);
    TSpoolerModuleHost other;
    other.RunWaitHook = &RunWaitHook;
    other.SystemTextForCode = &SystemTextForCode;
    other.Version = SpoolerModuleVersion + 1;
    std::string why;
    EXPECT_EQ(entry(other, why), nullptr);
    EXPECT_NE(why.find("version"), std::string::npos) << why;
    other.Version = SpoolerModuleVersion;
    other.WaitSliceMs = WaitSlice.count() * 2;
    EXPECT_EQ(entry(other, why), nullptr);
    EXPECT_NE(why.find("slices"), std::string::npos) << why;
    other.WaitSliceMs = WaitSlice.count();
    other.RunWaitHook = nullptr;
    EXPECT_EQ(entry(other, why), nullptr);
    dlclose(module);
}

} // namespace
