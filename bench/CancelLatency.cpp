// How long Cancel waits for its question while a file is being sent:
//   cancel-latency <port on 127.0.0.1> <file> <clicks>
// Runs the window offscreen, sends the file with Print, and from another thread posts a click
// on Cancel every 150 ms; each click is answered No, the last one Yes. Prints the median and
// the largest time from a click's posting to its question, in milliseconds.
#include "ui/Application.h"
#include "ui/Local8Bit.h"
#include "ui/MainWindow.h"
#include "ui/MessageBoxes.h"

#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const int clicks = std::max(1, std::atoi(argv[3]));
    int qtArgc = 1;
    TApplication application(qtArgc, argv);
    TMessageBoxes boxes;
    TForm1 window;
    window.PrinterSelectPageControl->setCurrentWidget(window.IpPrinter);
    window.IpPortName->setEditText(QStringLiteral("127.0.0.1:") + QString::fromLatin1(argv[1]));
    window.FileToPrint->SetFileName(FromLocal8Bit(argv[2]));

    std::mutex mutex;
    TClock::time_point posted;
    std::vector<double> waits;
    for (int i = 1; i < clicks; ++i)
        boxes.Answer(TMsgResult::No);
    boxes.Answer(TMsgResult::Yes);
    boxes.OnShow = [&](const TShownMessage& shown) {
        if (shown.Caption != QStringLiteral("CANCEL"))
            return;
        std::lock_guard guard(mutex);
        waits.push_back(std::chrono::duration<double, std::milli>(TClock::now() - posted).count());
    };
    std::atomic<bool> running{true};
    std::thread clicker([&] {
        for (int i = 0; i < clicks && running; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            {
                std::lock_guard guard(mutex);
                posted = TClock::now();
            }
            QMetaObject::invokeMethod(
                window.CancelBtn, [&] { window.CancelBtn->click(); }, Qt::QueuedConnection);
        }
    });
    window.show();
    window.PrintBtn->click();
    running = false;
    clicker.join();
    if (waits.size() != static_cast<size_t>(clicks)) {
        std::fprintf(stderr, "cancel-latency: %zu of %d clicks asked (file too small?)\n",
                     waits.size(), clicks);
        return 1;
    }
    std::sort(waits.begin(), waits.end());
    std::printf("%.2f %.2f\n", waits[waits.size() / 2], waits.back());
    return 0;
}
