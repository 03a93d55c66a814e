#pragma once

#include <QDialog>
#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;

// The modal dialog that asks for the password a print scheduler wants: the scheduler's question
// as its text, the user name to log in as where the spooler lets it change, the typed characters
// hidden, OK and Cancel. It lets the message loop run while it is open, as every modal dialog
// does. The children have object names ("Question", "Refused", "User", "Password") for tests.
class TPasswordDialog : public QDialog {
public:
    // withUser: a field for the user name to log in as.
    TPasswordDialog(const QString& question, QWidget* parent, bool withUser = false);
    Q_DISABLE_COPY_MOVE(TPasswordDialog)
    ~TPasswordDialog() override;

    // The text typed, taken out of the dialog: its field is empty afterwards, and the field's
    // own copy of the characters is overwritten before it is released.
    std::string TakePassword();
    QString User() const;

    // A question: the fields enabled, the password empty; refused: says so above it.
    void Ask(const QString& question, const QString& user, bool refused);
    // OK leaves the dialog up: its fields and buttons disabled, "Checking..." shown, until the
    // next question or until it is closed.
    void HoldOnOk() { FHoldOnOk = true; }
    void ShowChecking();
    // The control that had the focus before the dialog first showed.
    QPointer<QWidget> FocusBefore;

protected:
    void done(int result) override;

private:
    void EnableInput(bool enable);

    QLabel* FRefused;
    QLabel* FQuestion;
    QLineEdit* FUser = nullptr;
    QLineEdit* FPassword;
    QWidget* FButtons;
    bool FHoldOnOk = false;
};

// How long the dialog waits for an answer before it counts as Cancel: a scheduler's connection
// is not held open for someone who walked away.
constexpr std::chrono::milliseconds PasswordDialogLimit = std::chrono::minutes(5);

// Asks for a password in a TPasswordDialog over parent (or the active window): what was typed
// after OK, nullopt after Cancel, a close or limit. The password is neither stored nor kept: the
// dialog's copies are overwritten once it is taken. A widget lives on the application's thread
// only, so from any other thread the dialog is shown there, and this thread waits, running its
// own wait hook: a hook that gives the wait up closes the dialog, as Cancel does.
std::optional<std::string>
AskPasswordInDialog(const std::string& question, QWidget* parent,
                    std::chrono::milliseconds limit = PasswordDialogLimit);

// The login questions of one window's requests. Between the tries of a request the dialog stays
// up, disabled, showing "Checking...": what the user goes on typing goes nowhere while the
// scheduler weighs the password, and the next question says that the last password was refused.
// The dialog goes with Cancel, or with End when the request is over.
class TLoginDialog {
public:
    explicit TLoginDialog(QWidget* window) : FWindow(window) {}
    TLoginDialog(const TLoginDialog&) = delete;
    TLoginDialog& operator=(const TLoginDialog&) = delete;
    ~TLoginDialog() { End(); }

    // As AskPasswordInDialog, from any thread. user: the name to log in as, which the user may
    // change; empty: no user field.
    std::optional<std::string> Ask(const std::string& question, std::string& user,
                                   std::chrono::milliseconds limit = PasswordDialogLimit);
    // The request is over: the dialog, if still up, goes. On the application's thread.
    void End();

private:
    QPointer<QWidget> FWindow;
    // The dialog held between tries; shared with a question still on its way to the
    // application's thread, and touched on that thread only.
    std::shared_ptr<QPointer<TPasswordDialog>> FDialog =
        std::make_shared<QPointer<TPasswordDialog>>();
};
