// Kestrolyn: sends print data to a printer unchanged.
#include "platform/CommandLine.h"
#include "platform/Process.h"
#include "ui/Application.h"
#include "ui/MainWindow.h"

#include <QSocketNotifier>
#include <memory>

int main(int argc, char** argv) {
    // The command line is the program's own: Qt is given only the program's path.
    SetCommandLine(std::vector<std::string>(argv, argv + argc));
    // A peer that goes away makes a write fail; it never ends the program.
    IgnoreBrokenPipes();
    // From here on the end of the session ends the program as Exit does, the lists stored.
    TSessionEndSignals sessionEnd;
    // Qt's own event dispatcher: a file job and every wait on the printer run the message loop
    // many times a second, and GLib's costs twice as much per round. A user's setting wins.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    int qtArgc = 1;
    TApplication application(qtArgc, argv);
    auto window = std::make_unique<TForm1>();
    std::unique_ptr<QSocketNotifier> sessionEnded;
    if (sessionEnd.Descriptor() >= 0) {
        sessionEnded =
            std::make_unique<QSocketNotifier>(sessionEnd.Descriptor(), QSocketNotifier::Read);
        QObject::connect(sessionEnded.get(), &QSocketNotifier::activated, window.get(), [&] {
            sessionEnd.Acknowledge();
            window->EndSession();
        });
    }
    window->show();
    const int result = TApplication::exec();
    sessionEnded.reset();
    window.reset(); // destroying the window stores the recent lists
    return result;
}
