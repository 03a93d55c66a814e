#pragma once

// Makes a write to a peer that went away fail with an error code, never end the program.
void IgnoreBrokenPipes();

// The end of the user's session as the program is told it on POSIX systems: SIGTERM or SIGHUP.
// While the one instance exists such a signal no longer ends the program at once: it makes
// Descriptor() readable, for the message loop to end the program in order. On Windows it does
// nothing and Descriptor() is -1: a window is told by WM_ENDSESSION.
class TSessionEndSignals {
public:
    TSessionEndSignals();
    TSessionEndSignals(const TSessionEndSignals&) = delete;
    TSessionEndSignals& operator=(const TSessionEndSignals&) = delete;
    // The signals end the program again, as by default.
    ~TSessionEndSignals();

    int Descriptor() const noexcept { return FReadEnd; }
    // Reads what the signals wrote, so that the descriptor waits for the next one.
    void Acknowledge() noexcept;

private:
    int FReadEnd = -1;
    int FWriteEnd = -1;
};
