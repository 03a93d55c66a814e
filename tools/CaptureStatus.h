#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

// How the capture printer misbehaves when asked its status: it says nothing; it answers only
// after Delay; it sends part of its answer and closes the connection (ZPL: half of the three
// strings; ESC/POS: the first status byte, then it closes at the second question); or it
// answers with bytes that are no status (strings of junk, bytes with the wrong fixed bits).
enum class TCaptureStatusFault { None, Silent, Slow, CloseMidAnswer, Junk };

// How the capture printer answers the status questions of label and receipt printers: ZPL's
// ~HS and ESC/POS's DLE EOT n. By default it answers neither, as a laser printer does not.
struct TCaptureStatusOptions {
    bool Zpl = false;    // answers ~HS
    bool EscPos = false; // answers DLE EOT 1 to 4
    // The ZPL state.
    bool PaperOut = false;
    bool Paused = false;
    bool HeadOpen = false;
    bool RibbonOut = false;
    bool ThermalTransfer = false;
    int LabelsRemaining = 0;
    int FormatsInBuffer = 0;
    // The ESC/POS state: the status bytes it answers DLE EOT 1, 2, 3 and 4 with.
    uint8_t EscPosBytes[4] = {0x12, 0x12, 0x12, 0x12};
    TCaptureStatusFault Fault = TCaptureStatusFault::None;
    std::chrono::milliseconds Delay{0}; // the Slow fault's, from a question to its answer
};

// Makes the printer answer ~HS in a state: "ready", "paper-out" (and paused, as Zebra's
// printers pause), "paused" or "head-open". False, and nothing changed, for any other name.
bool SetZplState(TCaptureStatusOptions& status, const std::string& state);
// Makes the printer answer DLE EOT in a state: "ready", "cover-open" (off-line), "paper-end"
// (off-line, stopped, the roll sensor's end) or "paper-near-end". False, and nothing changed,
// for any other name.
bool SetEscPosState(TCaptureStatusOptions& status, const std::string& state);

// One connection's status conversation: sees the bytes as they arrive and says what to send
// back. It looks for the questions only, across reads, and keeps two bytes of what came.
class TCaptureStatus {
public:
    explicit TCaptureStatus(const TCaptureStatusOptions& options) : FOptions(options) {}

    // The bytes arrived; the answers they ask for, to send now (possibly empty).
    std::string Take(const char* data, size_t size);
    // The answers of a slow printer that have come due by now.
    std::string Due(std::chrono::steady_clock::time_point now);
    // True once the printer is to close the connection, its partial answer sent.
    bool CloseNow() const { return FCloseNow; }

private:
    std::string ZplAnswer() const;
    std::string Answer(std::string answer);

    TCaptureStatusOptions FOptions;
    char FBefore[2] = {0, 0}; // the two bytes before the one looked at
    int FEscPosAnswers = 0;
    bool FCloseNow = false;
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> FLater;
};
