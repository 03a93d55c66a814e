#pragma once

#include "destinations/PrinterObj.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// A destination that keeps every Write it is offered and takes what Take() allows.
class TRecordingDestination : public TPrinterObj {
public:
    // How many bytes of an offer of count to take; all of them by default.
    std::function<int32_t(int32_t count)> Take = [](int32_t count) { return count; };
    // What the destination reports it took, when it is to say something else than it did
    // (a count out of range); what Take allowed by default.
    std::function<int32_t(int32_t taken)> Report;
    std::function<void()> OnWrite;
    bool OpenResult = true;

    std::vector<std::string> Offers;
    std::string Taken;
    int Opens = 0, Closes = 0, Aborts = 0;

    bool Open() override {
        ++Opens;
        return OpenResult;
    }
    void Close() override { ++Closes; }
    void Abort() noexcept override { ++Aborts; }
    void Write(const void* buffer, int32_t count, int32_t& done) override {
        const auto* bytes = static_cast<const char*>(buffer);
        Offers.emplace_back(bytes, static_cast<size_t>(count));
        done = std::clamp(Take(count), 0, count);
        Taken.append(bytes, static_cast<size_t>(done));
        if (Report)
            done = Report(done);
        if (OnWrite)
            OnWrite();
    }
};
