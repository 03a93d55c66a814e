#include "Stage.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <winsock.h>

namespace {

// WinSock for the test's own line, started once per test program and never cleaned up.
bool StartWinSock() {
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(0x0101, &data) == 0;
    }();
    return started;
}

} // namespace

TStage::TStage() {
    const char* port = std::getenv("KESTROLYN_STAGE_PORT");
    if (!port || !StartWinSock()) {
        FProblem = "no stage: run the Windows tests through ctest";
        return;
    }
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = ::htons(static_cast<u_short>(std::atoi(port)));
    sin.sin_addr.s_addr = ::inet_addr("127.0.0.1");
    if (s == INVALID_SOCKET || ::connect(s, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
        FProblem = "the stage server does not answer";
        if (s != INVALID_SOCKET)
            ::closesocket(s);
        return;
    }
    FSocket = s;
}

TStage::~TStage() {
    if (FSocket != ~uintptr_t{0})
        ::closesocket(static_cast<SOCKET>(FSocket));
}

std::string TStage::ReadLine() {
    std::string line;
    char c = 0;
    while (::recv(static_cast<SOCKET>(FSocket), &c, 1, 0) == 1) {
        if (c == '\n')
            return line;
        line += c;
    }
    return "error the stage server went away";
}

std::string TStage::ReadBytes(size_t count) {
    std::string bytes(count, '\0');
    for (size_t got = 0; got < count;) {
        const int n = ::recv(static_cast<SOCKET>(FSocket), bytes.data() + got,
                             static_cast<int>(count - got), 0);
        if (n <= 0)
            return bytes.substr(0, got);
        got += static_cast<size_t>(n);
    }
    return bytes;
}

std::string TStage::Request(const std::string& line) {
    if (!FProblem.empty()) {
        ADD_FAILURE() << FProblem;
        return {};
    }
    const std::string text = line + "\n";
    ::send(static_cast<SOCKET>(FSocket), text.data(), static_cast<int>(text.size()), 0);
    std::string answer = ReadLine();
    if (answer.rfind("ok", 0) != 0) {
        ADD_FAILURE() << "stage: " << line << ": " << answer;
        return {};
    }
    return answer.size() > 3 ? answer.substr(3) : std::string();
}

std::string TStage::RequestBytes(const std::string& line) {
    const std::string size = Request(line);
    return size.empty() ? std::string() : ReadBytes(std::stoul(size));
}

TStage::TPrinter TStage::StartPrinter(int resetAfter, const std::string& settings) {
    std::istringstream answer(Request("printer " + std::to_string(resetAfter) +
                                      (settings.empty() ? "" : " ") + settings));
    TPrinter printer;
    answer >> printer.Id >> printer.Port;
    return printer;
}

size_t TStage::WaitForJobs(const TPrinter& printer, size_t jobs, int ms) {
    std::istringstream answer(Request("wait " + std::to_string(printer.Id) + " " +
                                      std::to_string(jobs) + " " + std::to_string(ms)));
    size_t count = 0;
    answer >> count;
    return count;
}

size_t TStage::Connections(const TPrinter& printer) {
    std::istringstream answer(Request("wait " + std::to_string(printer.Id) + " 0 0"));
    size_t jobs = 0, connections = 0;
    answer >> jobs >> connections;
    return connections;
}

size_t TStage::WaitForConnections(const TPrinter& printer, size_t count, int ms) {
    std::istringstream answer(Request("connected " + std::to_string(printer.Id) + " " +
                                      std::to_string(count) + " " + std::to_string(ms)));
    size_t connections = 0;
    answer >> connections;
    return connections;
}

bool TStage::SenderReset(const TPrinter& printer, size_t index) {
    return Request("ending " + std::to_string(printer.Id) + " " + std::to_string(index)) == "reset";
}

std::string TStage::Job(const TPrinter& printer, size_t index) {
    return RequestBytes("job " + std::to_string(printer.Id) + " " + std::to_string(index));
}

void TStage::Pause(const TPrinter& printer, bool paused) {
    Request("pause " + std::to_string(printer.Id) + (paused ? " 1" : " 0"));
}

void TStage::Stop(const TPrinter& printer) {
    Request("stop " + std::to_string(printer.Id));
}

void TStage::MapDevice(const std::string& name, const std::string& kind) {
    Request("device " + name + " " + kind);
}

std::string TStage::DeviceBytes(const std::string& name, size_t least, int ms) {
    return RequestBytes("device-bytes " + name + " " + std::to_string(least) + " " +
                        std::to_string(ms));
}

void TStage::PointQueue(const std::string& queue, const TPrinter& printer) {
    Request("queue " + queue + " " + std::to_string(printer.Id));
}

std::pair<int, std::string> TStage::QueueJobs(const std::string& queue) {
    const std::string answer = Request("cups-jobs " + queue);
    const auto blank = answer.find(' ');
    if (answer.empty())
        return {0, {}};
    return {std::atoi(answer.c_str()),
            blank == std::string::npos ? std::string() : answer.substr(blank + 1)};
}
