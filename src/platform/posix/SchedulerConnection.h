#pragma once

#include "../Spooler.h"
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

    // Who is asked for the password when the scheduler wants a login; none: only the logins
    // libcups makes without one (the peer's credentials) are tried, and a request that needs a
    // password fails with ERROR_ACCESS_DENIED.
    void SetPasswordPrompt(std::shared_ptr<const TPasswordPrompt> prompt) {
        FPrompt = std::move(prompt);
    }

    // Sends a request to the resource (a path such as /printers/NAME) and reads the answer;
    // nullptr when the talk failed. An answer with an error status is still an answer. A
    // scheduler that wants a login is answered through libcups, which asks the password
    // prompt, and the request is sent again: a login refused MaxLogins times fails with
    // ERROR_ACCESS_DENIED, a prompt the user gave up with ERROR_OPERATION_ABORTED.
    TIpp Request(TIpp request, const std::string& resource, TWaitBound bound);
    static constexpr int MaxLogins = 3;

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
    static const char* OnPassword(const char* question, http_t* http, const char* method,
                                  const char* resource, void* connection);
    bool Authenticate(const std::string& resource, int attempt);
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
    // The login: the scheduler's last answer asked for one; who is asked for the password;
    // the password only while libcups makes the login of it; the login made, which a new
    // connection keeps.
    bool FChallenged = false;
    std::shared_ptr<const TPasswordPrompt> FPrompt;
    bool FPromptDeclined = false;
    bool FNoPrompt = false;
    std::string FPassword;
    std::string FAuthorization;
};
