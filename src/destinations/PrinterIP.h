#pragma once

#include "PrinterObj.h"
#include "ports/Port.h"

#include <memory>

// A destination backed by a port of the port layer: "IP:address[:port]" or a device name.
class TPrinterIP final : public TPrinterObj {
public:
    explicit TPrinterIP(std::string portName) : FPortName(std::move(portName)) {}

    // The destination is a file by the user's choice ("file:PATH"): Open makes it when it is
    // missing, as a device name that leads nowhere would fail.
    void CreateMissingFile() { FCreateMissingFile = true; }

    bool Open() override;
    void Close() override;
    void Abort() noexcept override;
    void Write(const void* buffer, int32_t count, int32_t& done) override;
    bool Flush() override { return FPort->Flush(); }
    size_t Gathered() const noexcept override { return FPort ? FPort->Gathered() : 0; }
    size_t Unacknowledged() const noexcept override { return FPort ? FPort->Unacknowledged() : 0; }
    void CheckFileToSend(const std::string& fileName) const override;
    std::string PrinterState() const override { return FPort ? FPort->PrinterState() : ""; }
    // What the printer sent back since the last call, without waiting for more: done is 0 when
    // nothing is there, also for a device that cannot answer (a FIFO, a plain file). Only
    // between Open and Close or Abort.
    void ReadBack(void* buffer, int32_t count, int32_t& done) { FPort->Read(buffer, count, done); }

    const std::string& PortName() const noexcept { return FPortName; }
    IPort* Port() const noexcept { return FPort.get(); }

private:
    std::string FPortName;
    bool FCreateMissingFile = false;
    std::unique_ptr<IPort> FPort;
};
