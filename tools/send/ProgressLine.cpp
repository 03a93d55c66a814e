#include "ProgressLine.h"

void TProgressLine::Start(std::string label) {
    Erase();
    FLabel = std::move(label);
}

void TProgressLine::Show(int percent) {
    // Going back would leave digits of the longer text behind: the line only moves forward.
    if (!FEnabled || percent <= FShown)
        return;
    FShown = percent;
    const std::string text = FLabel + "  " + std::to_string(percent) + "%";
    std::fprintf(FOut, "\r%s", text.c_str());
    std::fflush(FOut);
    FWidth = text.size();
}

void TProgressLine::Erase() noexcept {
    FShown = -1;
    if (FWidth == 0)
        return;
    std::fprintf(FOut, "\r%*s\r", static_cast<int>(FWidth), "");
    std::fflush(FOut);
    FWidth = 0;
}
