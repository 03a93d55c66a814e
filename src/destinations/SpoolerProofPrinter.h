#pragma once

#include "ForwardingDestination.h"
#include "PrinterWindows.h"
#include "Proof.h"

#include <memory>

// The request id as lp gives it: "NAME-12".
std::string SpoolerRequestId(const std::string& printer, uint32_t jobId);

// A spooler destination whose scheduler is asked around the job. With Check, Open refuses a
// printer whose reasons need a person (EPrinterNeedsAttention) unless forced. Once the
// scheduler took the job, OnSpooled hears its request id; with Confirm, Close then waits for the
// scheduler's verdict: completed (Confirmed), cancelled or aborted (EPrinterError), still held
// (Queued) or still processing at the bound (Delivered, not confirmed). The outcome's Detail is
// the sentence a report shows, beginning with the request id.
class TSpoolerProofPrinter final : public TForwardingDestination {
public:
    TSpoolerProofPrinter(std::unique_ptr<TPrinterWindows> printer, TProofOptions options);

    bool Open() override;
    void Close() override;
    TJobOutcome Outcome() const override { return FOutcome; }

    const std::string& PrinterName() const noexcept { return FPrinterName; }

private:
    void CheckState() const;
    TJobOutcome AwaitVerdict(const TJobOutcome& taken) const;

    std::string FPrinterName;
    TProofOptions FOptions;
    TJobOutcome FOutcome;
};

// The printer's reasons that need a person, joined for a report: "media-empty, door-open";
// "none" for none.
std::string JoinedReasons(const std::vector<std::string>& reasons);
