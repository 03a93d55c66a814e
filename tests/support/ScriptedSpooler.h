#pragma once

#include "platform/Spooler.h"

#include <string>
#include <vector>

// A spooler that records every call and refuses what it is told to.
class TScriptedSpooler : public ISpoolerApi {
public:
    TScriptedSpooler() { SetSpoolerApi(this); }
    TScriptedSpooler(const TScriptedSpooler&) = delete;
    TScriptedSpooler& operator=(const TScriptedSpooler&) = delete;
    ~TScriptedSpooler() override { SetSpoolerApi(nullptr); }

    std::vector<std::string> KnownPrinters{"Office"};
    bool RefuseChannel = false;
    bool RefusePlain = false;
    bool FailWrites = false;
    uint32_t TakeAtMost = UINT32_MAX;

    std::vector<std::string> Calls;
    std::vector<TDocInfo2> Channel;
    std::vector<TDocInfo1> Plain;
    std::string Data;

    bool OpenPrinterA(const std::string& name, TPrinterHandle& handle) override {
        Calls.push_back("OpenPrinter " + name);
        for (const auto& known : KnownPrinters) {
            if (known == name) {
                handle = 42;
                return true;
            }
        }
        handle = 0;
        return false;
    }
    uint32_t StartDocPrinterA(TPrinterHandle handle, const TDocInfo2& info) override {
        Calls.push_back("StartDoc2 " + std::to_string(handle));
        Channel.push_back(info);
        return RefuseChannel ? 0 : 7;
    }
    uint32_t StartDocPrinterA(TPrinterHandle handle, const TDocInfo1& info) override {
        Calls.push_back("StartDoc1 " + std::to_string(handle));
        Plain.push_back(info);
        return RefusePlain ? 0 : 8;
    }
    bool StartPagePrinter(TPrinterHandle) override { return Record("StartPage"); }
    bool WritePrinter(TPrinterHandle, const void* buffer, uint32_t count,
                      uint32_t& written) override {
        Calls.push_back("Write " + std::to_string(count));
        written = 0;
        if (FailWrites)
            return false;
        written = std::min(count, TakeAtMost);
        Data.append(static_cast<const char*>(buffer), written);
        return true;
    }
    bool EndPagePrinter(TPrinterHandle) override { return Record("EndPage"); }
    bool EndDocPrinter(TPrinterHandle) override { return Record("EndDoc"); }
    bool ClosePrinter(TPrinterHandle) override { return Record("ClosePrinter"); }
    std::vector<std::string> Printers() override { return KnownPrinters; }

private:
    bool Record(const char* call) {
        Calls.emplace_back(call);
        return true;
    }
};
