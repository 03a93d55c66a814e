#include "Messages.h"

#include "platform/Text.h"

TMessage PrintingDoneMessage() {
    return {"Printing Done", "Information", TMsgButtons::Ok, TMsgIcon::None};
}

TMessage CancelQuestion() {
    return {"Do you want to cancel", "CANCEL", TMsgButtons::YesNo, TMsgIcon::None};
}

TMessage ErrorMessage(const std::string& message) {
    return {WithFullStop(message), ApplicationTitle, TMsgButtons::Ok, TMsgIcon::Error};
}

TMessage ErrorMessage(const std::exception& error) {
    return ErrorMessage(std::string(error.what()));
}
