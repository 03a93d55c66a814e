#include "TlsServer.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

SSL_CTX* Context(void* context) {
    return static_cast<SSL_CTX*>(context);
}

} // namespace

TTlsServer::TTlsServer(const std::string& certificateFile, const std::string& keyFile,
                       std::chrono::seconds lifetime)
    : FEnd(TClock::now() + lifetime) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    FContext = context;
    if (!context ||
        SSL_CTX_use_certificate_file(context, certificateFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(context);
        throw std::runtime_error("TLS server: cannot load the certificate " + certificateFile);
    }
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(FListen, 8) != 0 ||
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (FListen >= 0)
            ::close(FListen);
        SSL_CTX_free(context);
        throw std::runtime_error("TLS server: cannot listen on 127.0.0.1");
    }
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { Serve(); });
}

TTlsServer::~TTlsServer() {
    Stop();
    SSL_CTX_free(Context(FContext));
}

void TTlsServer::Stop() {
    {
        const std::lock_guard guard(FMutex);
        FStopping = true;
    }
    if (FThread.joinable())
        FThread.join();
    if (FListen >= 0)
        ::close(FListen);
    FListen = -1;
}

bool TTlsServer::Running() {
    const std::lock_guard guard(FMutex);
    return !FStopping && TClock::now() < FEnd;
}

bool TTlsServer::WaitForJobs(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, limit, [&] { return FJobs.size() >= count; });
}

std::vector<std::string> TTlsServer::Jobs() {
    const std::lock_guard guard(FMutex);
    return FJobs;
}

std::vector<bool> TTlsServer::ClosedCleanly() {
    const std::lock_guard guard(FMutex);
    return FClean;
}

void TTlsServer::Serve() {
    // OpenSSL writes with write(2): a client that reset the connection must not end the tests.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (Running()) {
        pollfd p{FListen, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Blocking, with a bound on each read: a client that goes silent ends the connection.
        const timeval bound{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        SSL* ssl = SSL_new(Context(FContext));
        SSL_set_fd(ssl, fd);
        std::string job;
        bool clean = false;
        size_t resetAfter = SIZE_MAX;
        {
            const std::lock_guard guard(FMutex);
            resetAfter = FResetAfter;
        }
        if (SSL_accept(ssl) == 1) {
            char buffer[65536];
            for (;;) {
                const int got = SSL_read(ssl, buffer, sizeof buffer);
                if (got > 0) {
                    job.append(buffer, static_cast<size_t>(got));
                    if (job.size() < resetAfter)
                        continue;
                    const linger hard{1, 0};
                    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                    break;
                }
                clean = SSL_get_error(ssl, got) == SSL_ERROR_ZERO_RETURN;
                break;
            }
            if (clean)
                SSL_shutdown(ssl); // our close_notify: everything before the client's was read
        }
        SSL_free(ssl);
        ::close(fd);
        const std::lock_guard guard(FMutex);
        FJobs.push_back(std::move(job));
        FClean.push_back(clean);
        FChanged.notify_all();
    }
}
