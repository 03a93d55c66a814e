#pragma once

#include "PrinterIP.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

// What a ZPL printer's answer to ~HS (host status) says: three strings, each between STX and
// ETX, of comma-separated numbers.
struct TZplHostStatus {
    // The first string.
    bool PaperOut = false;
    bool Paused = false;
    int LabelLength = 0; // in dots
    int FormatsInBuffer = 0;
    bool BufferFull = false;
    bool PartialFormat = false; // a format is being received
    bool CorruptRam = false;    // its configuration was lost
    bool UnderTemperature = false;
    bool OverTemperature = false;
    // The second string.
    bool HeadOpen = false;
    bool RibbonOut = false;
    bool ThermalTransfer = false; // with a ribbon; a ribbon out matters only then
    bool LabelWaiting = false;    // peel-off mode: a label waits to be taken
    int LabelsRemaining = 0;      // in the batch being printed
};

// True when a person has to act before the printer prints: paper out, paused, head open,
// ribbon out in thermal transfer mode, head too hot.
bool NeedsAttention(const TZplHostStatus& status);
// "ready", or what needs attention and what is worth knowing: "paper out, paused".
std::string DescribeStatus(const TZplHostStatus& status);

// Finds ~HS answers in what a printer sends back, whatever pieces the bytes come in. Bytes
// outside STX ... ETX are ignored; a string longer than MaxStringLength is dropped whole; the
// three strings must come in order and each must have its numbers, or the answer is not taken;
// at most MaxPending answers wait to be taken (the oldest are dropped).
class TZplStatusReadback {
public:
    static constexpr size_t MaxStringLength = 96;
    static constexpr size_t MaxPending = 8;

    void Feed(const char* data, size_t size);
    std::optional<TZplHostStatus> Next();

private:
    void EndString();

    std::string FString;
    bool FInString = false;
    bool FOverlong = false;
    int FStrings = 0; // how many strings of the answer under way were read
    TZplHostStatus FStatus;
    std::deque<TZplHostStatus> FPending;
};

struct TZplStatusReport {
    // false: no whole answer came within the limit. Zebra's printers do not answer ~HS at all
    // in some states (paper out, head open, ribbon out), so silence is no proof of anything.
    bool Answered = false;
    TZplHostStatus Status;
};

// Asks a ZPL printer its host status (~HS) and waits at most limit for the answer. Raises
// Exception "Canceled by user" when the user gave a wait up.
TZplStatusReport AskZplStatus(TPrinterIP& printer, std::chrono::milliseconds limit);
