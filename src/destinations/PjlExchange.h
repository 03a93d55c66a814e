#pragma once

#include "DeclaredLanguages.h"
#include "PjlReadback.h"
#include "PrinterIP.h"

#include <chrono>
#include <functional>
#include <string>

// The Universal Exit Language command: ends whatever language the printer was in and returns
// it to PJL. Every PJL exchange begins and ends with it.
extern const char* const PjlUel;

// Offers every byte of text to the destination until it took them all. False when the user gave
// the wait up before it did.
bool WriteWhole(TPrinterObj& destination, const std::string& text);

enum class TAnswerWait { Answered, TimedOut, Abandoned };

// Reads what the printer sends back through reader until wanted says an answer is the one
// awaited, limit passes, or the wait hook gives the wait up. Reads never wait themselves; after
// a read that brought nothing the wait sleeps for one slice. The limit and the hook are asked
// after every read, also while the printer keeps sending. Answers wanted turns down are dropped.
TAnswerWait AwaitAnswer(TPrinterIP& printer, TPjlReadback& reader, std::chrono::milliseconds limit,
                        const std::function<bool(const TPjlAnswer&)>& wanted);

// What INFO STATUS and INFO ID brought back.
struct TPrinterStatusReport {
    bool Answered = false; // false: no status answer came within the limit
    TPjlStatus Status;
    std::string Model; // empty: the printer did not say
};

// Asks the printer's model and state, and waits at most limit for the state. Raises Exception
// "Canceled by user" when the user gave a wait up.
TPrinterStatusReport AskPrinterStatus(TPrinterIP& printer, std::chrono::milliseconds limit);

// What INFO CONFIG brought back.
struct TPrinterConfigReport {
    bool Answered = false; // false: no whole answer came within the limit
    TDeclaredLanguages Languages;
};

// Asks the printer its configuration (INFO CONFIG) and waits at most limit for the whole
// answer, up to its form feed; at most MaxDeclarationLength bytes of it are kept. Raises
// Exception "Canceled by user" when the user gave a wait up.
TPrinterConfigReport AskPrinterConfig(TPrinterIP& printer, std::chrono::milliseconds limit);

// "paper out (code 41302, "LOAD TRAY 2")", for messages; the panel text as EscapedText gives it.
std::string DescribeStatus(const TPjlStatus& status);
