#include "MessageBoxes.h"

#include "Local8Bit.h"
#include "platform/Exceptions.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace {

TMessageBoxes* TakenOver = nullptr;

TMsgResult FirstButton(TMsgButtons buttons) {
    return buttons == TMsgButtons::YesNo ? TMsgResult::Yes : TMsgResult::Ok;
}

} // namespace

TMessageBoxes::TMessageBoxes() {
    TakenOver = this;
}

TMessageBoxes::~TMessageBoxes() {
    TakenOver = nullptr;
}

TMsgResult ShowMessageBox(const QString& text, const QString& caption, TMsgButtons buttons,
                          TMsgIcon icon) {
    if (TakenOver) {
        TShownMessage shown{text, caption, buttons, icon};
        TakenOver->Shown.push_back(shown);
        if (TakenOver->OnShow)
            TakenOver->OnShow(shown);
        if (TakenOver->FAnswers.empty())
            return FirstButton(buttons);
        const TMsgResult answer = TakenOver->FAnswers.front();
        TakenOver->FAnswers.erase(TakenOver->FAnswers.begin());
        return answer;
    }
    QMessageBox box(
        icon == TMsgIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon, caption, text,
        buttons == TMsgButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
        QApplication::activeWindow());
    // Texts hold addresses, names and macro texts as they were entered: never markup.
    box.setTextFormat(Qt::PlainText);
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const int pressed = box.exec();
    // The control that had the focus gets it back, as after the platform's own boxes; the
    // window manager alone may leave the window inactive, or nothing focused in it.
    if (focus && focus->isVisible() && focus->isEnabled()) {
        focus->activateWindow();
        focus->setFocus(Qt::OtherFocusReason);
    }
    switch (pressed) {
    case QMessageBox::Yes:
        return TMsgResult::Yes;
    case QMessageBox::No:
        return TMsgResult::No;
    default:
        return buttons == TMsgButtons::YesNo ? TMsgResult::No : TMsgResult::Ok;
    }
}

QString ErrorBoxText(const std::string& message) {
    return FromLocal8Bit(ErrorMessage(message).Text);
}

void ShowException(const std::exception& error) {
    const TMessage message = ErrorMessage(error);
    ShowMessageBox(FromLocal8Bit(message.Text), FromLocal8Bit(message.Caption), message.Buttons,
                   message.Icon);
}
