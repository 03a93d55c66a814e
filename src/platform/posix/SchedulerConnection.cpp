#include "SchedulerConnection.h"

#include "../ErrorCodes.h"
#include "../OffThread.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

namespace {

// libcups waits in slices of this length before it asks OnWaitSlice whether to go on.
constexpr double SliceSeconds =
    std::chrono::duration_cast<std::chrono::duration<double>>(WaitSlice).count();

// An answer larger than this is no answer of a scheduler to the requests made here.
constexpr size_t MaxAnswerSize = size_t{16} * 1024 * 1024;

// Reads an answer's IPP message from memory.
struct TMemorySource {
    const std::string& Data;
    size_t At = 0;
};

ssize_t ReadFromMemory(void* source, ipp_uchar_t* buffer, size_t length) {
    auto& memory = *static_cast<TMemorySource*>(source);
    const size_t n = std::min(length, memory.Data.size() - memory.At);
    // Bytes of a binary message, not a string: no terminator belongs after them.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    std::memcpy(buffer, memory.Data.data() + memory.At, n);
    memory.At += n;
    return static_cast<ssize_t>(n);
}

std::string ConnectionFailureText(int error) {
    if (error == 0 || error == EPIPE || error == ECONNRESET)
        return "The print scheduler closed the connection";
    return std::string("The connection to the print scheduler failed: ") + std::strerror(error);
}

// A connection made for a caller: one that the caller no longer waits for is closed by the
// thread that made it.
struct THttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using TMadeConnection = std::unique_ptr<http_t, THttpClose>;

// Connects to the scheduler libcups is set up for. libcups looks the name up and connects
// without running the wait hook, so that happens on a thread of its own while this one waits
// in slices that run it; the wait ends within limit, or at once when the hook gives it up.
http_t* ConnectToScheduler(std::chrono::milliseconds limit, TSpoolerFailure& failure) {
    // libcups keeps these per thread: they are read on the caller's.
    const std::string server = cupsServer();
    const int port = ippPort();
    const http_encryption_t encryption = cupsEncryption();
    failure.Code = RPC_S_SERVER_UNAVAILABLE;
    failure.Text = "The print scheduler cannot be reached at " + server;
    // The hook the program handed the module: it has none of its own (CupsModuleEntry.cpp).
    auto outcome = RunOffThread(
        [server, port, encryption, limit] {
            return TMadeConnection(httpConnect2(server.c_str(), port, nullptr, AF_UNSPEC,
                                                encryption, 1, static_cast<int>(limit.count()),
                                                nullptr));
        },
        TOffThreadWait{TWaitBound::After(limit), RunWaitHook, WaitSlice});
    switch (outcome.End) {
    case TOffThreadEnd::Done:
        break;
    case TOffThreadEnd::Abandoned:
        failure.Code = ERROR_OPERATION_ABORTED;
        failure.Text = SystemTextForCode(ERROR_OPERATION_ABORTED);
        return nullptr;
    case TOffThreadEnd::TimedOut:
    case TOffThreadEnd::NotStarted:
        return nullptr;
    }
    // errno says nothing on a failure: libcups closes its sockets after it.
    if (*outcome.Result)
        failure = TSpoolerFailure{};
    return outcome.Result->release();
}

} // namespace

std::unique_ptr<TSchedulerConnection>
TSchedulerConnection::Open(std::chrono::milliseconds connectLimit, TSpoolerFailure& failure) {
    http_t* http = ConnectToScheduler(connectLimit, failure);
    if (!http)
        return nullptr;
    return std::unique_ptr<TSchedulerConnection>(new TSchedulerConnection(http, connectLimit));
}

TSchedulerConnection::TSchedulerConnection(http_t* http, std::chrono::milliseconds connectLimit)
    : FHttp(http), FConnectLimit(connectLimit) {
    httpSetTimeout(FHttp, SliceSeconds, OnWaitSlice, &FWait);
}

TSchedulerConnection::~TSchedulerConnection() {
    httpClose(FHttp);
}

int TSchedulerConnection::OnWaitSlice(http_t*, void* data) {
    auto& wait = *static_cast<TWait*>(data);
    try {
        if (RunWaitHook() == TWaitVerdict::Abandon) {
            wait.Verdict = TVerdict::Abandoned;
            return 0;
        }
    } catch (...) {
        // Nothing may unwind through the C library: a hook that raised ends the wait.
        wait.Verdict = TVerdict::Abandoned;
        return 0;
    }
    if (wait.Bound.Expired()) {
        wait.Verdict = TVerdict::TimedOut;
        return 0;
    }
    return 1;
}

void TSchedulerConnection::StartWait(TWaitBound bound) {
    FWait.Bound = bound;
    FWait.Verdict = TVerdict::None;
}

void TSchedulerConnection::Fail(uint32_t code, std::string text) {
    if (Failed())
        return;
    FFailure.Code = code;
    FFailure.Text = std::move(text);
}

// The reason a libcups call on this connection failed: the wait's verdict, else the socket's.
void TSchedulerConnection::FailConnection() {
    switch (FWait.Verdict) {
    case TVerdict::Abandoned:
        Fail(ERROR_OPERATION_ABORTED, SystemTextForCode(ERROR_OPERATION_ABORTED));
        break;
    case TVerdict::TimedOut:
        Fail(ERROR_TIMEOUT, "The print scheduler did not answer in time");
        break;
    case TVerdict::None:
        Fail(RPC_S_CALL_FAILED, ConnectionFailureText(httpError(FHttp)));
        break;
    }
}

// A connection the scheduler asked to close is opened again before the next request.
bool TSchedulerConnection::PrepareRequest() {
    if (Failed())
        return false;
    if (!FReconnect)
        return true;
    FReconnect = false;
    // A new connection rather than libcups' reconnect, whose connect no hook could end.
    TSpoolerFailure failure;
    http_t* http = ConnectToScheduler(FConnectLimit, failure);
    if (!http) {
        Fail(failure.Code, std::move(failure.Text));
        return false;
    }
    httpClose(FHttp);
    FHttp = http;
    httpSetTimeout(FHttp, SliceSeconds, OnWaitSlice, &FWait);
    if (!FAuthorization.empty()) {
        const size_t space = FAuthorization.find(' ');
        httpSetAuthString(FHttp, FAuthorization.substr(0, space).c_str(),
                          space == std::string::npos ? nullptr
                                                     : FAuthorization.c_str() + space + 1);
    }
    return true;
}

// The HTTP request line and fields, then the IPP request. length 0: data of any length follows.
bool TSchedulerConnection::SendRequest(ipp_t* request, const std::string& resource, size_t length) {
    httpClearFields(FHttp);
    httpSetField(FHttp, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    httpSetField(FHttp, HTTP_FIELD_AUTHORIZATION, httpGetAuthString(FHttp));
    httpSetLength(FHttp, length);
    if (httpPost(FHttp, resource.c_str()) != 0) {
        FailConnection();
        return false;
    }
    ippSetState(request, IPP_STATE_IDLE);
    ipp_state_t state = IPP_STATE_IDLE;
    while ((state = ippWrite(FHttp, request)) != IPP_STATE_DATA) {
        if (state == IPP_STATE_ERROR) {
            FailConnection();
            return false;
        }
    }
    if (httpFlushWrite(FHttp) < 0) {
        FailConnection();
        return false;
    }
    return true;
}

TIpp TSchedulerConnection::Request(TIpp request, const std::string& resource, TWaitBound bound) {
    for (int attempt = 0;; ++attempt) {
        if (!PrepareRequest())
            return nullptr;
        StartWait(bound);
        if (!SendRequest(request.get(), resource, ippLength(request.get())))
            return nullptr;
        TIpp answer = ReadAnswer();
        if (answer || !FChallenged)
            return answer;
        const auto asked = TWaitBound::TClock::now();
        if (!Authenticate(resource, attempt))
            return nullptr;
        bound = bound.Postponed(TWaitBound::TClock::now() - asked);
    }
}

// libcups asks for the password through this, on the thread that called cupsDoAuthentication.
const char* TSchedulerConnection::OnPassword(const char* question, http_t*, const char*,
                                             const char*, void* data) {
    auto& self = *static_cast<TSchedulerConnection*>(data);
    if (!self.FPrompt) {
        self.FNoPrompt = true;
        return nullptr;
    }
    std::optional<std::string> password;
    try {
        password = (*self.FPrompt)(question ? question : "Password? ");
    } catch (...) {
        // Nothing may unwind through the C library: a prompt that raised gave up.
        password.reset();
    }
    if (!password) {
        self.FPromptDeclined = true;
        return nullptr;
    }
    self.FPassword = std::move(*password);
    return self.FPassword.c_str();
}

// Answers the scheduler's challenge as libcups answers it for its own tools: a local
// certificate or the peer's credentials where the scheduler takes them, which need no prompt,
// else the user's name and the password the prompt gives.
bool TSchedulerConnection::Authenticate(const std::string& resource, int attempt) {
    FChallenged = false;
    const std::string refused = std::string("The print scheduler did not accept the login of ") +
                                cupsUser() + ": not authorized";
    const std::string wanted = "The print scheduler wants a login";
    if (attempt >= MaxLogins) {
        Fail(ERROR_ACCESS_DENIED, FPrompt ? refused : wanted);
        return false;
    }
    FPromptDeclined = false;
    FNoPrompt = false;
    // libcups keeps the callback per thread: set for this call only, so that no later call on
    // the thread reaches this connection.
    cupsSetPasswordCB2(OnPassword, this);
    const int result = cupsDoAuthentication(FHttp, "POST", resource.c_str());
    cupsSetPasswordCB2(nullptr, nullptr);
    // The password is not kept: only the login libcups made of it.
    std::fill(FPassword.begin(), FPassword.end(), '\0');
    FPassword.clear();
    if (result != 0) {
        if (FNoPrompt)
            Fail(ERROR_ACCESS_DENIED, wanted);
        else if (FPromptDeclined)
            Fail(ERROR_OPERATION_ABORTED, SystemTextForCode(ERROR_OPERATION_ABORTED));
        else
            Fail(ERROR_ACCESS_DENIED, refused);
        return false;
    }
    const char* login = httpGetAuthString(FHttp);
    FAuthorization = login ? login : "";
    return true;
}

TIpp TSchedulerConnection::ReadAnswer() {
    http_status_t status = HTTP_STATUS_CONTINUE;
    do {
        status = httpUpdate(FHttp);
    } while (status == HTTP_STATUS_CONTINUE && httpGetState(FHttp) != HTTP_STATE_WAITING);
    if (status == HTTP_STATUS_UNAUTHORIZED) {
        // The answer's text is of no use; the connection goes on for the login.
        httpFlush(FHttp);
        if (FWait.Verdict != TVerdict::None) {
            FailConnection();
            return nullptr;
        }
        FReconnect = strcasecmp(httpGetField(FHttp, HTTP_FIELD_CONNECTION), "close") == 0;
        FChallenged = true;
        return nullptr;
    }
    if (status != HTTP_STATUS_OK) {
        if (status == HTTP_STATUS_ERROR || status == HTTP_STATUS_CONTINUE)
            FailConnection();
        else
            Fail(status == HTTP_STATUS_UNAUTHORIZED || status == HTTP_STATUS_FORBIDDEN
                     ? ERROR_ACCESS_DENIED
                     : ERROR_REQUEST_REFUSED,
                 httpStatus(status));
        return nullptr;
    }
    std::string body;
    char buffer[32768];
    ssize_t n = 0;
    while ((n = httpRead2(FHttp, buffer, sizeof buffer)) > 0) {
        body.append(buffer, static_cast<size_t>(n));
        if (body.size() > MaxAnswerSize) {
            Fail(RPC_S_CALL_FAILED, "The print scheduler's answer is too large");
            return nullptr;
        }
    }
    if (FWait.Verdict != TVerdict::None) {
        FailConnection();
        return nullptr;
    }
    FReconnect = strcasecmp(httpGetField(FHttp, HTTP_FIELD_CONNECTION), "close") == 0;
    // An answer cut short does not parse: the connection failed while it came.
    TIpp answer(ippNew());
    TMemorySource source{body};
    if (ippReadIO(&source, ReadFromMemory, 1, nullptr, answer.get()) != IPP_STATE_DATA) {
        FailConnection();
        return nullptr;
    }
    return answer;
}

bool TSchedulerConnection::StartDocument(TIpp request, const std::string& resource,
                                         TWaitBound bound) {
    if (!PrepareRequest())
        return false;
    StartWait(bound);
    if (!SendRequest(request.get(), resource, 0))
        return false;
    FFramedHere = !httpIsEncrypted(FHttp);
    FQueued.clear();
    FSent = 0;
    return true;
}

void TSchedulerConnection::QueueDocument(const char* data, size_t size) {
    if (size == 0)
        return;
    if (!FFramedHere) {
        FQueued.append(data, size);
        return;
    }
    char header[24];
    const int length = std::snprintf(header, sizeof header, "%zx\r\n", size);
    FQueued.append(header, static_cast<size_t>(length));
    FQueued.append(data, size);
    FQueued.append("\r\n");
}

TSchedulerConnection::TSendResult
TSchedulerConnection::SendQueued(std::chrono::milliseconds stallLimit) {
    if (Failed())
        return TSendResult::Failed;
    if (FFramedHere)
        return SendQueuedRaw(stallLimit, true);
    // Encrypted: libcups writes, and a write given up part-way cannot go on.
    StartWait(TWaitBound::After(stallLimit));
    if (!FQueued.empty() && httpWrite2(FHttp, FQueued.data(), FQueued.size()) < 0) {
        FailConnection();
        return TSendResult::Failed;
    }
    FQueued.clear();
    return TSendResult::Sent;
}

// Sends the queued bytes straight to the socket, never blocking in a send. The hook runs at
// least every WaitSlice, also while a slow scheduler takes the data bit by bit.
TSchedulerConnection::TSendResult
TSchedulerConnection::SendQueuedRaw(std::chrono::milliseconds stallLimit, bool mayWait) {
    const int fd = httpGetFd(FHttp);
    TWaitBound stall = TWaitBound::After(stallLimit);
    TWaitBound nextHook = TWaitBound::After(WaitSlice);
    while (FSent < FQueued.size()) {
        const ssize_t n =
            ::send(fd, FQueued.data() + FSent, FQueued.size() - FSent, MSG_DONTWAIT | MSG_NOSIGNAL);
        const int error = n < 0 ? errno : 0;
        if (n > 0) {
            FSent += static_cast<size_t>(n);
            stall = TWaitBound::After(stallLimit);
        } else if (error == EINTR) {
            continue;
        } else if (error != 0 && error != EAGAIN && error != EWOULDBLOCK) {
            Fail(RPC_S_CALL_FAILED, ConnectionFailureText(error));
            return TSendResult::Failed;
        } else if (!mayWait) {
            return TSendResult::Abandoned;
        } else {
            pollfd writable{fd, POLLOUT, 0};
            ::poll(&writable, 1, static_cast<int>(WaitSlice.count()));
        }
        if (!mayWait)
            continue;
        if (nextHook.Expired()) {
            nextHook = TWaitBound::After(WaitSlice);
            if (RunWaitHook() == TWaitVerdict::Abandon)
                return TSendResult::Abandoned;
        }
        if (stall.Expired() && FSent < FQueued.size()) {
            Fail(ERROR_TIMEOUT, "The print scheduler took no data in time");
            return TSendResult::Failed;
        }
    }
    FQueued.clear();
    FSent = 0;
    return TSendResult::Sent;
}

TIpp TSchedulerConnection::FinishDocument(std::chrono::milliseconds stallLimit, TWaitBound bound) {
    if (FFramedHere)
        FQueued.append("0\r\n\r\n");
    switch (SendQueued(stallLimit)) {
    case TSendResult::Sent:
        break;
    case TSendResult::Abandoned:
        Fail(ERROR_OPERATION_ABORTED, SystemTextForCode(ERROR_OPERATION_ABORTED));
        return nullptr;
    case TSendResult::Failed:
        return nullptr;
    }
    StartWait(bound);
    // Chunks framed here leave libcups' request open; it ends when the answer's fields arrive.
    if (!FFramedHere && httpWrite2(FHttp, "", 0) < 0) {
        FailConnection();
        return nullptr;
    }
    TIpp answer = ReadAnswer();
    // The document cannot be sent again: a login is made before it, on the job's creation.
    if (!answer && FChallenged) {
        FChallenged = false;
        Fail(ERROR_ACCESS_DENIED, "The print scheduler wants a login");
    }
    return answer;
}

bool TSchedulerConnection::FinishDocumentAtOnce() {
    if (Failed() || !FFramedHere)
        return false;
    FQueued.append("0\r\n\r\n");
    return SendQueuedRaw(std::chrono::milliseconds(0), false) == TSendResult::Sent;
}
