#pragma once

#include "platform/ErrorCodes.h"
#include "platform/Spooler.h"

#include <algorithm>
#include <string>
#include <vector>

// A spooler that records every call and refuses what it is told to, with a reason in Windows
// numbering and a text of its own.
class TScriptedSpooler : public ISpoolerApi {
public:
    std::vector<std::string> KnownPrinters{"Office"};
    bool RefuseChannel = false;
    bool RefusePlain = false;
    bool FailWrites = false;
    // Writes take at most this many bytes; then they say the user gave up the wait.
    uint32_t TakeAtMost = UINT32_MAX;
    bool RefuseEndDoc = false;
    // What GetJob and GetPrinter report; a job GetJob is not told about is unknown to it.
    std::vector<TSpoolJobStatus> JobStates{TSpoolJobStatus{}}; // one per GetJob, the last stays
    TSpoolPrinterStatus PrinterStatus;
    bool JobUnknown = false;
    std::string DefaultPrinter; // none when empty

    std::vector<std::string> Calls;  // every call but the questions below
    std::vector<uint32_t> JobsAsked; // GetJob's job numbers
    int PrinterAsks = 0;             // GetPrinter
    std::vector<TDocInfo2> Channel;
    std::vector<TDocInfo1> Plain;
    std::string Data;

    bool OpenPrinterA(const std::string& name, TPrinterHandle& handle) override {
        Calls.push_back("OpenPrinter " + name);
        handle = 0;
        if (std::find(KnownPrinters.begin(), KnownPrinters.end(), name) == KnownPrinters.end())
            return Fail(ERROR_INVALID_PRINTER_NAME, "The printer name is invalid.");
        handle = 42;
        return true;
    }
    uint32_t StartDocPrinterA(TPrinterHandle handle, const TDocInfo2& info) override {
        Calls.push_back("StartDoc2 " + std::to_string(handle));
        Channel.push_back(info);
        return RefuseChannel ? Fail(ERROR_REQUEST_REFUSED, "Channel refused.") : 7;
    }
    uint32_t StartDocPrinterA(TPrinterHandle handle, const TDocInfo1& info) override {
        Calls.push_back("StartDoc1 " + std::to_string(handle));
        Plain.push_back(info);
        return RefusePlain ? Fail(ERROR_REQUEST_REFUSED, "Queue not accepting jobs.") : 8;
    }
    bool StartPagePrinter(TPrinterHandle) override { return Record("StartPage"); }
    bool WritePrinter(TPrinterHandle, const void* buffer, uint32_t count,
                      uint32_t& written) override {
        Calls.push_back("Write " + std::to_string(count));
        written = 0;
        if (FailWrites)
            return Fail(RPC_S_CALL_FAILED, "The print scheduler closed the connection");
        written = std::min(count, TakeAtMost);
        Data.append(static_cast<const char*>(buffer), written);
        return written == count || Fail(ERROR_OPERATION_ABORTED, "Operation canceled");
    }
    bool EndPagePrinter(TPrinterHandle) override { return Record("EndPage"); }
    bool EndDocPrinter(TPrinterHandle) override {
        Record("EndDoc");
        return !RefuseEndDoc || Fail(ERROR_PRINT_CANCELLED, "Job #7 was canceled.");
    }
    bool ClosePrinter(TPrinterHandle) override { return Record("ClosePrinter"); }
    bool GetJobA(TPrinterHandle, uint32_t job, TSpoolJobStatus& status) override {
        JobsAsked.push_back(job);
        if (JobUnknown)
            return Fail(ERROR_INVALID_PARAMETER, "The parameter is incorrect.");
        status = JobStates.at(std::min(JobsAsked.size(), JobStates.size()) - 1);
        return true;
    }
    bool GetPrinterA(TPrinterHandle, TSpoolPrinterStatus& status) override {
        ++PrinterAsks;
        status = PrinterStatus;
        return true;
    }
    bool GetDefaultPrinterA(std::string& name) override {
        name = DefaultPrinter;
        return !name.empty() || Fail(ERROR_INVALID_PRINTER_NAME, "No default printer.");
    }
    std::vector<std::string> Printers() override { return KnownPrinters; }
    uint32_t GetLastError() override { return LastError; }
    std::string LastErrorText() override { return LastText; }

    uint32_t LastError = 0;
    std::string LastText;

private:
    bool Record(const char* call) {
        Calls.emplace_back(call);
        return true;
    }
    bool Fail(uint32_t code, std::string text) {
        LastError = code;
        LastText = std::move(text);
        return false;
    }
    TScopedBackend<ISpoolerApi> FInUse{*this}; // the one in use while it lives
};
