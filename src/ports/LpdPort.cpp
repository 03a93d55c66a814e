#include "LpdPort.h"

#include "LpdControlFile.h"
#include "platform/ErrorCodes.h"
#include "platform/HostIdentity.h"
#include "platform/Text.h"
#include "platform/Waits.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <random>
#include <system_error>

namespace {

// What a wait for one byte of the server's came to.
struct TServerByte {
    enum class TKind { Byte, Ended, Failed };
    TKind Kind = TKind::Failed;
    char Byte = 0;
    int Error = 0; // Failed: the connection's error, WSAETIMEDOUT, or WSAEINTR when given up
};

// Waits for the next byte the server sends, until bound, in slices that run the wait hook.
TServerByte AwaitServerByte(TSocket socket, const TWaitBound& bound) {
    ISocketApi& api = SocketApi();
    TServerByte result;
    for (;;) {
        const auto slice = static_cast<int>(bound.NextSlice().count());
        if (api.SelectRead(socket, slice) == 1) {
            const int got = api.Recv(socket, &result.Byte, 1, 0);
            if (got == 1) {
                result.Kind = TServerByte::TKind::Byte;
                return result;
            }
            if (got == 0) {
                result.Kind = TServerByte::TKind::Ended;
                return result;
            }
            result.Error = api.WSAGetLastError();
            if (result.Error != WSAEWOULDBLOCK)
                return result;
        }
        if (bound.Expired()) {
            result.Error = WSAETIMEDOUT;
            return result;
        }
        if (RunWaitHook() == TWaitVerdict::Abandon) {
            result.Error = WSAEINTR;
            return result;
        }
    }
}

// A server's text as a message shows it: one line, printable.
std::string Printable(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte >= ' ' && byte < 0x7f ? c : ' ';
    }
    const auto first = shown.find_first_not_of(' ');
    const auto last = shown.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : shown.substr(first, last - first + 1);
}

std::string SpoolErrorText(int error) {
    return std::generic_category().message(error);
}

} // namespace

TLpdPort::TLpdPort(const std::string& name, TLpdTimes times)
    : FName(ParseLpdName(name)), FTimes(times), FJobNumber(std::random_device{}() % 1000) {}

TLpdPort::~TLpdPort() = default;

std::string TLpdPort::ShownName() const {
    return FName.ServerAddress() + "/" + FName.Queue;
}

void TLpdPort::Read(void* /*buffer*/, int32_t /*count*/, int32_t& done) {
    done = 0;
}

void TLpdPort::Write(const void* buffer, int32_t count, int32_t& done) {
    TLockGuard guard(*this);
    done = 0;
    if (count <= 0)
        return;
    if (!FSpool) {
        FSpool.reset(std::tmpfile());
        if (!FSpool)
            throw EPortError("Cannot keep the job for " + ShownName() +
                             " in a temporary file: " + SpoolErrorText(errno));
    }
    if (std::fwrite(buffer, 1, static_cast<size_t>(count), FSpool.get()) !=
        static_cast<size_t>(count))
        throw EPortError("Cannot keep the job for " + ShownName() +
                         " in a temporary file: " + SpoolErrorText(errno));
    FSpooled += count;
    done = count;
}

void TLpdPort::Close() {
    TLockGuard guard(*this);
    FConnection = std::make_unique<TIPPort>(FName.ServerAddress(), FTimes.Connect);
    try {
        SendJob(*FConnection);
        // The server takes the job in at the connection's end: that end is awaited as on raw
        // TCP.
        FConnection->Close();
    } catch (...) {
        Abort();
        throw;
    }
    FConnection.reset();
    FSpool.reset();
    FSpooled = 0;
}

void TLpdPort::Abort() noexcept {
    FSpool.reset();
    FSpooled = 0;
    if (FConnection)
        FConnection->Abort();
    FConnection.reset();
}

void TLpdPort::SendJob(TIPPort& connection) {
    if (!connection.Open())
        Fail("connect", WSAEINTR);
    const std::string receive = "\x02" + FName.Queue + "\n";
    SendBytes(connection, receive.data(), receive.size(), "receive job");
    AwaitAcknowledgement(connection, "receive job");

    const TLpdJobFiles files = MakeLpdJobFiles(FJobNumber, LocalHostName(), LocalUserName(), {});
    SendDataFile(connection, files.DataName);

    const std::string command =
        "\x02" + std::to_string(files.Control.size()) + " " + files.ControlName + "\n";
    SendBytes(connection, command.data(), command.size(), "control file command");
    AwaitAcknowledgement(connection, "control file command");
    // Each file ends with a zero byte, which the server answers once it holds the file.
    const std::string control = files.Control + std::string(1, '\0');
    SendBytes(connection, control.data(), control.size(), "control file");
    AwaitAcknowledgement(connection, "control file");
}

void TLpdPort::SendDataFile(TIPPort& connection, const std::string& dataName) {
    const std::string command = "\x03" + std::to_string(FSpooled) + " " + dataName + "\n";
    SendBytes(connection, command.data(), command.size(), "data file command");
    AwaitAcknowledgement(connection, "data file command");
    if (FSpool) {
        std::rewind(FSpool.get());
        std::array<char, 65536> block{};
        int64_t left = FSpooled;
        while (left > 0) {
            const size_t want = static_cast<size_t>(std::min<int64_t>(left, block.size()));
            const size_t got = std::fread(block.data(), 1, want, FSpool.get());
            if (got != want)
                throw EPortError("Cannot read the job for " + ShownName() +
                                 " back from its temporary file: " + SpoolErrorText(errno));
            SendBytes(connection, block.data(), got, "data file");
            left -= static_cast<int64_t>(got);
        }
    }
    SendBytes(connection, "", 1, "data file");
    AwaitAcknowledgement(connection, "data file");
}

void TLpdPort::SendBytes(TIPPort& connection, const void* bytes, size_t count, const char* step) {
    const auto* next = static_cast<const char*>(bytes);
    while (count > 0) {
        const auto piece = static_cast<int32_t>(std::min<size_t>(count, 65536));
        int32_t done = 0;
        connection.Write(next, piece, done);
        // Fewer only when the wait for the server to take them was given up.
        if (done < piece)
            Fail(step, WSAEINTR);
        next += done;
        count -= static_cast<size_t>(done);
    }
}

void TLpdPort::AwaitAcknowledgement(TIPPort& connection, const char* step) {
    // The server answers only what it has.
    if (!connection.Flush())
        Fail(step, WSAEINTR);
    const TServerByte answer =
        AwaitServerByte(connection.Socket(), TWaitBound::After(FTimes.Answer));
    if (answer.Kind == TServerByte::TKind::Failed)
        Fail(step, answer.Error);
    if (answer.Kind == TServerByte::TKind::Ended)
        throw EPortError("The LPD server " + ShownName() + " ended the connection at the " + step +
                         " without an answer: it does not hold the job");
    if (answer.Byte == 0)
        return;
    const std::string text = RefusalText(connection);
    throw EPortError(
        "The LPD server " + ShownName() + " refused the job at the " + step +
        ": it answered byte " +
        std::to_string(static_cast<unsigned>(static_cast<unsigned char>(answer.Byte))) +
        (text.empty() ? std::string() : " and \"" + text + "\""));
}

std::string TLpdPort::RefusalText(TIPPort& connection) {
    // What a server says after its refusing byte, if anything, until it ends the connection;
    // bounded in time and length, and never a reason to fail otherwise.
    const TWaitBound bound = TWaitBound::After(FTimes.RefusalText);
    std::string text;
    while (text.size() < 200) {
        const TServerByte next = AwaitServerByte(connection.Socket(), bound);
        if (next.Kind != TServerByte::TKind::Byte || next.Byte == '\n')
            break;
        text += next.Byte;
    }
    return Printable(text);
}

void TLpdPort::Fail(const char* step, int errorCode) const {
    throw EPortError("Error LPD " + std::string(step) + " " + ShownName() + ". " +
                     SysErrorMessage(errorCode) + " (" + std::to_string(errorCode) + ")");
}
