// The window's password dialog: a spooler queue that wants a login asks in it, and its answer
// (a password, or Cancel) decides the job. Against a private scheduler whose queue wants a login.
#include "ui/PasswordDialog.h"
#include "CapturePrinter.h"
#include "support/PrivateCupsd.h"
#include "support/SchedulerUser.h"
#include "support/TempDir.h"
#include "ui/WindowFixture.h"

#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cups/cups.h>
#include <gmock/gmock.h>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

using ::testing::HasSubstr;

// Answers every password dialog that shows, from its own message loop: types the answer and
// presses OK, presses Cancel, or leaves it open (closed after a bound all the same, so that no
// test hangs). Records each question, the thread it showed on, and the dialog's closing.
class TDialogAnswerer : public QObject {
public:
    enum class TAction { Type, Cancel, LeaveOpen };
    TDialogAnswerer(TAction action, std::string answer = {})
        : FAction(action), FAnswer(std::move(answer)) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    Q_DISABLE_COPY_MOVE(TDialogAnswerer)
    ~TDialogAnswerer() override { QCoreApplication::instance()->removeEventFilter(this); }

    std::vector<std::string> Questions;
    std::atomic<bool> Shown{false}; // read by other threads
    bool AllOnTheWindowsThread = true;
    int Closed = 0;
    bool ClosedByBound = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A dialog held up between tries asks again where its password field is enabled again.
        if (event->type() == QEvent::EnabledChange &&
            watched->objectName() == QStringLiteral("Password")) {
            auto* dialog = dynamic_cast<TPasswordDialog*>(watched->parent());
            if (dialog && dialog->isVisible() && static_cast<QWidget*>(watched)->isEnabled())
                Asked(*dialog);
            return false;
        }
        auto* dialog = dynamic_cast<TPasswordDialog*>(watched);
        if (!dialog)
            return false;
        if (event->type() == QEvent::Hide)
            ++Closed;
        if (event->type() == QEvent::Show)
            Asked(*dialog);
        return false;
    }

private:
    void Asked(TPasswordDialog& shown) {
        TPasswordDialog* dialog = &shown;
        Questions.push_back(
            dialog->findChild<QLabel*>(QStringLiteral("Question"))->text().toStdString());
        const auto* refused = dialog->findChild<QLabel*>(QStringLiteral("Refused"));
        Refused.push_back(refused && !refused->isHidden());
        auto* user = dialog->findChild<QLineEdit*>(QStringLiteral("User"));
        Users.push_back(user ? user->text().toStdString() : "(no field)");
        Shown = true;
        AllOnTheWindowsThread = AllOnTheWindowsThread &&
                                QThread::currentThread() == QCoreApplication::instance()->thread();
        if (FAction != TAction::LeaveOpen)
            QTimer::singleShot(0, dialog, [this, dialog] { Answer(*dialog); });
        else
            QTimer::singleShot(std::chrono::seconds(20), dialog, [this, dialog] {
                ClosedByBound = true;
                dialog->reject();
            });
    }

    void Answer(TPasswordDialog& dialog) {
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        if (FAction == TAction::Cancel) {
            buttons->button(QDialogButtonBox::Cancel)->click();
            return;
        }
        if (auto* user = dialog.findChild<QLineEdit*>(QStringLiteral("User"));
            user && !User.empty())
            user->setText(QString::fromStdString(User));
        dialog.findChild<QLineEdit*>(QStringLiteral("Password"))
            ->setText(QString::fromStdString(FAnswer));
        buttons->button(QDialogButtonBox::Ok)->click();
        if (AfterOk)
            QTimer::singleShot(0, &dialog, [this, &dialog] { AfterOk(dialog); });
    }

public:
    // Whether the question said the last password was refused; the user name it showed.
    std::vector<bool> Refused;
    std::vector<std::string> Users;
    // Typed into the user name field before OK, when not empty.
    std::string User;
    // Called at the first round of the message loop after OK.
    std::function<void(TPasswordDialog&)> AfterOk;

private:
    TAction FAction;
    std::string FAnswer;
};

// Runs the message loop until done says so, bounded.
bool RunLoopUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

// The user name libcups logs in with on this thread, for as long as it lives.
class TScopedCupsUser {
public:
    explicit TScopedCupsUser(const std::string& name) { cupsSetUser(name.c_str()); }
    TScopedCupsUser(const TScopedCupsUser&) = delete;
    TScopedCupsUser& operator=(const TScopedCupsUser&) = delete;
    ~TScopedCupsUser() { cupsSetUser(nullptr); }
};

class PasswordDialogTest : public WindowFixture {
protected:
    // Sends a small file to the spooler queue "capture" from the "Windows Printer" page.
    void PrintToCapture(const std::string& bytes) {
        TForm1& w = NewWindow();
        w.FileToPrint->SetFileName(QString::fromStdString(FDir.Write("job.prn", bytes)));
        w.PrinterSelectPageControl->setCurrentWidget(w.WindowsPrinter);
        w.WindowsPrinterComboBox->setEditText("capture");
        w.PrintBtn->click();
    }

    TTempDir FDir;
    TCapturePrinter FPrinter;
};

// No user here has a password the test knows: Cancel ends the job as giving up the terminal's
// question does, and a wrong password is refused. Either way nothing is printed.
TEST_F(PasswordDialogTest, ALoginQueueAsksInTheDialogAndCancelOrAWrongPasswordFailsTheJob) {
    TPrivateCupsd cupsd;
    REQUIRE_CUPSD(cupsd);
    ASSERT_TRUE(cupsd.AddRawQueue("capture", FPrinter.Port()));
    ASSERT_TRUE(cupsd.RequireLogin("capture"));
    const struct {
        const char* What;
        TDialogAnswerer::TAction Action;
        size_t MinAsked, MaxAsked;
        std::string Error;
    } cases[] = {
        {"cancel", TDialogAnswerer::TAction::Cancel, 1, 1,
         "Error StartDoc capture. Operation canceled (995)"},
        {"wrong password", TDialogAnswerer::TAction::Type, 1, 3,
         std::string("Error StartDoc capture. The print scheduler did not accept the login of ") +
             cupsUser() + ": not authorized (5)"},
    };
    for (const auto& c : cases) {
        FBoxes.Shown.clear();
        TDialogAnswerer answerer(c.Action, "not-the-password");
        PrintToCapture("abc");
        EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{c.Error}) << c.What;
        EXPECT_EQ(DoneBoxes(), 0) << c.What;
        EXPECT_GE(answerer.Questions.size(), c.MinAsked) << c.What;
        EXPECT_LE(answerer.Questions.size(), c.MaxAsked) << c.What;
        for (const std::string& question : answerer.Questions)
            EXPECT_THAT(question, HasSubstr(std::string("Password for ") + cupsUser())) << c.What;
        EXPECT_TRUE(answerer.AllOnTheWindowsThread) << c.What;
    }
    EXPECT_EQ(cupsd.JobCount("capture"), 0);
    EXPECT_TRUE(FPrinter.Jobs().empty());
}

// A user the scheduler knows, with the password this run made for it: the job prints, byte for
// byte, after the one question. The dialog offers the name the login is made as, and the user
// may log in as another there, as in the scheduler's own dialogs.
TEST_F(PasswordDialogTest, TheRightPasswordPrintsTheJob) {
    const TSchedulerUser user;
    REQUIRE_SCHEDULER_USER(user);
    TPrivateCupsd cupsd(user.Launcher());
    REQUIRE_CUPSD(cupsd);
    ASSERT_TRUE(cupsd.AddRawQueue("capture", FPrinter.Port()));
    ASSERT_TRUE(cupsd.RequireLogin("capture"));
    const std::string sessionUser = cupsUser();
    ASSERT_NE(sessionUser, user.Name());
    const struct {
        const char* What;
        bool LoggedInAlready; // the thread's name is the user's
        std::string Typed;    // the name typed into the dialog
    } cases[] = {
        {"as the thread's user", true, ""},
        {"user name changed in the dialog", false, user.Name()},
    };
    size_t jobs = 0;
    for (const auto& c : cases) {
        FBoxes.Shown.clear();
        std::optional<TScopedCupsUser> login;
        if (c.LoggedInAlready)
            login.emplace(user.Name());
        TDialogAnswerer answerer(TDialogAnswerer::TAction::Type, user.Password());
        answerer.User = c.Typed;
        const std::string bytes = PatternBytes(70000, 4);
        PrintToCapture(bytes);
        EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{}) << c.What;
        EXPECT_EQ(DoneBoxes(), 1) << c.What;
        ASSERT_EQ(answerer.Questions.size(), 1u) << c.What;
        EXPECT_THAT(answerer.Questions[0], HasSubstr("Password for ")) << c.What;
        EXPECT_EQ(answerer.Users.at(0), c.LoggedInAlready ? user.Name() : sessionUser) << c.What;
        EXPECT_EQ(answerer.Refused.at(0), false) << c.What;
        ASSERT_TRUE(FPrinter.WaitForJobs(++jobs, std::chrono::seconds(60))) << c.What;
        EXPECT_TRUE(FPrinter.Jobs().at(jobs - 1) == bytes) << c.What;
        // The name stays what the user chose, for this thread's later requests.
        EXPECT_EQ(std::string(cupsUser()), user.Name()) << c.What;
        cupsSetUser(nullptr);
    }
}

// Between the tries the dialog stays up, disabled, and says it is checking: what the user goes
// on typing reaches no control of the window while the scheduler weighs the password (it waits
// before it refuses one). The next question says the last password was refused; at the end of
// the run the dialog is gone.
TEST_F(PasswordDialogTest, BetweenTriesTheDialogStaysUpCheckingAndTheWindowTakesNoKeys) {
    TPrivateCupsd cupsd;
    REQUIRE_CUPSD(cupsd);
    ASSERT_TRUE(cupsd.AddRawQueue("capture", FPrinter.Port()));
    ASSERT_TRUE(cupsd.RequireLogin("capture"));
    TDialogAnswerer answerer(TDialogAnswerer::TAction::Type, "not-the-password");
    TForm1& w = NewWindow();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.FileToPrint->SetFileName(QString::fromStdString(FDir.Write("job.prn", "abc")));
    w.PrinterSelectPageControl->setCurrentWidget(w.WindowsPrinter);
    w.WindowsPrinterComboBox->setEditText("capture");
    w.WindowsPrinterComboBox->setFocus();
    struct TBetween {
        bool Visible, Enabled;
        std::string Text;
    };
    std::vector<TBetween> between;
    answerer.AfterOk = [&](TPasswordDialog& dialog) {
        between.push_back(
            {dialog.isVisible(),
             dialog.findChild<QLineEdit*>(QStringLiteral("Password"))->isEnabled(),
             dialog.findChild<QLabel*>(QStringLiteral("Question"))->text().toStdString()});
        QTest::keyClicks(QApplication::focusWidget(), "secret");
        QTest::keyClick(w.windowHandle(), Qt::Key_X);
    };
    w.PrintBtn->click();
    EXPECT_EQ(ErrorBoxes(),
              std::vector<std::string>{
                  std::string("Error StartDoc capture. The print scheduler did not accept the "
                              "login of ") +
                  cupsUser() + ": not authorized (5)"});
    ASSERT_FALSE(between.empty());
    for (const TBetween& state : between) {
        EXPECT_TRUE(state.Visible);
        EXPECT_FALSE(state.Enabled);
        EXPECT_EQ(state.Text, "Checking...");
    }
    EXPECT_EQ(w.WindowsPrinterComboBox->currentText(), "capture");
    ASSERT_FALSE(answerer.Refused.empty());
    EXPECT_FALSE(answerer.Refused.front());
    for (size_t i = 1; i < answerer.Refused.size(); ++i)
        EXPECT_TRUE(answerer.Refused[i]) << i;
    EXPECT_EQ(w.findChildren<TPasswordDialog*>().size(), 0u);
    EXPECT_EQ(cupsd.JobCount("capture"), 0);
}

// A prompt called on another thread (a worker's job) shows the dialog on the window's thread,
// where widgets live, and waits for its answer; a wait the worker's hook gives up closes it.
TEST(PasswordDialog, AskedFromAnotherThreadItShowsOnTheWindowsThread) {
    const struct {
        const char* What;
        TDialogAnswerer::TAction Action;
        bool GiveUp;
        std::optional<std::string> Expected;
    } cases[] = {
        {"typed", TDialogAnswerer::TAction::Type, false, "s3cret"},
        {"cancel", TDialogAnswerer::TAction::Cancel, false, std::nullopt},
        {"given up", TDialogAnswerer::TAction::LeaveOpen, true, std::nullopt},
    };
    for (const auto& c : cases) {
        TDialogAnswerer answerer(c.Action, "s3cret");
        std::optional<std::string> answer = "not asked";
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            // Gives up only once the dialog is up, so that the dialog's closing is what is seen.
            const TScopedWaitHook hook([&] {
                return c.GiveUp && answerer.Shown ? TWaitVerdict::Abandon : TWaitVerdict::Continue;
            });
            answer = AskPasswordInDialog("Password for ann on localhost? ", nullptr);
            finished = true;
        });
        EXPECT_TRUE(RunLoopUntil([&] { return finished && answerer.Closed > 0; })) << c.What;
        worker.join();
        EXPECT_FALSE(answerer.ClosedByBound) << c.What;
        EXPECT_EQ(answer, c.Expected) << c.What;
        EXPECT_EQ(answerer.Questions, std::vector<std::string>{"Password for ann on localhost? "})
            << c.What;
        EXPECT_TRUE(answerer.AllOnTheWindowsThread) << c.What;
    }
}

// A hook that raises while the worker waits: the exception reaches the worker, and the dialog
// that no one waits for any more closes.
TEST(PasswordDialog, AHookThatRaisesReachesTheCallerAndClosesTheDialog) {
    TDialogAnswerer answerer(TDialogAnswerer::TAction::LeaveOpen);
    std::atomic<bool> raised{false};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        const TScopedWaitHook hook([&]() -> TWaitVerdict {
            if (answerer.Shown)
                throw std::runtime_error("the hook failed");
            return TWaitVerdict::Continue;
        });
        try {
            AskPasswordInDialog("Password for ann on localhost? ", nullptr);
        } catch (const std::runtime_error&) {
            raised = true;
        }
        finished = true;
    });
    EXPECT_TRUE(RunLoopUntil([&] { return finished && answerer.Closed > 0; }));
    worker.join();
    EXPECT_TRUE(raised);
    EXPECT_FALSE(answerer.ClosedByBound);
}

// The password leaves the dialog: its field is empty once the text is taken.
TEST(PasswordDialog, TakingThePasswordEmptiesTheField) {
    TPasswordDialog dialog(QStringLiteral("Password for ann on localhost? "), nullptr);
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("Password"));
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    field->setText(QStringLiteral("p\u00e4ss"));
    EXPECT_EQ(dialog.TakePassword(), "p\xc3\xa4ss");
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("Question"))->text(),
              QStringLiteral("Password for ann on localhost? "));
}

} // namespace
