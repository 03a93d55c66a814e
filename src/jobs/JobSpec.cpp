#include "JobSpec.h"

TJobSpec TJobSpec::File(std::string name) {
    TJobSpec job;
    job.FileName = std::move(name);
    return job;
}

TJobSpec TJobSpec::StandardInput(std::string systemName) {
    TJobSpec job;
    job.Kind = TKind::StandardInput;
    job.FileName = std::move(systemName);
    return job;
}

TJobSpec TJobSpec::Macro(std::string text) {
    TJobSpec job;
    job.Kind = TKind::Macro;
    job.MacroText = std::move(text);
    return job;
}

std::string TJobSpec::Name() const {
    switch (Kind) {
    case TKind::File:
        break;
    case TKind::StandardInput:
        return "-";
    case TKind::Macro:
        return "macro " + MacroText;
    }
    return FileName;
}
