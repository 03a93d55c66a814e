#pragma once

#include "../Waits.h"
#include "IppRequests.h"

#include <chrono>
#include <cstdint>
#include <cups/cups.h>
#include <memory>
#include <string>

// One connection to the print scheduler. Every wait on it is cut into slices that run the wait
// hook; a wait ends when the hook gives up (ERROR_OPERATION_ABORTED) or when the bound of the
// request passes (ERROR_TIMEOUT). Requests are written and answers read here, not by libcups'
// request calls, which also wait where no hook can run (up to a second for each request).
// A connection whose talk failed stays failed: every later call fails with the same reason.
class TSchedulerConnection {
public:
    // Connects to the scheduler libcups is set up for, running the wait hook meanwhile;
    // nullptr, with the reason, when it cannot be reached within connectLimit or the hook gave
    // the wait up (ERROR_OPERATION_ABORTED).
    static std::unique_ptr<TSchedulerConnection> Open(std::chrono::milliseconds connectLimit,
                                                      TSpoolerFailure& failure);
    TSchedulerConnection(const TSchedulerConnection&) = delete;
    TSchedulerConnection& operator=(const TSchedulerConnection&) = delete;
    ~TSchedulerConnection();

    // Sends a request to the resource (a path such as /printers/NAME) and reads the answer;
    // nullptr when the talk failed. An answer with an error status is still an answer.
    TIpp Request(TIpp request, const std::string& resource, TWaitBound bound);

    // Sends a request whose data (a document) follows in any length; false when that failed.
    bool StartDocument(TIpp request, const std::string& resource, TWaitBound bound);
    // Queues document data; SendQueued hands it to the scheduler.
    void QueueDocument(const char* data, size_t size);
    enum class TSendResult { Sent, Abandoned, Failed };
    // Sends what is queued. Abandoned when the user gave up the wait: what is left stays
    // queued, and a later call goes on where this one stopped. Failed when the scheduler took
    // nothing for stallLimit, or the connection failed.
    TSendResult SendQueued(std::chrono::milliseconds stallLimit);
    // Ends the document after what is queued and reads the answer; nullptr when that failed.
    TIpp FinishDocument(std::chrono::milliseconds stallLimit, TWaitBound bound);
    // Ends the document only where that needs no wait; false when it could not.
    bool FinishDocumentAtOnce();

    bool Failed() const { return FFailure.Code != 0; }
    const TSpoolerFailure& Failure() const { return FFailure; }

private:
    enum class TVerdict { None, Abandoned, TimedOut };
    struct TWait {
        TWaitBound Bound;
        TVerdict Verdict = TVerdict::None;
    };

    TSchedulerConnection(http_t* http, std::chrono::milliseconds connectLimit);
    static int OnWaitSlice(http_t* http, void* wait);
    void StartWait(TWaitBound bound);
    bool PrepareRequest();
    bool SendRequest(ipp_t* request, const std::string& resource, size_t length);
    TIpp ReadAnswer();
    TSendResult SendQueuedRaw(std::chrono::milliseconds stallLimit, bool mayWait);
    void FailConnection();
    void Fail(uint32_t code, std::string text);

    http_t* FHttp;
    std::chrono::milliseconds FConnectLimit;
    TWait FWait;
    TSpoolerFailure FFailure;
    // The document's data goes to the socket as chunks framed here, so that a send given up
    // part-way goes on exactly where it stopped; libcups' own writes cannot be resumed.
    // On an encrypted connection libcups frames and encrypts it instead.
    bool FFramedHere = false;
    std::string FQueued;
    size_t FSent = 0;
    bool FReconnect = false;
};
