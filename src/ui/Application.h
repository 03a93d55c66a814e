#pragma once

#include <QApplication>

// The application object: an exception that escapes an event handler is shown in the
// standard error box, and the message loop goes on.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
