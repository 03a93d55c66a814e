#pragma once

#include "PrinterObj.h"
#include "ports/Port.h"

#include <memory>

// A destination backed by a port of the port layer: "IP:address[:port]" or a device name.
class TPrinterIP final : public TPrinterObj {
public:
    explicit TPrinterIP(std::string portName) : FPortName(std::move(portName)) {}

    bool Open() override;
    void Close() override;
    void Abort() noexcept override;
    void Write(const void* buffer, int32_t count, int32_t& done) override;
    void CheckFileToSend(const std::string& fileName) const override;
    std::string PrinterState() const override { return FPort ? FPort->PrinterState() : ""; }

    const std::string& PortName() const noexcept { return FPortName; }
    IPort* Port() const noexcept { return FPort.get(); }

private:
    std::string FPortName;
    std::unique_ptr<IPort> FPort;
};
