#include "CapturePjl.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t MaxLine = 512;
const std::string Uel = "\x1b%-12345X";

// The line in upper case without spaces, to match commands however they are spaced.
std::string Squeezed(const std::string& line) {
    std::string text;
    for (const char c : line) {
        if (c != ' ' && c != '\t' && c != '\r')
            text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// NAME="x" of a JOB or EOJ line, as written.
std::string NameOf(const std::string& line) {
    const size_t open = line.find('"');
    if (open == std::string::npos)
        return {};
    const size_t close = line.find('"', open + 1);
    return line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

std::string JobAnswer(bool end, const std::string& name, int pages, const std::string& result) {
    std::string text = "@PJL USTATUS JOB\r\n";
    text += end ? "END\r\n" : "START\r\n";
    text += "NAME=\"" + name + "\"\r\n";
    if (end) {
        text += "PAGES=" + std::to_string(pages) + "\r\n";
        if (!result.empty())
            text += "RESULT=" + result + "\r\n";
    }
    return text + "\f";
}

} // namespace

std::string TCapturePjl::Take(const char* data, size_t size) {
    std::string answers;
    if (!FOptions.Answer)
        return answers;
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        // A UEL starts a new line: PJL may follow a job's data with no line end between.
        if (c == '\x1b' || c == '\n') {
            if (!FOverlong)
                answers += Command(FLine);
            FLine.clear();
            FOverlong = false;
        }
        if (c == '\n')
            continue;
        if (FLine.size() < MaxLine)
            FLine += c;
        else
            FOverlong = true;
    }
    return answers;
}

std::string TCapturePjl::Command(const std::string& line) {
    std::string text = line;
    if (text.rfind(Uel, 0) == 0)
        text.erase(0, Uel.size());
    const std::string command = Squeezed(text);
    if (command.rfind("@PJL", 0) != 0)
        return {};
    if (command == "@PJLINFOSTATUS")
        return StatusAnswer();
    if (command == "@PJLINFOCONFIG")
        return ConfigAnswer();
    if (command == "@PJLINFOID")
        return "@PJL INFO ID\r\n\"" + FOptions.Model + "\"\r\n\f";
    if (command.rfind("@PJLECHO", 0) == 0)
        return EchoAnswer(text);
    if (command == "@PJLUSTATUSJOB=ON")
        FJobStatus = true;
    else if (command == "@PJLUSTATUSJOB=OFF")
        FJobStatus = false;
    else if (FJobStatus && command.rfind("@PJLJOB", 0) == 0) {
        const std::string name = NameOf(text);
        std::string answer = JobAnswer(false, name, 0, "");
        if (FOptions.EndAtJobStart)
            answer +=
                JobAnswer(true, name + FOptions.EndNameSuffix, FOptions.Pages, FOptions.Result);
        return answer;
    } else if (FJobStatus && command.rfind("@PJLEOJ", 0) == 0) {
        if (FOptions.CloseBeforeEnd) {
            FCloseNow = true;
            return {};
        }
        if (FOptions.EndAtJobStart)
            return {};
        FEndName = NameOf(text) + FOptions.EndNameSuffix;
        FEndAt = std::chrono::steady_clock::now() + FOptions.EndDelay;
    }
    return {};
}

std::string TCapturePjl::Due(std::chrono::steady_clock::time_point now) {
    if (!FEndAt || now < *FEndAt)
        return {};
    FEndAt.reset();
    return JobAnswer(true, FEndName, FOptions.Pages, FOptions.Result);
}

// "@PJL ECHO words" comes back as it was sent, ended by a form feed.
std::string TCapturePjl::EchoAnswer(const std::string& line) {
    std::string echo = line;
    while (!echo.empty() && (echo.back() == '\r' || echo.back() == ' '))
        echo.pop_back();
    return echo + "\r\n\f";
}

// As a printer answers: sections of "NAME [n ENUMERATED]" and their values indented below.
std::string TCapturePjl::ConfigAnswer() const {
    std::string answer = "@PJL INFO CONFIG\r\nIN TRAYS [1 ENUMERATED]\r\n\tINTRAY1\r\n";
    if (!FOptions.Languages.empty()) {
        answer += "LANGUAGES [" + std::to_string(FOptions.Languages.size()) + " ENUMERATED]\r\n";
        for (const std::string& language : FOptions.Languages)
            answer += "\t" + language + "\r\n";
    }
    return answer + "MEMORY=8388608\r\n\f";
}

std::string TCapturePjl::StatusAnswer() const {
    return "@PJL INFO STATUS\r\nCODE=" + std::to_string(FOptions.StatusCode) + "\r\nDISPLAY=\"" +
           FOptions.Display + "\"\r\nONLINE=" + (FOptions.Online ? "TRUE" : "FALSE") + "\r\n\f";
}

bool SetPjlState(TCapturePjlOptions& pjl, const std::string& state) {
    struct TState {
        const char* Name;
        int Code;
        const char* Display;
        bool Online;
    };
    static const TState states[] = {{"ready", 10001, "READY", true},
                                    {"paper-out", 41302, "LOAD TRAY 2", false},
                                    {"offline", 10002, "OFFLINE", false}};
    for (const TState& s : states) {
        if (state != s.Name)
            continue;
        pjl.Answer = true;
        pjl.StatusCode = s.Code;
        pjl.Display = s.Display;
        pjl.Online = s.Online;
        return true;
    }
    return false;
}

TPjlFlood::TPjlFlood(std::chrono::seconds lifetime) {
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof sin;
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 ||
        ::listen(FListen, 1) != 0 ||
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&sin), &length) != 0)
        return;
    FPort = ntohs(sin.sin_port);
    FThread =
        std::thread([this, end = std::chrono::steady_clock::now() + lifetime] { Serve(end); });
}

TPjlFlood::~TPjlFlood() {
    FStopping = true;
    if (FThread.joinable())
        FThread.join();
    if (FListen >= 0)
        ::close(FListen);
}

void TPjlFlood::Serve(std::chrono::steady_clock::time_point end) {
    const auto going = [&] { return !FStopping && std::chrono::steady_clock::now() < end; };
    int fd = -1;
    while (fd < 0 && going()) {
        pollfd listening{FListen, POLLIN, 0};
        if (::poll(&listening, 1, 50) > 0)
            fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    }
    FConnected = fd >= 0;
    std::string junk;
    while (junk.size() < 65536)
        junk += "JUNK, NO ANSWER TO ANYTHING\r\n";
    char dropped[4096];
    while (fd >= 0 && going()) {
        pollfd connection{fd, POLLIN | POLLOUT, 0};
        if (::poll(&connection, 1, 50) <= 0)
            continue;
        if ((connection.revents & POLLIN) && ::recv(fd, dropped, sizeof dropped, 0) <= 0)
            break;
        if ((connection.revents & POLLOUT) &&
            ::send(fd, junk.data(), junk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
            errno != EAGAIN)
            break;
    }
    if (fd >= 0)
        ::close(fd);
}
