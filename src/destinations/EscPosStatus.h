#pragma once

#include "PrinterIP.h"

#include <chrono>
#include <cstdint>
#include <string>

// The four real-time status questions of ESC/POS, DLE EOT n, in the order they are asked.
enum class TEscPosQuery : uint8_t { Printer = 1, Offline = 2, Error = 3, Paper = 4 };

// What a receipt printer's answers to DLE EOT 1 to 4 say, one status byte each.
struct TEscPosStatus {
    int Answers = 0; // how many of the four questions were answered, in order
    // DLE EOT 1, the printer.
    bool Offline = false;
    bool WaitingForOnline = false;
    bool DrawerSignalHigh = false; // the cash drawer connector's pin 3
    // DLE EOT 2, why it is off-line.
    bool CoverOpen = false;
    bool FeedButton = false;   // paper is being fed by the button
    bool PaperEndStop = false; // printing stopped at the paper's end
    bool ErrorStop = false;    // an error has occurred
    // DLE EOT 3, which error.
    bool AutocutterError = false;
    bool UnrecoverableError = false;
    bool AutoRecoverableError = false; // the head too hot, the cover opened while printing
    // DLE EOT 4, the paper roll's sensors.
    bool PaperNearEnd = false;
    bool PaperEnd = false;
};

// True when the byte can be an answer to DLE EOT: its fixed bits (0 and 7 off, 1 and 4 on)
// are right. Automatic status back and other output have them otherwise.
bool IsRealTimeStatus(uint8_t byte);
// Adds what the answer to one question says and counts it; false, and nothing changed, for a
// byte that is no real-time status.
bool AddStatusByte(TEscPosStatus& status, TEscPosQuery query, uint8_t byte);

// True when a person has to act before the printer prints: off-line, cover open, paper end,
// an error. A paper near its end is no such thing yet.
bool NeedsAttention(const TEscPosStatus& status);
// "ready", or what needs attention and what is worth knowing: "cover open, paper near end".
std::string DescribeStatus(const TEscPosStatus& status);

struct TEscPosStatusReport {
    bool Answered = false; // false: not even the printer's status came within the limit
    TEscPosStatus Status;  // Status.Answers: how many of the four came
};

// Asks the four real-time statuses, one question at a time (an answer is known by its order
// alone), and waits at most limit for all of them. Bytes that are no real-time status are
// dropped. Raises Exception "Canceled by user" when the user gave a wait up.
TEscPosStatusReport AskEscPosStatus(TPrinterIP& printer, std::chrono::milliseconds limit);
