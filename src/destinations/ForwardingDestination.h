#pragma once

#include "PrinterObj.h"

#include <memory>

// A destination that hands every call on to another; a subclass overrides only what it watches
// or adds (whether the destination opened, the bytes it took), so nothing else is lost on the
// way, such as the printer's state or the job's outcome.
class TForwardingDestination : public TPrinterObj {
public:
    explicit TForwardingDestination(std::unique_ptr<TPrinterObj> destination)
        : FDestination(std::move(destination)) {}

    bool Open() override { return FDestination->Open(); }
    void Close() override { FDestination->Close(); }
    void Abort() noexcept override { FDestination->Abort(); }
    void Write(const void* buffer, int32_t count, int32_t& done) override {
        FDestination->Write(buffer, count, done);
    }
    bool Flush() override { return FDestination->Flush(); }
    size_t Gathered() const noexcept override { return FDestination->Gathered(); }
    size_t Unacknowledged() const noexcept override { return FDestination->Unacknowledged(); }
    void CheckFileToSend(const std::string& fileName) const override {
        FDestination->CheckFileToSend(fileName);
    }
    std::string PrinterState() const override { return FDestination->PrinterState(); }
    TJobOutcome Outcome() const override { return FDestination->Outcome(); }

protected:
    TPrinterObj& Destination() const noexcept { return *FDestination; }

private:
    std::unique_ptr<TPrinterObj> FDestination;
};
