#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

// What a printer's state asks of a person, from its PJL status code.
enum class TPjlCondition {
    Ready,        // printing, idle, warming up, or a warning it prints through (toner low)
    PaperOut,     // a tray the job needs is empty
    PaperJam,     // paper stuck in the paper path
    DoorOpen,     // a door or cover is open
    Offline,      // taken off-line at its panel
    Intervention, // anything else a person has to do first (a missing cartridge, a failure)
    Unknown,      // a code this program does not know, or no code at all
};

// Bytes from outside (what a printer says, a file's name) as text that is safe to show on a
// terminal and inside a JSON string: well-formed UTF-8 stays as it is; quotes, backslashes,
// control characters (C0 and C1) and DEL are escaped as JSON escapes them (\", \\, \n,
// \u001b, \u009b); every byte
// that is not part of well-formed UTF-8 becomes \udcXX (XX the byte), a lone low surrogate
// that no text contains, so that a reader can restore the bytes (Python's "surrogateescape"
// does exactly that) and never mistakes them for a character. A printer's text can thus
// neither retitle nor clear a terminal.
std::string EscapedText(const std::string& bytes);

// True for every condition a person has to clear before the printer prints.
bool NeedsAttention(TPjlCondition condition);
// "ready", "paper out", "paper jam", "door open", "off-line", "needs attention", "unknown".
const char* ConditionName(TPjlCondition condition);

// The printer's answer to INFO STATUS (or its unsolicited device status).
struct TPjlStatus {
    int Code = -1; // -1: the answer held no code
    std::string Display;
    std::optional<bool> Online;
    // The condition the code stands for; an unknown code of a printer that says it is off-line
    // still needs a person.
    TPjlCondition Condition() const;
};

// A job's start or end, announced while USTATUS JOB is on.
struct TPjlJobEvent {
    bool End = false; // false: START
    std::string Name;
    int Pages = -1;     // -1: not reported
    std::string Result; // empty: not reported (the printer's word when it is not OK)
};

// One answer block the printer sent.
struct TPjlAnswer {
    enum class TKind { Status, Id, Job, Echo };
    TKind Kind = TKind::Status;
    TPjlStatus Status; // Kind Status
    std::string Model; // Kind Id
    TPjlJobEvent Job;  // Kind Job
    std::string Echo;  // Kind Echo: the words of "@PJL ECHO words", as the printer wrote them
};

// Splits what a printer sends back into PJL answers, whatever pieces the bytes come in. An
// answer starts with its "@PJL ..." line and ends at a form feed (or at the next "@PJL" line);
// lines end in LF or CR LF. Nothing a printer sends can grow memory without bound: a line is
// kept up to MaxLineLength bytes (a longer one is ignored whole), an answer up to MaxLines
// lines, and at most MaxPending answers wait to be taken (the oldest are dropped). Lines that
// are not part of a known answer (echoes, other languages' output, garbage) are ignored.
class TPjlReadback {
public:
    static constexpr size_t MaxLineLength = 256;
    static constexpr size_t MaxLines = 32;
    static constexpr size_t MaxPending = 32;

    void Feed(const char* data, size_t size);
    // The oldest answer not taken yet.
    std::optional<TPjlAnswer> Next();

private:
    enum class TBlock { None, Status, Id, Job, Echo };

    void EndLine();
    void Header(const std::string& line);
    void Field(const std::string& line);
    void EndBlock();

    std::string FLine;
    bool FOverlong = false;
    TBlock FBlock = TBlock::None;
    size_t FLines = 0;
    bool FHasContent = false;
    TPjlAnswer FAnswer;
    std::deque<TPjlAnswer> FPending;
};
