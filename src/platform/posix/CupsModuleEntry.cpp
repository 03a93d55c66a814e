// The entry of the spooler module (kestrolyn-cups.so) and its link to the program that loaded
// it. Only the entry is visible outside the module.
#include "CupsSpooler.h"
#include "SpoolerModule.h"

#include "../ErrorCodes.h"

#include <atomic>
#include <exception>

namespace {

// The program's own functions, handed over at the entry. The module serves the one program that
// loaded it, and every entry call hands the same ones, so later calls change nothing.
std::atomic<TWaitVerdict (*)()> HostRunWaitHook{nullptr};
std::atomic<std::string (*)(int)> HostSystemTextForCode{nullptr};

// Why the program cannot use this module; empty when it can.
std::string Mismatch(const TSpoolerModuleHost& host) {
    if (host.Version != SpoolerModuleVersion)
        return "the program hands over version " + std::to_string(host.Version) +
               ", the module takes version " + std::to_string(SpoolerModuleVersion);
    if (host.WaitSliceMs != WaitSlice.count())
        return "the program waits in slices of " + std::to_string(host.WaitSliceMs) +
               " ms, the module in slices of " + std::to_string(WaitSlice.count()) + " ms";
    if (!host.RunWaitHook || !host.SystemTextForCode)
        return "the program hands over no wait hook or no error texts";
    return {};
}

} // namespace

// The waits of the backend run the hook of the calling thread as the program keeps it: a second
// hook here would never be installed, and the window would freeze while the scheduler is asked.
TWaitVerdict RunWaitHook() {
    const auto hook = HostRunWaitHook.load(std::memory_order_acquire);
    return hook ? hook() : TWaitVerdict::Continue;
}

std::string SystemTextForCode(int code) {
    const auto text = HostSystemTextForCode.load(std::memory_order_acquire);
    return text ? text(code) : std::string();
}

extern "C" __attribute__((visibility("default"))) ISpoolerApi*
KestrolynNewSpoolerApi(const TSpoolerModuleHost& host, std::string& why) noexcept {
    // The entry's type is the one the program calls it by.
    static_assert(std::is_same_v<decltype(&KestrolynNewSpoolerApi), TSpoolerModuleEntry>);
    try {
        why = Mismatch(host);
        if (!why.empty())
            return nullptr;
        HostRunWaitHook.store(host.RunWaitHook, std::memory_order_release);
        HostSystemTextForCode.store(host.SystemTextForCode, std::memory_order_release);
        return NewCupsSpoolerApi(host.Bounds).release();
    } catch (const std::exception& error) {
        why = error.what();
        return nullptr;
    }
}
