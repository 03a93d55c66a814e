#include "PasswordDialog.h"

#include "Local8Bit.h"
#include "MessageBoxes.h"
#include "platform/OffThread.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// Overwrites the characters where they are. Only a string that holds its characters alone is
// overwritten: writing to a shared one would copy it first and leave the original as it was.
void Wipe(QString& text) {
    if (!text.isEmpty() && text.isDetached())
        std::fill(text.data(), text.data() + text.size(), QChar());
    text.clear();
}

void Wipe(QByteArray& bytes) {
    if (!bytes.isEmpty() && bytes.isDetached())
        std::fill(bytes.data(), bytes.data() + bytes.size(), '\0');
    bytes.clear();
}

void Wipe(std::optional<std::string>& password) {
    if (password)
        std::fill(password->begin(), password->end(), '\0');
    password.reset();
}

// A question for the dialog, and where its answer goes.
struct TQuestion {
    std::string Text;
    QPointer<QWidget> Parent;
    std::chrono::milliseconds Limit;
    // The dialog kept up between the tries of one request; none: the dialog goes after OK.
    std::shared_ptr<QPointer<TPasswordDialog>> Held;
    // Whether the user name may change, and the name to show.
    bool WithUser = false;
    std::string User;
};

struct TAnswer {
    std::optional<std::string> Password;
    std::string User;
};

void RestoreFocus(const QPointer<QWidget>& focus) {
    // The control that had the focus gets it back, as after the message boxes.
    if (focus && focus->isVisible() && focus->isEnabled()) {
        focus->activateWindow();
        focus->setFocus(Qt::OtherFocusReason);
    }
}

// Shows the dialog on the calling thread, the application's, and waits in its message loop.
// shown points at the dialog while it is open.
TAnswer AskHere(const TQuestion& question, QPointer<TPasswordDialog>* shown) {
    std::unique_ptr<TPasswordDialog> made;
    TPasswordDialog* dialog = question.Held ? question.Held->data() : nullptr;
    // A question to a dialog still up is the next try of the same request.
    const bool refused = dialog != nullptr;
    if (!dialog) {
        QWidget* parent = question.Parent ? question.Parent.data() : QApplication::activeWindow();
        made = std::make_unique<TPasswordDialog>(FromLocal8Bit(question.Text), parent,
                                                 question.WithUser);
        dialog = made.get();
        dialog->FocusBefore = QApplication::focusWidget();
        if (question.Held)
            dialog->HoldOnOk();
    }
    dialog->Ask(FromLocal8Bit(question.Text), FromLocal8Bit(question.User), refused);
    if (shown)
        *shown = dialog;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, dialog, &QDialog::reject);
    limit.start(question.Limit);
    QEventLoop answered;
    QObject::connect(dialog, &QDialog::finished, &answered, &QEventLoop::quit);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    answered.exec(QEventLoop::DialogExec);
    limit.stop();
    TAnswer answer;
    if (dialog->result() == QDialog::Accepted) {
        answer.Password = dialog->TakePassword();
        answer.User = ToLocal8Bit(dialog->User());
    }
    if (answer.Password && question.Held) {
        // Up until the scheduler's answer: the next question, or the end of the request.
        if (made)
            *question.Held = made.release();
        return answer;
    }
    // Cancel ends the request; a dialog not held goes after OK too.
    if (!made) {
        question.Held->clear();
        made.reset(dialog);
    }
    const QPointer<QWidget> focus = made->FocusBefore;
    made.reset();
    RestoreFocus(focus);
    return answer;
}

// A password on its way from the dialog to a caller on another thread: overwritten when it goes
// away, also where the caller no longer waits for it.
class TPasswordOnItsWay {
public:
    explicit TPasswordOnItsWay(TAnswer&& answer)
        : FPassword(std::move(answer.Password)), FUser(std::move(answer.User)) {
        Wipe(answer.Password);
    }
    TPasswordOnItsWay(TPasswordOnItsWay&& other) noexcept
        : FPassword(std::move(other.FPassword)), FUser(std::move(other.FUser)) {
        Wipe(other.FPassword);
    }
    TPasswordOnItsWay(const TPasswordOnItsWay&) = delete;
    TPasswordOnItsWay& operator=(const TPasswordOnItsWay&) = delete;
    TPasswordOnItsWay& operator=(TPasswordOnItsWay&&) = delete;
    ~TPasswordOnItsWay() { Wipe(FPassword); }

    TAnswer Take() {
        TAnswer answer{std::move(FPassword), std::move(FUser)};
        Wipe(FPassword);
        return answer;
    }

private:
    std::optional<std::string> FPassword;
    std::string FUser;
};

// The dialog shown for a caller on another thread, shared with the application's thread.
struct TShownDialog {
    std::mutex Mutex;
    bool GivenUp = false;
    // Touched on the application's thread only.
    QPointer<TPasswordDialog> Dialog;
};

// The caller no longer waits: a dialog not yet shown is not shown, one open is closed as by Cancel.
void GiveUpDialog(const QPointer<QCoreApplication>& application,
                  const std::shared_ptr<TShownDialog>& shown) {
    if (!application)
        return;
    const std::lock_guard lock(shown->Mutex);
    shown->GivenUp = true;
    QMetaObject::invokeMethod(
        application.data(),
        [shown] {
            if (shown->Dialog)
                shown->Dialog->reject();
        },
        Qt::QueuedConnection);
}

TAnswer AskFromOtherThread(const TQuestion& question) {
    const QPointer<QCoreApplication> application(QCoreApplication::instance());
    auto shown = std::make_shared<TShownDialog>();
    const auto ask = [application, shown, question] {
        TAnswer answer;
        if (application)
            QMetaObject::invokeMethod(
                application.data(),
                [&] {
                    {
                        const std::lock_guard lock(shown->Mutex);
                        if (shown->GivenUp)
                            return;
                    }
                    answer = AskHere(question, &shown->Dialog);
                },
                Qt::BlockingQueuedConnection);
        return TPasswordOnItsWay(std::move(answer));
    };
    // The dialog has its own limit; a little more here covers the way there and back.
    const TWaitBound bound = TWaitBound::After(question.Limit + std::chrono::seconds(5));
    try {
        auto outcome = RunOffThread(ask, bound);
        if (outcome.End == TOffThreadEnd::Done)
            return outcome.Result->Take();
        if (outcome.End != TOffThreadEnd::NotStarted)
            GiveUpDialog(application, shown);
        return {};
    } catch (...) {
        // The hook failed: the dialog asks no one.
        GiveUpDialog(application, shown);
        throw;
    }
}

TAnswer AskInDialog(const TQuestion& question) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return {};
    if (QThread::currentThread() == application->thread())
        return AskHere(question, nullptr);
    return AskFromOtherThread(question);
}

} // namespace

TPasswordDialog::TPasswordDialog(const QString& question, QWidget* parent, bool withUser)
    : QDialog(parent), FRefused(new QLabel(QStringLiteral("The password was refused"), this)),
      FQuestion(new QLabel(question, this)), FPassword(new QLineEdit(this)) {
    setObjectName(QStringLiteral("PasswordDialog"));
    setWindowTitle(QString::fromLatin1(ApplicationTitle));
    setModal(true);
    FRefused->setObjectName(QStringLiteral("Refused"));
    FRefused->hide();
    FQuestion->setObjectName(QStringLiteral("Question"));
    // The question holds names as the scheduler wrote them: never markup.
    FQuestion->setTextFormat(Qt::PlainText);
    FPassword->setObjectName(QStringLiteral("Password"));
    FPassword->setEchoMode(QLineEdit::Password);
    FPassword->setAccessibleName(QStringLiteral("Password"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    FButtons = buttons;
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FRefused);
    layout->addWidget(FQuestion);
    if (withUser) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(QStringLiteral("&User name:"), this);
        FUser = new QLineEdit(this);
        FUser->setObjectName(QStringLiteral("User"));
        label->setBuddy(FUser);
        row->addWidget(label);
        row->addWidget(FUser);
        layout->addLayout(row);
    }
    layout->addWidget(FPassword);
    layout->addWidget(buttons);
    FPassword->setFocus(Qt::OtherFocusReason);
}

TPasswordDialog::~TPasswordDialog() {
    try {
        std::optional<std::string> rest = TakePassword();
        Wipe(rest);
    } catch (...) {
        // Nothing to report from a dialog that goes away; the field is released as it is.
    }
}

std::string TPasswordDialog::TakePassword() {
    // Shares the field's characters; once the field lets them go, this copy alone holds them.
    QString typed = FPassword->text();
    FPassword->setText(QString());
    // The scheduler takes the password as UTF-8 bytes, the local 8-bit encoding here. Made in
    // one piece, so that no half-grown copy is left behind in freed memory.
    QByteArray bytes = typed.toUtf8();
    std::string password(bytes.constData(), static_cast<size_t>(bytes.size()));
    Wipe(bytes);
    Wipe(typed);
    return password;
}

QString TPasswordDialog::User() const {
    return FUser ? FUser->text() : QString();
}

void TPasswordDialog::Ask(const QString& question, const QString& user, bool refused) {
    std::optional<std::string> typedMeanwhile = TakePassword();
    Wipe(typedMeanwhile);
    FQuestion->setText(question);
    FRefused->setVisible(refused);
    if (FUser && !refused)
        FUser->setText(user);
    setResult(0);
    EnableInput(true);
    FPassword->setFocus(Qt::OtherFocusReason);
}

void TPasswordDialog::ShowChecking() {
    FRefused->hide();
    FQuestion->setText(QStringLiteral("Checking..."));
    EnableInput(false);
}

void TPasswordDialog::EnableInput(bool enable) {
    if (FUser)
        FUser->setEnabled(enable);
    FPassword->setEnabled(enable);
    FButtons->setEnabled(enable);
}

void TPasswordDialog::done(int result) {
    if (!FHoldOnOk || result != QDialog::Accepted) {
        QDialog::done(result);
        return;
    }
    // Stays up, and waits for the scheduler's answer with it.
    ShowChecking();
    setResult(result);
    emit finished(result);
}

std::optional<std::string> AskPasswordInDialog(const std::string& question, QWidget* parent,
                                               std::chrono::milliseconds limit) {
    return AskInDialog({question, parent, limit, nullptr, false, {}}).Password;
}

std::optional<std::string> TLoginDialog::Ask(const std::string& question, std::string& user,
                                             std::chrono::milliseconds limit) {
    TAnswer answer = AskInDialog({question, FWindow, limit, FDialog, !user.empty(), user});
    if (answer.Password && !user.empty())
        user = answer.User;
    return std::move(answer.Password);
}

void TLoginDialog::End() {
    if (!*FDialog)
        return;
    std::unique_ptr<TPasswordDialog> gone(FDialog->data());
    FDialog->clear();
    const QPointer<QWidget> focus = gone->FocusBefore;
    gone.reset();
    RestoreFocus(focus);
}
