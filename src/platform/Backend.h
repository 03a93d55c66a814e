#pragma once

#include <memory>
#include <utility>

// One operating-system service behind its interface IApi: the system's own implementation, made
// once by the operating system's backend file, and the one in use, which a test may replace for
// a while with TScopedBackend.
template <class IApi> class TBackend {
public:
    static IApi& Current() { return FOverride ? *FOverride : Real(); }

    // Never destroyed: exit handlers (the socket library's clean-up) may still use it after
    // the program's static objects are gone.
    static IApi& Real() {
        static IApi* const real = MakeReal().release();
        return *real;
    }

    // A new instance of the system's implementation; each backend file defines it for its
    // service (the header of the service declares that specialization).
    static std::unique_ptr<IApi> MakeReal();

private:
    template <class> friend class TScopedBackend;
    static inline IApi* FOverride = nullptr;
};

// Makes api the one in use until it goes out of scope, then puts the previous one back.
template <class IApi> class TScopedBackend {
public:
    explicit TScopedBackend(IApi& api)
        : FPrevious(std::exchange(TBackend<IApi>::FOverride, &api)) {}
    TScopedBackend(const TScopedBackend&) = delete;
    TScopedBackend& operator=(const TScopedBackend&) = delete;
    ~TScopedBackend() { TBackend<IApi>::FOverride = FPrevious; }

private:
    IApi* FPrevious;
};
