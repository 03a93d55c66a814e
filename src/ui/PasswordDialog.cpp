#include "PasswordDialog.h"

#include "Local8Bit.h"
#include "MessageBoxes.h"
#include "platform/OffThread.h"

#include <QApplication>
#include <QDialogButtonBox>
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

// Shows the dialog on the calling thread, the application's, and waits in its message loop.
// shown points at the dialog while it is open.
std::optional<std::string> AskHere(const std::string& question, QWidget* parent,
                                   std::chrono::milliseconds limit,
                                   QPointer<TPasswordDialog>* shown) {
    const QPointer<QWidget> focus = QApplication::focusWidget();
    TPasswordDialog dialog(FromLocal8Bit(question), parent ? parent : QApplication::activeWindow());
    if (shown)
        *shown = &dialog;
    QTimer::singleShot(limit, &dialog, &QDialog::reject);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The control that had the focus gets it back, as after the message boxes.
    if (focus && focus->isVisible() && focus->isEnabled()) {
        focus->activateWindow();
        focus->setFocus(Qt::OtherFocusReason);
    }
    if (!accepted)
        return std::nullopt;
    return dialog.TakePassword();
}

// A password on its way from the dialog to a caller on another thread: overwritten when it goes
// away, also where the caller no longer waits for it.
class TPasswordOnItsWay {
public:
    explicit TPasswordOnItsWay(std::optional<std::string>&& password)
        : FPassword(std::move(password)) {
        Wipe(password);
    }
    TPasswordOnItsWay(TPasswordOnItsWay&& other) noexcept : FPassword(std::move(other.FPassword)) {
        Wipe(other.FPassword);
    }
    TPasswordOnItsWay(const TPasswordOnItsWay&) = delete;
    TPasswordOnItsWay& operator=(const TPasswordOnItsWay&) = delete;
    TPasswordOnItsWay& operator=(TPasswordOnItsWay&&) = delete;
    ~TPasswordOnItsWay() { Wipe(FPassword); }

    std::optional<std::string> Take() {
        std::optional<std::string> password = std::move(FPassword);
        Wipe(FPassword);
        return password;
    }

private:
    std::optional<std::string> FPassword;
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

std::optional<std::string> AskFromOtherThread(const std::string& question, QWidget* parent,
                                              std::chrono::milliseconds limit) {
    const QPointer<QCoreApplication> application(QCoreApplication::instance());
    auto shown = std::make_shared<TShownDialog>();
    const QPointer<QWidget> owner(parent);
    const auto ask = [application, shown, question, owner, limit] {
        std::optional<std::string> answer;
        if (application)
            QMetaObject::invokeMethod(
                application.data(),
                [&] {
                    {
                        const std::lock_guard lock(shown->Mutex);
                        if (shown->GivenUp)
                            return;
                    }
                    answer = AskHere(question, owner.data(), limit, &shown->Dialog);
                },
                Qt::BlockingQueuedConnection);
        return TPasswordOnItsWay(std::move(answer));
    };
    // The dialog has its own limit; a little more here covers the way there and back.
    const TWaitBound bound = TWaitBound::After(limit + std::chrono::seconds(5));
    try {
        auto outcome = RunOffThread(ask, bound);
        if (outcome.End == TOffThreadEnd::Done)
            return outcome.Result->Take();
        if (outcome.End != TOffThreadEnd::NotStarted)
            GiveUpDialog(application, shown);
        return std::nullopt;
    } catch (...) {
        // The hook failed: the dialog asks no one.
        GiveUpDialog(application, shown);
        throw;
    }
}

} // namespace

TPasswordDialog::TPasswordDialog(const QString& question, QWidget* parent)
    : QDialog(parent), FQuestion(new QLabel(question, this)), FPassword(new QLineEdit(this)) {
    setObjectName(QStringLiteral("PasswordDialog"));
    setWindowTitle(QString::fromLatin1(ApplicationTitle));
    setModal(true);
    FQuestion->setObjectName(QStringLiteral("Question"));
    // The question holds names as the scheduler wrote them: never markup.
    FQuestion->setTextFormat(Qt::PlainText);
    FPassword->setObjectName(QStringLiteral("Password"));
    FPassword->setEchoMode(QLineEdit::Password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FQuestion);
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

std::optional<std::string> AskPasswordInDialog(const std::string& question, QWidget* parent,
                                               std::chrono::milliseconds limit) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return std::nullopt;
    if (QThread::currentThread() == application->thread())
        return AskHere(question, parent, limit, nullptr);
    return AskFromOtherThread(question, parent, limit);
}
