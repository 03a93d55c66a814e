#pragma once

#include <QDialog>
#include <chrono>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;

// The modal dialog that asks for the password a print scheduler wants: the scheduler's question
// as its text, the typed characters hidden, OK and Cancel. It lets the message loop run while it
// is open, as every modal dialog does. The children have object names ("Question", "Password")
// for tests.
class TPasswordDialog : public QDialog {
public:
    TPasswordDialog(const QString& question, QWidget* parent);
    Q_DISABLE_COPY_MOVE(TPasswordDialog)
    ~TPasswordDialog() override;

    // The text typed, taken out of the dialog: its field is empty afterwards, and the field's
    // own copy of the characters is overwritten before it is released.
    std::string TakePassword();

private:
    QLabel* FQuestion;
    QLineEdit* FPassword;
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
