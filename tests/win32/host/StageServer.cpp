// wine-stage: the native side of the Windows stage's tests. The tests run under Wine; what they
// need outside Wine they ask of this server over a loopback connection, one line a request:
//
//   printer <reset-after or -1> [<name>=<value>...]
//                                     -> ok <id> <port>   a capture printer on 127.0.0.1; the
//                                       words set more of its options: end (TCaptureEnd's
//                                       number) and after (every connection's fault), endatonce,
//                                       slowms, slowbytes, paused
//   wait <id> <jobs> <ms>             -> ok <jobs so far> <connections so far>
//   job <id> <index>                  -> ok <size>, then the job's bytes
//   ending <id> <index>               -> ok reset|end     how the sender ended the job
//   connected <id> <count> <ms>       -> ok <connections so far>
//   pause <id> <0|1>                  -> ok               a paused printer stops reading
//   stop <id>                         -> ok               its port refuses from then on
//   device <name> <kind>              -> ok <path>        dosdevices/<name> points at it:
//                                       file, fifo (read by the server), fifo-stalled (a reader
//                                       that never reads) or missing (nothing there)
//   device-bytes <name> <least> <ms>  -> ok <size>, then the bytes the device received
//   queue <name> <printer id>         -> ok               a raw queue of the private cupsd
//   cups-jobs <queue>                 -> ok <count> <title of the last job>
//
// Failures answer "error <why>". What a connection made (printers, FIFO readers, device links)
// ends with it. Usage: wine-stage --root DIR --prefix WINEPREFIX [--lifetime S]; it prints
// "listening <port>" once ready and ends on SIGTERM or after its lifetime.
#include "CapturePrinter.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cups/cups.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::atomic<bool> Stopping{false};

void OnTerminate(int) {
    Stopping = true;
}

// A FIFO standing for a device, with a reader that keeps what the device was sent.
class TFifoReader {
public:
    explicit TFifoReader(std::string path) : FPath(std::move(path)) {
        FThread = std::thread([this] { Read(); });
    }
    TFifoReader(const TFifoReader&) = delete;
    TFifoReader& operator=(const TFifoReader&) = delete;
    ~TFifoReader() {
        FStopping = true;
        FThread.join();
    }

    std::string WaitForBytes(size_t least, std::chrono::milliseconds limit) {
        std::unique_lock lock(FMutex);
        FChanged.wait_for(lock, limit, [&] { return FBytes.size() >= least; });
        return FBytes;
    }

private:
    void Read() {
        int fd = -1;
        while (!FStopping) {
            if (fd < 0)
                fd = ::open(FPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                std::this_thread::sleep_for(5ms);
                continue;
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buffer[65536];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                std::lock_guard guard(FMutex);
                FBytes.append(buffer, static_cast<size_t>(got));
                FChanged.notify_all();
            } else if (got == 0 || errno != EAGAIN) {
                // The writer went away: wait for the next one on a fresh reading end.
                ::close(fd);
                fd = -1;
                std::this_thread::sleep_for(5ms);
            }
        }
        if (fd >= 0)
            ::close(fd);
    }

    std::string FPath;
    std::atomic<bool> FStopping{false};
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::string FBytes;
    std::thread FThread;
};

struct TDevice {
    std::string Path;
    std::string Link;
    std::unique_ptr<TFifoReader> Reader;
    int Stalled = -1; // the reading end of a FIFO that is never read
};

int RunProgram(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One client's session: everything it made ends with it.
class TSession {
public:
    TSession(int fd, std::string root, std::string prefix)
        : FFd(fd), FRoot(std::move(root)), FPrefix(std::move(prefix)) {}
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;
    ~TSession() {
        for (auto& [name, device] : FDevices)
            Remove(device);
        ::close(FFd);
    }

    void Serve() {
        std::string line;
        while (!Stopping && ReadLine(line)) {
            std::istringstream in(line);
            std::string command;
            in >> command;
            Answer(Handle(command, in));
        }
    }

private:
    // The "name=value" words of a printer request.
    static bool Configure(TCaptureOptions& options, std::istringstream& in) {
        std::string word;
        while (in >> word) {
            const auto equals = word.find('=');
            if (equals == std::string::npos)
                return false;
            const std::string name = word.substr(0, equals);
            const long value = std::strtol(word.c_str() + equals + 1, nullptr, 10);
            if (name == "end" && value >= 0 &&
                value <= static_cast<long>(TCaptureEnd::EndThenClose))
                options.EveryConnection.End = static_cast<TCaptureEnd>(value);
            else if (name == "after" && value >= 0)
                options.EveryConnection.After = static_cast<size_t>(value);
            else if (name == "endatonce")
                options.EndAtOnce = value != 0;
            else if (name == "slowms" && value >= 0)
                options.SlowReadMs = static_cast<int>(value);
            else if (name == "slowbytes" && value > 0)
                options.SlowReadBytes = static_cast<int>(value);
            else if (name == "paused")
                options.Paused = value != 0;
            else
                return false;
        }
        return true;
    }

    std::string Handle(const std::string& command, std::istringstream& in) {
        if (command == "printer") {
            int resetAfter = -1;
            in >> resetAfter;
            TCaptureOptions options;
            options.ResetFirstAfter = resetAfter;
            options.Lifetime = std::chrono::seconds(900);
            if (!Configure(options, in))
                return "error unknown printer setting";
            const int id = static_cast<int>(FPrinters.size());
            FPrinters.push_back(std::make_unique<TCapturePrinter>(options));
            return "ok " + std::to_string(id) + " " + std::to_string(FPrinters.back()->Port());
        }
        if (command == "wait") {
            size_t jobs = 0;
            long ms = 0;
            TCapturePrinter* printer = Printer(in);
            in >> jobs >> ms;
            if (!printer)
                return "error no such printer";
            printer->WaitForJobs(jobs, std::chrono::milliseconds(ms));
            return "ok " + std::to_string(printer->JobCount()) + " " +
                   std::to_string(printer->ConnectionCount());
        }
        if (command == "job") {
            size_t index = 0;
            TCapturePrinter* printer = Printer(in);
            in >> index;
            if (!printer || index >= printer->JobCount())
                return "error no such job";
            return Payload(printer->Job(index));
        }
        if (command == "ending") {
            size_t index = 0;
            TCapturePrinter* printer = Printer(in);
            in >> index;
            if (!printer || index >= printer->JobCount())
                return "error no such job";
            return printer->EndedByReset(index) ? "ok reset" : "ok end";
        }
        if (command == "connected") {
            size_t count = 0;
            long ms = 0;
            TCapturePrinter* printer = Printer(in);
            in >> count >> ms;
            if (!printer)
                return "error no such printer";
            printer->WaitForConnections(count, std::chrono::milliseconds(ms));
            return "ok " + std::to_string(printer->ConnectionCount());
        }
        if (command == "pause") {
            int paused = 0;
            TCapturePrinter* printer = Printer(in);
            in >> paused;
            if (!printer)
                return "error no such printer";
            printer->SetPaused(paused != 0);
            return "ok";
        }
        if (command == "stop") {
            TCapturePrinter* printer = Printer(in);
            if (!printer)
                return "error no such printer";
            printer->Stop();
            return "ok";
        }
        if (command == "device") {
            std::string name, kind;
            in >> name >> kind;
            return MakeDevice(Lower(name), kind);
        }
        if (command == "device-bytes") {
            std::string name;
            size_t least = 0;
            long ms = 0;
            in >> name >> least >> ms;
            const auto it = FDevices.find(Lower(name));
            if (it == FDevices.end())
                return "error no such device";
            if (it->second.Reader)
                return Payload(
                    it->second.Reader->WaitForBytes(least, std::chrono::milliseconds(ms)));
            std::ifstream file(it->second.Path, std::ios::binary);
            return Payload({std::istreambuf_iterator<char>(file), {}});
        }
        if (command == "queue") {
            std::string name;
            in >> name;
            TCapturePrinter* printer = Printer(in);
            const char* server = std::getenv("CUPS_SERVER");
            if (!printer || !server)
                return "error no such printer or no scheduler";
            const int rc = RunProgram({"/usr/sbin/lpadmin", "-h", server, "-p", name, "-E", "-v",
                                       "socket://127.0.0.1:" + std::to_string(printer->Port())});
            return rc == 0 ? "ok" : "error lpadmin failed";
        }
        if (command == "cups-jobs") {
            std::string queue;
            in >> queue;
            cups_job_t* jobs = nullptr;
            const int count =
                cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
            std::string title;
            for (int i = 0; i < count; ++i) {
                if (i == 0 || jobs[i].id > jobs[0].id)
                    title = jobs[i].title ? jobs[i].title : "";
            }
            cupsFreeJobs(count, jobs);
            return "ok " + std::to_string(std::max(count, 0)) + " " + title;
        }
        return "error unknown request";
    }

    TCapturePrinter* Printer(std::istringstream& in) {
        size_t id = 0;
        if (!(in >> id) || id >= FPrinters.size())
            return nullptr;
        return FPrinters[id].get();
    }

    std::string MakeDevice(const std::string& name, const std::string& kind) {
        if (name.empty() || name.find('/') != std::string::npos)
            return "error bad device name";
        if (const auto it = FDevices.find(name); it != FDevices.end()) {
            Remove(it->second);
            FDevices.erase(it);
        }
        TDevice device;
        device.Path = FRoot + "/devices/" + name;
        device.Link = FPrefix + "/dosdevices/" + name;
        fs::create_directories(FRoot + "/devices");
        if (kind == "file") {
            std::ofstream(device.Path, std::ios::binary).flush();
        } else if (kind == "fifo" || kind == "fifo-stalled") {
            if (::mkfifo(device.Path.c_str(), 0600) != 0)
                return "error mkfifo failed";
            if (kind == "fifo")
                device.Reader = std::make_unique<TFifoReader>(device.Path);
            else
                device.Stalled = ::open(device.Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        } else if (kind != "missing") {
            return "error unknown device kind";
        }
        std::error_code ignored;
        fs::remove(device.Link, ignored);
        fs::create_symlink(device.Path, device.Link, ignored);
        if (ignored)
            return "error cannot link the device";
        const std::string path = device.Path;
        FDevices.emplace(name, std::move(device));
        return "ok " + path;
    }

    static void Remove(TDevice& device) {
        device.Reader.reset();
        if (device.Stalled >= 0)
            ::close(device.Stalled);
        std::error_code ignored;
        fs::remove(device.Link, ignored);
        fs::remove(device.Path, ignored);
    }

    std::string Payload(const std::string& bytes) {
        return "ok " + std::to_string(bytes.size()) + "\n" + bytes;
    }

    bool ReadLine(std::string& line) {
        line.clear();
        char c = 0;
        while (!Stopping) {
            pollfd p{FFd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            if (::recv(FFd, &c, 1, 0) != 1)
                return false;
            if (c == '\n')
                return true;
            line += c;
        }
        return false;
    }

    // A plain answer is one line; an answer with a payload already holds its line end.
    void Answer(std::string text) {
        if (text.find('\n') == std::string::npos)
            text += '\n';
        for (size_t sent = 0; sent < text.size();) {
            const ssize_t n = ::send(FFd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += static_cast<size_t>(n);
        }
    }

    int FFd;
    std::string FRoot;
    std::string FPrefix;
    std::vector<std::unique_ptr<TCapturePrinter>> FPrinters;
    std::map<std::string, TDevice> FDevices;
};

int Listen(uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof sin;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 ||
        ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &length) != 0)
        return -1;
    port = ntohs(sin.sin_port);
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    std::string root, prefix;
    long lifetime = 3600;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--root")
            root = argv[i + 1];
        else if (flag == "--prefix")
            prefix = argv[i + 1];
        else if (flag == "--lifetime")
            lifetime = std::atol(argv[i + 1]);
    }
    if (root.empty() || prefix.empty()) {
        std::fprintf(stderr, "usage: wine-stage --root DIR --prefix WINEPREFIX [--lifetime S]\n");
        return 2;
    }
    std::signal(SIGTERM, OnTerminate);
    std::signal(SIGPIPE, SIG_IGN);
    uint16_t port = 0;
    const int listener = Listen(port);
    if (listener < 0) {
        std::fprintf(stderr, "wine-stage: cannot listen on 127.0.0.1\n");
        return 1;
    }
    std::printf("listening %u\n", port);
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime);
    while (!Stopping && std::chrono::steady_clock::now() < end) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
            TSession(client, root, prefix).Serve();
    }
    ::close(listener);
    return 0;
}
