#include "MessageBoxes.h"

#include "Local8Bit.h"
#include "platform/Exceptions.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>
#include <QStyle>

namespace {

TMessageBoxes* TakenOver = nullptr;

TMsgResult FirstButton(TMsgButtons buttons) {
    return buttons == TMsgButtons::YesNo ? TMsgResult::Yes : TMsgResult::Ok;
}

// The width the window manager needs to draw the title whole: the caption in a bold face (as
// most title bars draw it), beside the title bar's icon and its buttons (close, and room for
// two more), and the frame on both sides.
int TitleWidth(const QMessageBox& box, const QString& caption) {
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const QStyle* style = box.style();
    const int titleBarHeight = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    const int frame = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &box);
    return QFontMetrics(titleFont).horizontalAdvance(caption) + 4 * titleBarHeight + 2 * frame;
}

// A message box sizes itself to its text and buttons, and fixes that size when shown: a spacer
// across its layout is the width it keeps at the least.
void KeepWideEnoughForTitle(QMessageBox& box, const QString& caption) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    grid->addItem(
        new QSpacerItem(TitleWidth(box, caption), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
        grid->rowCount(), 0, 1, grid->columnCount());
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
    KeepWideEnoughForTitle(box, caption);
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
