#pragma once

#include <cstdio>
#include <string>

// One line of progress on a terminal, "NAME  45%", rewritten in place as the percentage grows
// and erased at the end. A disabled line writes nothing.
class TProgressLine {
public:
    TProgressLine(std::FILE* terminal, bool enabled) : FOut(terminal), FEnabled(enabled) {}
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;
    ~TProgressLine() { Erase(); }

    void Start(std::string label);
    // Rewrites the line when the percentage grew.
    void Show(int percent);
    void Erase() noexcept;

private:
    std::FILE* FOut;
    bool FEnabled;
    std::string FLabel;
    int FShown = -1;
    size_t FWidth = 0; // of what the line shows now; 0 when it shows nothing
};
