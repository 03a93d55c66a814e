#pragma once

#include <string>

// What a job sends, as a plain value that every front end fills: a file, standard input, or the
// invocation of a macro stored in the printer.
struct TJobRequest {
    enum class TKind { File, StandardInput, Macro };
    TKind Kind = TKind::File;
    // File: the name as given; StandardInput: the name it opens under on this system.
    std::string FileName;
    // Macro: the text as given; converted to a number only once the destination is open.
    std::string MacroText;

    static TJobRequest File(std::string name);
    static TJobRequest StandardInput(std::string systemName);
    static TJobRequest Macro(std::string text);

    bool IsMacro() const noexcept { return Kind == TKind::Macro; }
    // The job as the user named it: the file's name, "-" for standard input, or "macro N".
    std::string Name() const;
};
