#include "../Tls.h"

#include "../ErrorCodes.h"
#include "ErrnoMapping.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <pthread.h>

namespace {

struct TFreeContext {
    void operator()(SSL_CTX* context) const noexcept { SSL_CTX_free(context); }
};
struct TFreeSsl {
    void operator()(SSL* ssl) const noexcept { SSL_free(ssl); }
};

// OpenSSL writes to the socket with write(2): a peer that reset the connection would raise
// SIGPIPE and end the program. While it works, the calling thread holds SIGPIPE blocked, and a
// SIGPIPE its writes raised is taken back before the mask is restored; one that was pending
// before is left alone.
class TNoSigpipe {
public:
    TNoSigpipe() {
        sigemptyset(&FPipe);
        sigaddset(&FPipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        FWasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &FPipe, &FOld);
    }
    TNoSigpipe(const TNoSigpipe&) = delete;
    TNoSigpipe& operator=(const TNoSigpipe&) = delete;
    ~TNoSigpipe() {
        if (!FWasPending) {
            const timespec none{};
            while (sigtimedwait(&FPipe, nullptr, &none) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
    }

private:
    sigset_t FPipe{};
    sigset_t FOld{};
    bool FWasPending = false;
};

class TOpenSslSession final : public ITlsSession {
public:
    TOpenSslSession(TSocket socket, const std::string& serverName) : FFd(static_cast<int>(socket)) {
        FContext.reset(SSL_CTX_new(TLS_client_method()));
        if (!FContext)
            return;
        SSL_CTX_set_min_proto_version(FContext.get(), TLS1_2_VERSION);
        // The peer is trusted by its pinned fingerprint, not by a chain.
        SSL_CTX_set_verify(FContext.get(), SSL_VERIFY_NONE, nullptr);
        // An end of stream without close_notify is an end, which the caller judges.
        SSL_CTX_set_options(FContext.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
        SSL_CTX_set_mode(FContext.get(),
                         SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        FSsl.reset(SSL_new(FContext.get()));
        if (!FSsl)
            return;
        SSL_set_fd(FSsl.get(), FFd);
        if (!serverName.empty())
            SSL_ctrl(FSsl.get(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                     const_cast<char*>(serverName.c_str())); // SSL_set_tlsext_host_name
    }

    bool Made() const { return FSsl != nullptr; }

    int Handshake(const TWaitBound& bound) override {
        const TNoSigpipe quiet;
        return Drive(bound, [this] { return SSL_connect(FSsl.get()); });
    }

    std::string PeerFingerprint() const override {
        X509* certificate = SSL_get1_peer_certificate(FSsl.get());
        if (!certificate)
            return {};
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        const bool made = X509_digest(certificate, EVP_sha256(), digest, &size) == 1;
        X509_free(certificate);
        std::string text;
        for (unsigned int i = 0; made && i < size; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : ":%02X", digest[i]);
            text += hex;
        }
        return text;
    }

    int Send(const void* bytes, int32_t count, int32_t& sent) override {
        const TNoSigpipe quiet;
        sent = 0;
        const auto* next = static_cast<const char*>(bytes);
        while (sent < count) {
            // The stall bound runs from the last progress, as on a raw connection.
            const TWaitBound bound = TWaitBound::After(SendStallLimit);
            int wrote = 0;
            const int error = Drive(
                bound, [&] { return wrote = SSL_write(FSsl.get(), next + sent, count - sent); });
            if (error != 0)
                return error;
            sent += wrote;
        }
        return 0;
    }

    int Receive(void* buffer, int32_t count, int32_t& got) override {
        const TNoSigpipe quiet;
        got = 0;
        const int read = SSL_read(FSsl.get(), buffer, count);
        if (read > 0) {
            got = read;
            return 0;
        }
        const int reason = SSL_get_error(FSsl.get(), read);
        if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE ||
            reason == SSL_ERROR_ZERO_RETURN)
            return 0;
        return Failure(reason);
    }

    int Shutdown(const TWaitBound& bound) override {
        const TNoSigpipe quiet;
        // 0 (close_notify sent) and 1 (the peer's came too) both go on below.
        if (const int error =
                Drive(bound, [this] { return SSL_shutdown(FSsl.get()) < 0 ? -1 : 1; }))
            return error;
        char dropped[4096];
        for (;;) {
            if (SSL_get_shutdown(FSsl.get()) & SSL_RECEIVED_SHUTDOWN)
                return 0;
            const int read = SSL_read(FSsl.get(), dropped, sizeof dropped);
            if (read > 0)
                continue;
            const int reason = SSL_get_error(FSsl.get(), read);
            if (reason == SSL_ERROR_ZERO_RETURN)
                return 0;
            if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE)
                return Failure(reason);
            if (const int error = WaitFor(reason, bound))
                return error;
        }
    }

    std::string ErrorText() const override { return FErrorText; }

private:
    // Runs a call until it succeeds (a positive result), waiting for the socket in between.
    template <typename TCall> int Drive(const TWaitBound& bound, TCall call) {
        for (;;) {
            ERR_clear_error();
            const int result = call();
            if (result > 0)
                return 0;
            const int reason = SSL_get_error(FSsl.get(), result);
            if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE)
                return Failure(reason);
            if (const int error = WaitFor(reason, bound))
                return error;
        }
    }

    int WaitFor(int reason, const TWaitBound& bound) const {
        pollfd p{FFd, static_cast<short>(reason == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
        ::poll(&p, 1, static_cast<int>(bound.NextSlice().count()));
        if (bound.Expired())
            return WSAETIMEDOUT;
        if (RunWaitHook() == TWaitVerdict::Abandon)
            return WSAEINTR;
        return 0;
    }

    int Failure(int reason) {
        if (reason == SSL_ERROR_SYSCALL && errno != 0)
            return WinSocketError(errno);
        if (reason == SSL_ERROR_ZERO_RETURN || reason == SSL_ERROR_SYSCALL) {
            FErrorText = "the printer ended the connection";
            return WSAECONNRESET;
        }
        char text[256] = "TLS failed";
        if (const unsigned long code = ERR_get_error())
            ERR_error_string_n(code, text, sizeof text);
        FErrorText = text;
        return WSAECONNABORTED;
    }

    int FFd;
    std::unique_ptr<SSL_CTX, TFreeContext> FContext;
    std::unique_ptr<SSL, TFreeSsl> FSsl;
    std::string FErrorText;
};

} // namespace

bool TlsSupported() {
    return true;
}

std::unique_ptr<ITlsSession> MakeTlsSession(TSocket socket, const std::string& serverName) {
    auto session = std::make_unique<TOpenSslSession>(socket, serverName);
    if (!session->Made())
        return nullptr;
    return session;
}
