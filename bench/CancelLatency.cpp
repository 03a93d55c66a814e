// How long Cancel waits for its question, and a repaint for its paint, while a file is being
// sent:
//   cancel-latency <port on 127.0.0.1> <file> <clicks>
// Runs the window offscreen, sends the file with Print, and from another thread posts, every
// 150 ms, a request to repaint the window and, 75 ms later, a click on Cancel; each click is
// answered No, the last one Yes. Prints the median and the largest time from a click's posting
// to its question, then the median and the largest time from a repaint's posting to the
// window's paint, in milliseconds.
#include "ui/Application.h"
#include "ui/Local8Bit.h"
#include "ui/MainWindow.h"
#include "ui/MessageBoxes.h"

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Times each first paint of the window after a repaint was asked for.
class TPaintTimer final : public QObject {
public:
    void Asked() {
        std::lock_guard guard(FMutex);
        if (!FAsked)
            FAsked = TClock::now();
    }
    std::vector<double> Waits() {
        std::lock_guard guard(FMutex);
        return FWaits;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            std::lock_guard guard(FMutex);
            if (FAsked) {
                FWaits.push_back(
                    std::chrono::duration<double, std::milli>(TClock::now() - *FAsked).count());
                FAsked.reset();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::mutex FMutex;
    std::optional<TClock::time_point> FAsked;
    std::vector<double> FWaits;
};

double Median(std::vector<double>& values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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
    TPaintTimer paints;
    window.installEventFilter(&paints);
    std::atomic<bool> running{true};
    std::thread clicker([&] {
        for (int i = 0; i < clicks && running; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(75));
            paints.Asked();
            QMetaObject::invokeMethod(
                &window, [&] { window.update(); }, Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(75));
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
    std::vector<double> repaints = paints.Waits();
    if (repaints.empty()) {
        std::fprintf(stderr, "cancel-latency: the window was never repainted\n");
        return 1;
    }
    const double clickMedian = Median(waits);
    const double repaintMedian = Median(repaints);
    std::printf("%.2f %.2f %.2f %.2f\n", clickMedian, waits.back(), repaintMedian, repaints.back());
    return 0;
}
