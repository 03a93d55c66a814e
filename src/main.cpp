// Kestrolyn: sends print data to a printer unchanged.
#include "platform/CommandLine.h"
#include "platform/Process.h"
#include "ui/Application.h"
#include "ui/MainWindow.h"

#include <memory>

int main(int argc, char** argv) {
    // The command line is the program's own: Qt is given only the program's path.
    SetCommandLine(std::vector<std::string>(argv, argv + argc));
    // A peer that goes away makes a write fail; it never ends the program.
    IgnoreBrokenPipes();
    // Qt's own event dispatcher: a file job and every wait on the printer run the message loop
    // many times a second, and GLib's costs twice as much per round. A user's setting wins.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    int qtArgc = 1;
    TApplication application(qtArgc, argv);
    auto window = std::make_unique<TForm1>();
    window->show();
    const int result = TApplication::exec();
    window.reset(); // destroying the window stores the recent lists
    return result;
}
