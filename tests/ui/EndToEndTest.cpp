/*
 * Drives the main window through a file job and then a macro job for a network address, a parallel
 * port and a spooler queue, and compares what arrives with what was sent. FPrinter captures the
 * jobs at the far end of both the network and the spooler route, while the port route ends in a
 * FIFO read by a background thread. In each test the file goes first, so the order of arrival is
 * checked too.
 */
#include "CapturePrinter.h"
#include "jobs/MacroJob.h"
#include "support/PrivateCupsd.h"
#include "support/TempDir.h"
#include "ui/WindowFixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A FIFO standing in for the parallel port LPT1, with a reader that keeps what arrives.
class TFifoPrinter {
public:
    explicit TFifoPrinter(const TTempDir& dir) : FPath(dir.Path("lpt1")) {
        ::mkfifo(FPath.c_str(), 0600);
        ::setenv("KESTROLYN_DEVICE_LPT1", FPath.c_str(), 1);
        // Opening without blocking returns at once although no writer exists yet. Later reads give
        // 0 without a writer or -1 while one is idle, and both just lead to a short sleep.
        FReader = ::open(FPath.c_str(), O_RDONLY | O_NONBLOCK);
        FThread = std::thread([this] {
            char buffer[65536];
            while (!FStop) {
                const ssize_t got = ::read(FReader, buffer, sizeof buffer);
                if (got > 0) {
                    FBytes.append(buffer, static_cast<size_t>(got));
                    // The size is published after the append, so Size() can be polled while FBytes
                    // itself belongs to this thread until it is joined.
                    FSize = FBytes.size();
                } else
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    TFifoPrinter(const TFifoPrinter&) = delete;
    TFifoPrinter& operator=(const TFifoPrinter&) = delete;
    ~TFifoPrinter() {
        // The flag must be set before the join, or the loop never ends; the descriptor is closed
        // only once nobody reads it.
        FStop = true;
        FThread.join();
        ::close(FReader);
        ::unsetenv("KESTROLYN_DEVICE_LPT1");
    }
    // Everything that arrived, once the writer is done and the pipe is drained.
    std::string Received(size_t expected) {
        // Waits at most 2000 * 5 ms, about 10 seconds; a short delivery then returns what there is
        // and fails the comparison.
        for (int i = 0; i < 2000 && Size() < expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        FStop = true;
        FThread.join();
        // Joining a thread twice throws, so an empty one is left for the destructor to join.
        FThread = std::thread([] {});
        return FBytes;
    }

private:
    size_t Size() const { return FSize; }
    std::string FPath;
    int FReader = -1;
    std::atomic<bool> FStop{false};
    std::string FBytes;
    std::atomic<size_t> FSize{0};
    std::thread FThread;
};

class EndToEndTest : public WindowFixture {
protected:
    void Print(TForm1& w, QWidget* printerPage) {
        w.PrinterSelectPageControl->setCurrentWidget(printerPage);
        // Boxes accumulate over both runs of a test, so only the growth by one is checked.
        const size_t boxes = FBoxes.Shown.size();
        w.PrintBtn->click();
        ASSERT_EQ(FBoxes.Shown.size(), boxes + 1);
        ASSERT_EQ(FBoxes.Shown.back().Text, "Printing Done")
            << FBoxes.Shown.back().Text.toStdString();
    }
    TTempDir FDir;
    TCapturePrinter FPrinter;
};

TEST_F(EndToEndTest, FileAndMacroReachANetworkPrinter) {
    const std::string bytes = PatternBytes(3 * 1024 * 1024 + 17);
    TForm1& w = NewWindow();
    w.IpPortName->setEditText(
        QString::fromStdString("127.0.0.1:" + std::to_string(FPrinter.Port())));
    w.FileToPrint->SetFileName(QString::fromStdString(FDir.Write("big.prn", bytes)));
    Print(w, w.IpPrinter);
    w.JobSelectPageControl->setCurrentWidget(w.InvokeMacro);
    // Hexadecimal: 1 * 16 + 15 = 31, the number expected below.
    w.MacroToInvoke->setEditText("$1F");
    Print(w, w.IpPrinter);
    ASSERT_TRUE(FPrinter.WaitForJobs(2));
    EXPECT_TRUE(FPrinter.Jobs().at(0) == bytes);
    EXPECT_EQ(FPrinter.Jobs().at(1), MacroInvocation(31));
}

TEST_F(EndToEndTest, FileAndMacroReachAParallelPort) {
    const std::string bytes = PatternBytes(2 * 1024 * 1024 + 5);
    TFifoPrinter device(FDir);
    TForm1& w = NewWindow();
    w.FileToPrint->SetFileName(QString::fromStdString(FDir.Write("big.prn", bytes)));
    Print(w, w.LptPrinter);
    w.JobSelectPageControl->setCurrentWidget(w.InvokeMacro);
    w.MacroToInvoke->setEditText("5");
    Print(w, w.LptPrinter);
    // A FIFO keeps no job boundaries, so both jobs are compared as one stream.
    const std::string all = bytes + MacroInvocation(5);
    EXPECT_TRUE(device.Received(all.size()) == all);
}

TEST_F(EndToEndTest, FileAndMacroReachASpoolerPrinter) {
    TPrivateCupsd cupsd;
    REQUIRE_CUPSD(cupsd);
    ASSERT_TRUE(cupsd.AddRawQueue("capture", FPrinter.Port()));
    const std::string bytes = PatternBytes(2 * 1024 * 1024 + 3);
    TForm1& w = NewWindow();
    w.show();
    w.PrinterSelectPageControl->setCurrentWidget(w.WindowsPrinter);
    Settle(); // the list is asked for when its page shows
    EXPECT_GE(w.WindowsPrinterComboBox->findText("capture"), 0);
    w.WindowsPrinterComboBox->setEditText("capture");
    w.FileToPrint->SetFileName(QString::fromStdString(FDir.Write("big.prn", bytes)));
    Print(w, w.WindowsPrinter);
    w.JobSelectPageControl->setCurrentWidget(w.InvokeMacro);
    w.MacroToInvoke->setEditText("-1");
    Print(w, w.WindowsPrinter);
    ASSERT_TRUE(FPrinter.WaitForJobs(2, std::chrono::seconds(60)));
    EXPECT_TRUE(FPrinter.Jobs().at(0) == bytes);
    EXPECT_EQ(FPrinter.Jobs().at(1), MacroInvocation(-1));
}

} // namespace
