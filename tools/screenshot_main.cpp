// kestrolyn-screenshot OUTPUT.png: shows the main window as the program does, waits for it
// to be painted, and saves its part of the screen (a real X server under Xvfb, or offscreen) to a
// PNG.
// Run it with KESTROLYN_REGISTRY pointing at a store of your own, so no real lists change.
#include "ui/Application.h"
#include "ui/MainWindow.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrolyn-screenshot OUTPUT.png\n");
        return 2;
    }
    int qtArgc = 1;
    TApplication application(qtArgc, argv);
    TForm1 window;
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 800)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The window's own area of the screen: the rest of a private display is empty.
    QPixmap shot = window.screen()->grabWindow(window.winId());
    if (shot.isNull() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        shot = window.grab();
    return shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
