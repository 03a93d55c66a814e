#pragma once

#include "app/Messages.h"

#include <QString>
#include <exception>
#include <functional>
#include <vector>

class QWidget;

// A modal message box as it was asked for.
struct TShownMessage {
    QString Text;
    QString Caption;
    TMsgButtons Buttons = TMsgButtons::Ok;
    TMsgIcon Icon = TMsgIcon::None;
};

// Shows a modal message box, its text as plain text, and returns the button pressed. While a test
// has taken over the boxes, each one is recorded and answered without a window.
TMsgResult ShowMessageBox(const QString& text, const QString& caption, TMsgButtons buttons,
                          TMsgIcon icon);

// The standard error box (ErrorMessage).
void ShowException(const std::exception& error);
QString ErrorBoxText(const std::string& message);

// Test seam: while taken over, boxes are recorded; each is answered by the next queued
// answer, or by its first button.
class TMessageBoxes {
public:
    TMessageBoxes();
    TMessageBoxes(const TMessageBoxes&) = delete;
    TMessageBoxes& operator=(const TMessageBoxes&) = delete;
    ~TMessageBoxes();

    void Answer(TMsgResult result) { FAnswers.push_back(result); }
    // Called while a box is "up", before it is answered (for instance to look at the window).
    std::function<void(const TShownMessage&)> OnShow;
    std::vector<TShownMessage> Shown;

private:
    friend TMsgResult ShowMessageBox(const QString&, const QString&, TMsgButtons, TMsgIcon);
    std::vector<TMsgResult> FAnswers;
};
