#include "Application.h"

#include "MessageBoxes.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("kestrolyn"));
    // No display name: Qt would append it to every title the window manager shows, and the
    // titles are the program's own texts, exactly.
    // The main window ends the program itself when it is closed, once its handlers are done.
    setQuitOnLastWindowClosed(false);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error);
    }
    return false;
}
