#include "jobs/FileJob.h"
#include "destinations/PrinterIP.h"
#include "platform/Exceptions.h"
#include "platform/Waits.h"
#include "ports/LoopbackPeer.h"
#include "support/FakeJobObserver.h"
#include "support/MessageOf.h"
#include "support/RecordingDestination.h"
#include "support/ScriptedSockets.h"
#include "support/TempDir.h"

#include <climits>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

class FileJobTest : public ::testing::Test {
protected:
    TTempDir FDir;
    TFakeJobObserver FWindow;
    TRecordingDestination FDestination;
};

// A writer of a FIFO that pauses: it writes first, then waits (at most 10 s) until goOn is set
// under mutex and waiting is notified, then writes second. Should the job stop reading early,
// the write fails instead of ending the tests.
std::thread PausingWriter(const std::string& path, const std::string& first,
                          const std::string& second, std::mutex& mutex,
                          std::condition_variable& waiting, const bool& goOn) {
    return std::thread([&] {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        std::ofstream out(path, std::ios::binary);
        out << first << std::flush;
        std::unique_lock lock(mutex);
        waiting.wait_for(lock, std::chrono::seconds(10), [&] { return goOn; });
        out << second;
    });
}

std::vector<size_t> OfferSizes(const TRecordingDestination& destination) {
    std::vector<size_t> sizes;
    for (const auto& offer : destination.Offers)
        sizes.push_back(offer.size());
    return sizes;
}

TEST_F(FileJobTest, BlocksOf1024Bytes) {
    const struct {
        size_t Size;
        std::vector<size_t> Offers;
    } cases[] = {{1, {1}}, {1024, {1024}}, {1025, {1024, 1}}, {3000, {1024, 1024, 952}}};
    for (const auto& c : cases) {
        TRecordingDestination destination;
        FWindow.Progress.clear();
        const std::string bytes = PatternBytes(c.Size);
        SendFile(destination, FDir.Write("f.prn", bytes), FWindow);
        EXPECT_EQ(OfferSizes(destination), c.Offers) << c.Size;
        EXPECT_EQ(destination.Taken, bytes);
        EXPECT_EQ(FWindow.Progress.back(), 0); // reset by the clean-up
        EXPECT_EQ(FWindow.Progress.at(FWindow.Progress.size() - 2), 100);
        EXPECT_EQ(FWindow.MessageRounds, static_cast<int>(FWindow.Progress.size()) - 1);
        FWindow.MessageRounds = 0;
    }
}

TEST_F(FileJobTest, EmptyFileWritesNothingAndANetworkPrinterIsNeverReached) {
    TScriptedSockets sockets;
    TPrinterIP network("IP:127.0.0.1:9");
    ASSERT_TRUE(network.Open());
    SendFile(network, FDir.Write("empty.prn", ""), FWindow);
    network.Close();
    EXPECT_EQ(sockets.Sockets, 0);
    EXPECT_EQ(FWindow.Progress, std::vector<int>{0});
    EXPECT_EQ(FWindow.MessageRounds, 0);
}

TEST_F(FileJobTest, RestOfABlockIsOfferedAgainUntilTaken) {
    FDestination.Take = [](int32_t count) { return std::min(count, 400); };
    const std::string bytes = PatternBytes(1500);
    SendFile(FDestination, FDir.Write("f.prn", bytes), FWindow);
    EXPECT_EQ(OfferSizes(FDestination), (std::vector<size_t>{1024, 624, 224, 476, 76}));
    EXPECT_EQ(FDestination.Taken, bytes);
    EXPECT_EQ(FWindow.Progress, (std::vector<int>{26, 53, 68, 94, 100, 0}));
}

TEST_F(FileJobTest, DestinationTakingNothingIsRetriedUntilACancelIsConfirmed) {
    FDestination.Take = [](int32_t) { return 0; };
    FWindow.OnProcessMessages = [&] {
        if (FWindow.MessageRounds == 3 || FWindow.MessageRounds == 5)
            FWindow.Cancel = true; // the user clicks Cancel
    };
    FWindow.Answers = {false, true}; // No, then Yes
    try {
        SendFile(FDestination, FDir.Write("f.prn", PatternBytes(2000)), FWindow);
        ADD_FAILURE() << "no cancel";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Canceled by user");
    }
    EXPECT_EQ(FWindow.Questions, 2);
    EXPECT_TRUE(FWindow.Cancel); // left set after Yes, cleared after No
    ASSERT_EQ(FDestination.Offers.size(), 5u);
    for (const auto& offer : FDestination.Offers)
        EXPECT_EQ(offer, FDestination.Offers[0]);
    EXPECT_EQ(FWindow.Progress, (std::vector<int>{0, 0, 0, 0, 0, 0}));
}

TEST_F(FileJobTest, FileFailuresAreInputOutputErrors) {
    const std::string longName = FDir.Path(std::string(200, 'a')) + "/" + std::string(60, 'b');
    const struct {
        std::string Name;
        std::string Message;
    } cases[] = {{FDir.Path("missing.prn"), "File not found"},
                 {"", "File not found"},
                 {FDir.Path(), "File access denied"},
                 {longName, "File not found"},
                 {FDir.Path(std::string(PATH_MAX, 'x')), "Invalid filename"}};
    for (const auto& c : cases) {
        FWindow.Progress.clear();
        try {
            SendFile(FDestination, c.Name, FWindow);
            ADD_FAILURE() << c.Name;
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message(), c.Message) << c.Name;
        }
        EXPECT_TRUE(FWindow.Progress.empty()); // the bar is not touched
    }
    EXPECT_TRUE(FDestination.Offers.empty());
}

TEST_F(FileJobTest, LongNameIsUsedWholeNeverCutToAnotherFile) {
    // The first 259 characters of the name are another existing file.
    const std::string folder = FDir.Path("d");
    std::filesystem::create_directory(folder);
    const std::string name = folder + "/" + std::string(258 - folder.size(), 'x');
    ASSERT_EQ(name.size(), 259u);
    std::ofstream(name) << "other";
    std::ofstream(name + ".tail") << "wanted";
    SendFile(FDestination, name + ".tail", FWindow);
    EXPECT_EQ(FDestination.Taken, "wanted");
    EXPECT_EQ(MessageOf([&] { SendFile(FDestination, name + ".missing", FWindow); }),
              "File not found");
}

TEST_F(FileJobTest, FilesWhoseSizeIsNotTheirLengthAreSentExactly) {
    // procfs reports 0 for its content; sysfs reports a page for a few bytes.
    SendFile(FDestination, "/proc/version", FWindow);
    EXPECT_EQ(FDestination.Taken, ReadWholeFile("/proc/version"));
    EXPECT_FALSE(FDestination.Taken.empty());
    const std::string sysfs = "/sys/devices/system/cpu/online";
    if (::access(sysfs.c_str(), R_OK) != 0)
        GTEST_SKIP() << sysfs << " cannot be read here, so the sysfs case is not tried";
    TRecordingDestination fromSysfs;
    SendFile(fromSysfs, sysfs, FWindow);
    EXPECT_EQ(fromSysfs.Taken, ReadWholeFile(sysfs));
}

TEST_F(FileJobTest, FifoIsSentAsItsWriterWroteIt) {
    const std::string path = FDir.Path("fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const std::string bytes = PatternBytes(100000);
    std::thread writer([&] { std::ofstream(path, std::ios::binary) << bytes; });
    SendFile(FDestination, path, FWindow);
    writer.join();
    EXPECT_EQ(FDestination.Taken, bytes);
    EXPECT_EQ(FWindow.Progress.back(), 0);
}

TEST_F(FileJobTest, FifoWithoutWriterWaitsUntilACancelIsConfirmed) {
    const std::string path = FDir.Path("fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // The window's hook: the user clicks Cancel at rounds 3 and 6; waits are given up while
    // a cancel is asked for.
    int rounds = 0;
    TScopedWaitHook hook([&] {
        ++rounds;
        if (rounds == 3 || rounds == 6)
            FWindow.Cancel = true;
        return FWindow.Cancel ? TWaitVerdict::Abandon : TWaitVerdict::Continue;
    });
    FWindow.Answers = {false, true}; // No, then Yes
    EXPECT_EQ(MessageOf([&] { SendFile(FDestination, path, FWindow); }), "Canceled by user");
    EXPECT_EQ(FWindow.Questions, 2);
    EXPECT_EQ(rounds, 6);
    EXPECT_TRUE(FDestination.Offers.empty());
    EXPECT_EQ(FWindow.Progress, std::vector<int>{0});
}

TEST_F(FileJobTest, FailingWriteClosesTheFileAndResetsTheBar) {
    FDestination.Take = [](int32_t count) -> int32_t {
        if (count < 1024)
            throw Exception("Error Write 192.0.2.10. broken (10053)");
        return count;
    };
    EXPECT_THROW(SendFile(FDestination, FDir.Write("f.prn", PatternBytes(1500)), FWindow),
                 Exception);
    EXPECT_EQ(FWindow.Progress, (std::vector<int>{68, 0}));
}

// A pipe whose writer stops sending: the job ends after the stall bound with an error, and
// the destination keeps what came before.
TEST_F(FileJobTest, FifoWhoseWriterStallsEndsAtTheStallBound) {
    const std::string path = FDir.Path("fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const int keepOpen = ::open(path.c_str(), O_RDWR); // a writer that never writes more
    ASSERT_GE(keepOpen, 0);
    ASSERT_EQ(::write(keepOpen, "abc", 3), 3);
    // The test's own bound, ten seconds of slices: then the user cancels.
    int rounds = 0;
    TScopedWaitHook hook([&] {
        FWindow.Cancel = ++rounds >= 1000;
        return FWindow.Cancel ? TWaitVerdict::Abandon : TWaitVerdict::Continue;
    });
    FWindow.Answers = {true};
    EXPECT_EQ(
        MessageOf([&] { SendFile(FDestination, path, FWindow, std::chrono::milliseconds(50)); }),
        "I/O error 1460");
    EXPECT_EQ(FDestination.Taken, "abc");
    EXPECT_EQ(FWindow.Progress.back(), 0);
    ::close(keepOpen);
}

// A writer that pauses and then goes on: a read that came short is not the end.
TEST_F(FileJobTest, FifoWhoseWriterPausesIsSentWhole) {
    const std::string path = FDir.Path("fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const std::string first = PatternBytes(3000, 1), second = PatternBytes(5000, 2);
    std::mutex mutex;
    std::condition_variable waiting;
    bool readerWaits = false;
    // The hook runs while the job waits for more: once the first part went out, the writer
    // goes on.
    TScopedWaitHook hook([&] {
        std::lock_guard guard(mutex);
        readerWaits = FDestination.Taken.size() == first.size();
        waiting.notify_one();
        return TWaitVerdict::Continue;
    });
    std::thread writer = PausingWriter(path, first, second, mutex, waiting, readerWaits);
    SendFile(FDestination, path, FWindow);
    writer.join();
    EXPECT_TRUE(readerWaits);
    EXPECT_EQ(FDestination.Taken, first + second);
}

// A network printer gathers blocks; a pipe whose writer pauses must not leave what it brought
// gathered while the job waits for more: the printer has it before the wait.
TEST_F(FileJobTest, NetworkPrinterHasWhatAPipeBroughtBeforeTheJobWaitsForMore) {
    const std::string path = FDir.Path("fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    TLoopbackListener listener;
    TPrinterIP printer("IP:" + Loopback(listener.Port()));
    ASSERT_TRUE(printer.Open());
    const std::string first = PatternBytes(3000, 1), second = PatternBytes(5000, 2);
    int peer = -1;
    std::string arrived;
    std::mutex mutex;
    std::condition_variable waiting;
    bool firstArrived = false;
    // Runs in every slice of the job's waits, the wait for the pipe among them.
    TScopedWaitHook hook([&] {
        if (peer < 0)
            peer = listener.Accept(0);
        if (peer >= 0)
            arrived += ReadToEnd(peer, 0);
        std::lock_guard guard(mutex);
        firstArrived = arrived.size() >= first.size();
        waiting.notify_one();
        return TWaitVerdict::Continue;
    });
    std::thread writer = PausingWriter(path, first, second, mutex, waiting, firstArrived);
    SendFile(printer, path, FWindow);
    writer.join();
    printer.Abort();
    EXPECT_TRUE(firstArrived);
    EXPECT_EQ(arrived.substr(0, first.size()), first);
    if (peer >= 0)
        ::close(peer);
}

} // namespace
