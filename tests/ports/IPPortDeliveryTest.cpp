#include "CapturePrinter.h"
#include "LoopbackPeer.h"
#include "ports/IPPort.h"
#include "support/GiveUpHook.h"
#include "support/MessageOf.h"
#include "support/ScriptedSockets.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// Sends bytes as the file job does (1024-byte blocks, each offered until taken), then closes;
// the port's error, or "(nothing raised)". After an error the port is aborted, as the print
// run does.
std::string SendAndClose(TIPPort& port, const std::string& bytes) {
    std::string outcome = MessageOf([&] {
        for (size_t at = 0; at < bytes.size();) {
            const int32_t n = static_cast<int32_t>(std::min<size_t>(1024, bytes.size() - at));
            int32_t done = 0;
            port.Write(bytes.data() + at, n, done);
            at += static_cast<size_t>(done);
        }
        port.Close();
    });
    port.Abort();
    return outcome;
}

TEST(IPPortDelivery, PrinterThatEndsTheConnectionBeforeTakingTheJobIsNeverASuccess) {
    const struct {
        TCaptureEnd End;
        size_t After, Size;
    } cases[] = {{TCaptureEnd::Reset, 0, 3},           {TCaptureEnd::Close, 0, 3},
                 {TCaptureEnd::Reset, 0, 300000},      {TCaptureEnd::Close, 0, 300000},
                 {TCaptureEnd::Reset, 100000, 300000}, {TCaptureEnd::Close, 100000, 300000},
                 {TCaptureEnd::Close, 100000, 1 << 20}};
    for (const auto& c : cases) {
        const std::string label = (c.End == TCaptureEnd::Reset ? "reset after " : "close after ") +
                                  std::to_string(c.After) + " of " + std::to_string(c.Size);
        const std::string bytes = PatternBytes(c.Size);
        TCaptureOptions options;
        options.EveryConnection = {c.End, c.After};
        TCapturePrinter printer(options);
        TScriptedSockets sockets;
        for (int run = 0; run < 5; ++run) { // the order of events differs from run to run
            TIPPort port(Loopback(printer.Port()));
            const std::string outcome = SendAndClose(port, bytes);
            EXPECT_EQ(outcome.rfind("Error ", 0), 0u) << label << ": " << outcome;
            EXPECT_NE(outcome.find(" 127.0.0.1. "), std::string::npos) << label << ": " << outcome;
        }
        // Whatever reached the printer is the start of the job, on one connection: a reset
        // met before the connection took a byte may have opened a second, which then got the
        // job from its start.
        ASSERT_TRUE(printer.WaitForJobs(static_cast<size_t>(sockets.Connects))) << label;
        for (const std::string& job : printer.Jobs()) {
            EXPECT_LE(job.size(), c.After) << label;
            EXPECT_TRUE(job == bytes.substr(0, job.size())) << label;
        }
    }
}

TEST(IPPortDelivery, ResetAfterPartOfAJobLeavesOnePrefixAtThePrinter) {
    TCaptureOptions options;
    options.EveryConnection = {TCaptureEnd::Reset, 100000};
    TCapturePrinter printer(options);
    TScriptedSockets sockets;
    const std::string bytes = PatternBytes(300000);
    TIPPort port(Loopback(printer.Port()));
    const std::string outcome = SendAndClose(port, bytes);
    EXPECT_TRUE(outcome == "Error Write 127.0.0.1. Connection reset by peer (10054)" ||
                outcome == "Error Close 127.0.0.1. Connection reset by peer (10054)")
        << outcome;
    EXPECT_EQ(sockets.Connects, 1);
    ASSERT_TRUE(printer.WaitForJobs(1));
    EXPECT_EQ(printer.JobCount(), 1u);
    EXPECT_TRUE(printer.Job(0) == bytes.substr(0, 100000));
}

TEST(IPPortDelivery, PrinterThatKeepsTheConnectionOpenHasTheJobAfterAQuietTime) {
    TLoopbackListener listener;
    const std::string bytes = PatternBytes(200000);
    std::string received;
    std::atomic<bool> closed{false};
    std::thread printer([&] {
        const int fd = listener.Accept();
        received = ReadToEnd(fd);
        ::send(fd, "@PJL USTATUS JOB\r\n", 18, MSG_NOSIGNAL); // read back and dropped
        for (int i = 0; i < 2000 && !closed; ++i) // it ends its side only when the job is done
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::close(fd);
    });
    TGiveUpHook hook(0);
    TIPPort port(Loopback(listener.Port()));
    EXPECT_EQ(SendAndClose(port, bytes), "(nothing raised)");
    closed = true;
    printer.join();
    EXPECT_TRUE(received == bytes);
    EXPECT_GT(hook.Calls(), 0); // the window was served while the port waited
}

TEST(IPPortDelivery, UnspecifiedAddressIsRefusedWithoutConnecting) {
    TLoopbackListener listener; // would be reached: the unspecified address means this machine
    const std::string number = std::to_string(listener.Port());
    const struct {
        std::string Name, Address;
    } cases[] = {{"0.0.0.0:" + number, "0.0.0.0"},
                 {"0:" + number, "0"},
                 {"[::]:" + number, "::"},
                 {"[::ffff:0.0.0.0]:" + number, "::ffff:0.0.0.0"}};
    for (const auto& [name, address] : cases) {
        TIPPort port(name);
        int32_t done = 0;
        EXPECT_EQ(MessageOf([&] { port.Write("x", 1, done); }),
                  "Error Open 1 " + address + ". Cannot assign requested address (10049)");
        EXPECT_FALSE(port.Connected());
        EXPECT_EQ(listener.Accept(0), -1) << address; // nothing in its queue
    }
}

} // namespace
