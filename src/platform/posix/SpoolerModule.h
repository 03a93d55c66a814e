#pragma once

#include "../Spooler.h"
#include "../Waits.h"

#include <cstdint>
#include <memory>
#include <string>

// The CUPS backend is a module of its own (kestrolyn-cups.so), loaded when the spooler is first
// used: a program that never prints through the spooler never loads libcups and what it needs.
//
// The module shares no state with the program. What it must share, the program hands it here:
// the wait hook is the program's (each thread's hook lives in the program, and the module has
// no copy of it), and so are the wording of error codes and the bounds of every wait. Nothing
// crosses the boundary as an exception: every failure is a code and a text.

// The version of this handover; a module built for another refuses to start.
constexpr uint32_t SpoolerModuleVersion = 2;
// The module's entry point, a function of type TSpoolerModuleEntry.
constexpr const char* SpoolerModuleEntryName = "KestrolynNewSpoolerApi";

struct TSpoolerModuleHost {
    uint32_t Version = SpoolerModuleVersion;
    // The slice the program's waits are cut into; a module built with another refuses to start.
    int64_t WaitSliceMs = WaitSlice.count();
    // Runs the calling thread's wait hook, as the program keeps it.
    TWaitVerdict (*RunWaitHook)() = nullptr;
    // The program's wording for an error code.
    std::string (*SystemTextForCode)(int code) = nullptr;
    TSpoolerBounds Bounds;
};

// A new CUPS backend, or nullptr with the reason in why. The program frees it with delete (the
// module stays loaded as long as the program runs).
using TSpoolerModuleEntry = ISpoolerApi* (*)(const TSpoolerModuleHost& host,
                                             std::string& why) noexcept;

// The module where this program finds it: for a program run from its build tree, the module
// built there; otherwise the installed one, <libdir>/kestrolyn/ beside the program's bin/.
// Never a folder named by the environment or the current folder.
std::string SpoolerModulePath();

// A spooler backend from the module at path. A module that cannot be loaded, lacks its entry or
// refuses to start gives a backend whose every call fails with ERROR_MOD_NOT_FOUND or
// ERROR_PROC_NOT_FOUND and a text naming the module and the loader's reason.
std::unique_ptr<ISpoolerApi> LoadSpoolerModule(const std::string& path,
                                               const TSpoolerBounds& bounds);
