#include "JobRequest.h"

TJobRequest TJobRequest::File(std::string name) {
    TJobRequest job;
    job.FileName = std::move(name);
    return job;
}

TJobRequest TJobRequest::StandardInput(std::string systemName) {
    TJobRequest job;
    job.Kind = TKind::StandardInput;
    job.FileName = std::move(systemName);
    return job;
}

TJobRequest TJobRequest::Macro(std::string text) {
    TJobRequest job;
    job.Kind = TKind::Macro;
    job.MacroText = std::move(text);
    return job;
}

std::string TJobRequest::Name() const {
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
