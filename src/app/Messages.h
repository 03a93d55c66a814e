#pragma once

#include <exception>
#include <string>

// The message boxes the window shows, as values: every window draws them its own way.
enum class TMsgButtons { Ok, YesNo };
enum class TMsgIcon { None, Error };
enum class TMsgResult { Ok, Yes, No };

struct TMessage {
    std::string Text; // 8-bit, shown as plain text
    std::string Caption;
    TMsgButtons Buttons = TMsgButtons::Ok;
    TMsgIcon Icon = TMsgIcon::None;
};

// The application's title: the caption of the standard error box.
constexpr const char* ApplicationTitle = "Kestrolyn";

// After a run that Print started and that returned normally.
TMessage PrintingDoneMessage();
// The question before a run is cancelled.
TMessage CancelQuestion();
// The standard error box: the message, with a full stop added when its last character sorts
// after ".", under the application's title, with the error icon and an OK button.
TMessage ErrorMessage(const std::string& message);
TMessage ErrorMessage(const std::exception& error);
