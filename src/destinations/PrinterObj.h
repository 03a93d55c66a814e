#pragma once

#include <cstdint>
#include <string>

#include "JobOutcome.h"
#include "platform/Exceptions.h"

// A destination that cannot take the job: the printer cannot be opened, the scheduler refused
// or lost the job. The message names the printer and the reason.
class EPrinterError : public Exception {
public:
    using Exception::Exception;
};

// A printer that reports a state a person must clear first (paper out, a jam, an open door,
// off-line): the job was not sent. The message says what the printer reported.
class EPrinterNeedsAttention : public EPrinterError {
public:
    using EPrinterError::EPrinterError;
};

// A printer whose declared languages do not include the job's (a PCL file to a printer that
// names only ZPL): the job was not sent. The message names both.
class ELanguageNotDeclared : public EPrinterError {
public:
    using EPrinterError::EPrinterError;
};

// Where the bytes of a print job go. A caller whose Open gave true ends it with Close after a
// job that went through, or with Abort after one that failed; freeing alone does not close.
class TPrinterObj {
public:
    virtual ~TPrinterObj() = default;
    virtual bool Open() = 0;
    // Ends the job and confirms that the printer took every byte; raises when it did not.
    virtual void Close() = 0;
    // Ends the job at once after a failure or a cancel, without waiting; never raises.
    virtual void Abort() noexcept = 0;
    // Offers count bytes; done is how many the destination took, possibly fewer, possibly 0
    // (fewer only when the user gave up a wait: see IPort).
    virtual void Write(const void* buffer, int32_t count, int32_t& done) = 0;
    // Hands on what the destination gathered from earlier Writes; raises as Write does. A job
    // calls it before it waits for more input. False when the user gave the wait up first: the
    // rest stays gathered for the next call.
    virtual bool Flush() { return true; }
    // Bytes Write took that the destination still holds, not yet on their way to the printer;
    // a job that fails drops them.
    virtual size_t Gathered() const noexcept { return 0; }
    // Bytes Write took that the printer has not acknowledged yet (still gathered, or on their
    // way); those gathered when it cannot tell. The job's progress is the bytes taken less these.
    virtual size_t Unacknowledged() const noexcept { return Gathered(); }
    // Raises when the file is this destination itself (a device name that leads to that very
    // file): opening the device would empty the file and the job would print what is left of
    // it. Asked before Open; opens nothing.
    virtual void CheckFileToSend(const std::string& /*fileName*/) const {}
    // What the printer reported while the last Write waited, when the user gave that wait up
    // (out of paper, off-line); empty when it reported nothing.
    virtual std::string PrinterState() const { return {}; }
    // What the last Close proved about the job; a destination that can tell no more than that
    // every byte was taken reports it delivered.
    virtual TJobOutcome Outcome() const { return {}; }
};

// The whole text in one Write; bytes the destination does not take are dropped silently.
void WriteString(TPrinterObj& destination, const std::string& text);
