#pragma once

#include "platform/Devices.h"

// The real device layer with faults a FIFO cannot produce on demand.
class TScriptedDevices : public IDeviceApi {
public:
    bool NtFamily = true;
    bool FailGetTimeouts = false;
    bool FailSetTimeouts = false;
    uint32_t FailReadWith = 0;
    uint32_t FailWriteWith = 0;
    uint32_t FailCloseWith = 0;
    // The next NotReadyWrites writes fail at once with NotReadyWith, taking nothing, as a
    // printer port answers while its printer is out of paper (28) or off-line (21); -1: all.
    uint32_t NotReadyWith = 0;
    int NotReadyWrites = 0;
    // When set, the device gets this write time-out in place of the one asked for (Applied
    // keeps that one): a test cannot wait five minutes for a stalled printer.
    uint32_t ShortWriteTimeout = 0;
    int Opens = 0, Reads = 0, Writes = 0, Flushes = 0, ClearCommErrors = 0;
    TCommTimeouts Applied;

    THandle CreateFile(const std::string& name) override {
        ++Opens;
        return Real().CreateFile(name);
    }
    bool ReadFile(THandle h, void* buffer, int32_t count, int32_t& done) override {
        ++Reads;
        if (FailReadWith != 0)
            return Fail(FailReadWith);
        return Real().ReadFile(h, buffer, count, done);
    }
    bool WriteFile(THandle h, const void* buffer, int32_t count, int32_t& done) override {
        ++Writes;
        if (FailWriteWith != 0)
            return Fail(FailWriteWith);
        if (NotReadyWrites != 0) {
            NotReadyWrites -= NotReadyWrites > 0 ? 1 : 0;
            done = 0;
            return Fail(NotReadyWith);
        }
        return Real().WriteFile(h, buffer, count, done);
    }
    bool FlushFileBuffers(THandle h) override {
        ++Flushes;
        return Real().FlushFileBuffers(h);
    }
    bool CloseHandle(THandle h) override {
        Real().CloseHandle(h);
        if (FailCloseWith != 0)
            return Fail(FailCloseWith);
        return true;
    }
    bool GetCommTimeouts(THandle h, TCommTimeouts& t) override {
        if (FailGetTimeouts)
            return Fail(1);
        return Real().GetCommTimeouts(h, t);
    }
    bool SetCommTimeouts(THandle h, const TCommTimeouts& t) override {
        Applied = t;
        if (FailSetTimeouts)
            return Fail(1);
        TCommTimeouts used = t;
        if (ShortWriteTimeout != 0) {
            used.WriteTotalTimeoutMultiplier = 0;
            used.WriteTotalTimeoutConstant = ShortWriteTimeout;
        }
        return Real().SetCommTimeouts(h, used);
    }
    bool ClearCommError(THandle h) override {
        ++ClearCommErrors;
        return Real().ClearCommError(h);
    }
    uint32_t GetLastError() override { return Real().GetLastError(); }
    void SetLastError(uint32_t code) override { Real().SetLastError(code); }
    bool IsNtFamily() override { return NtFamily; }

private:
    static IDeviceApi& Real() { return TDeviceBackend::Real(); }
    bool Fail(uint32_t code) {
        Real().SetLastError(code);
        return false;
    }
    TScopedBackend<IDeviceApi> FInUse{*this}; // the one in use while it lives
};
