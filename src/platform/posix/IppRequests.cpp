/*
 * Builds the IPP requests sent to the print scheduler and reads its answers into the program's own
 * codes, states and texts. A caller makes a request from a printer URI, adds what its operation
 * needs and sends it, then checks the answer with Succeeded before it reads any state. A refused
 * answer goes through Refusal, which pairs an error code with a readable reason. Attributes
 * missing from an answer get defaults rather than failing the call.
 */
#include "IppRequests.h"

#include "../ErrorCodes.h"

#include <vector>

namespace {

// The text is copied out because ippGetString points into the answer, which the caller may free. A
// missing attribute and an empty one look the same.
std::string TextOf(ipp_t* answer, const char* name) {
    ipp_attribute_t* attribute = ippFindAttribute(answer, name, IPP_TAG_TEXT);
    const char* text = attribute ? ippGetString(attribute, 0, nullptr) : nullptr;
    return text ? text : "";
}

// Every keyword of an attribute but "none".
std::vector<std::string> KeywordsOf(ipp_t* answer, const char* name) {
    std::vector<std::string> keywords;
    ipp_attribute_t* attribute = ippFindAttribute(answer, name, IPP_TAG_KEYWORD);
    // A missing attribute gives an empty list, the same as one that holds just "none", so callers
    // can test for reasons with empty().
    for (int i = 0; attribute && i < ippGetCount(attribute); ++i) {
        const char* keyword = ippGetString(attribute, i, nullptr);
        if (keyword && std::string(keyword) != "none")
            keywords.emplace_back(keyword);
    }
    return keywords;
}

} // namespace

std::string PrinterUri(const std::string& name) {
    char uri[HTTP_MAX_URI];
    // The coding flag percent-encodes the name, so "My Queue" becomes /printers/My%20Queue. A name
    // too long for the buffer fails here, and OpenPrinterA reports the empty result as an invalid
    // printer name.
    if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                         ippPort(), "/printers/%s", name.c_str()) < HTTP_URI_STATUS_OK)
        return {};
    return uri;
}

TIpp NewRequest(ipp_op_t operation, const std::string& printerUri) {
    TIpp request(ippNewRequest(operation));
    // The printer and class lists concern no single printer and pass an empty URI. The target goes
    // in ahead of the user name, right after the charset and language that ippNewRequest puts
    // first.
    if (!printerUri.empty())
        ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     printerUri.c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return request;
}

TIpp NewJobRequest(ipp_op_t operation, const std::string& printerUri, int job) {
    TIpp request = NewRequest(operation, printerUri);
    ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    return request;
}

// IPP numbers its successes below the redirections, so an answer that ignored or substituted some
// attributes still counts as a success.
bool Succeeded(ipp_t* answer) {
    return ippGetStatusCode(answer) < IPP_STATUS_REDIRECTION_OTHER_SITE;
}

// Callers for which "not found" or "not possible" has a meaning of its own test for it first; here
// both fall under the general refusal.
uint32_t RefusalCode(ipp_status_t status) {
    switch (status) {
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
        return ERROR_ACCESS_DENIED;
    default:
        return ERROR_REQUEST_REFUSED;
    }
}

TSpoolerFailure Refusal(ipp_t* answer) {
    return {RefusalCode(ippGetStatusCode(answer)), AnswerText(answer)};
}

// Takes the most specific explanation available: the job's message, then the printer's message
// about the job, then a sentence made from state and reasons. The state is the one
// JobEndedUnprinted stored.
std::string EndedJobText(ipp_t* answer, int state) {
    for (const char* name : {"job-state-message", "job-printer-state-message"}) {
        if (std::string text = TextOf(answer, name); !text.empty())
            return text;
    }
    std::string reasons;
    if (ipp_attribute_t* attribute =
            ippFindAttribute(answer, "job-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < ippGetCount(attribute); ++i) {
            const std::string reason = ippGetString(attribute, i, nullptr);
            if (reason != "none")
                reasons += (reasons.empty() ? "" : ", ") + reason;
        }
    }
    const std::string stateName = ippEnumString("job-state", state);
    // A canceled job with the reason job-canceled-by-user reads "The job was canceled
    // (job-canceled-by-user)"; without reasons the brackets are left out.
    return "The job was " + stateName + (reasons.empty() ? "" : " (" + reasons + ")");
}

bool JobEndedUnprinted(ipp_t* answer, int& state) {
    ipp_attribute_t* attribute = ippFindAttribute(answer, "job-state", IPP_TAG_ENUM);
    // An answer without a state gives 0, which counts as not ended. Held and stopped jobs also
    // pass, since they may still print.
    state = attribute ? ippGetInteger(attribute, 0) : 0;
    return state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED;
}

std::string AnswerText(ipp_t* answer) {
    if (ipp_attribute_t* message = ippFindAttribute(answer, "status-message", IPP_TAG_TEXT)) {
        // An empty message is passed over as well, so the user gets the standard text for the
        // status code instead of a blank.
        if (const char* text = ippGetString(message, 0, nullptr); text && *text)
            return text;
    }
    return ippErrorString(ippGetStatusCode(answer));
}

TSpoolJobStatus JobStatusOf(ipp_t* answer) {
    TSpoolJobStatus status;
    ipp_attribute_t* state = ippFindAttribute(answer, "job-state", IPP_TAG_ENUM);
    switch (state ? ippGetInteger(state, 0) : 0) {
    case IPP_JSTATE_HELD:
        status.State = TSpoolJobState::Held;
        break;
    case IPP_JSTATE_PROCESSING:
        status.State = TSpoolJobState::Processing;
        break;
    case IPP_JSTATE_STOPPED:
        status.State = TSpoolJobState::Stopped;
        break;
    case IPP_JSTATE_CANCELED:
        status.State = TSpoolJobState::Cancelled;
        break;
    case IPP_JSTATE_ABORTED:
        status.State = TSpoolJobState::Aborted;
        break;
    case IPP_JSTATE_COMPLETED:
        status.State = TSpoolJobState::Completed;
        break;
    // Covers a pending job as well as a state that is missing or unknown, so none of these is
    // taken for an ended job.
    default:
        status.State = TSpoolJobState::Pending;
        break;
    }
    status.Reasons = KeywordsOf(answer, "job-state-reasons");
    status.Message = TextOf(answer, "job-state-message");
    if (status.Message.empty())
        status.Message = TextOf(answer, "job-printer-state-message");
    return status;
}

TSpoolPrinterStatus PrinterStatusOf(ipp_t* answer) {
    TSpoolPrinterStatus status;
    ipp_attribute_t* state = ippFindAttribute(answer, "printer-state", IPP_TAG_ENUM);
    switch (state ? ippGetInteger(state, 0) : 0) {
    case IPP_PSTATE_PROCESSING:
        status.State = TSpoolPrinterState::Processing;
        break;
    case IPP_PSTATE_STOPPED:
        status.State = TSpoolPrinterState::Stopped;
        break;
    default:
        status.State = TSpoolPrinterState::Idle;
        break;
    }
    ipp_attribute_t* accepting =
        ippFindAttribute(answer, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    // A printer that does not say whether it accepts jobs is taken to accept them; an explicit
    // false is needed to report otherwise.
    status.AcceptingJobs = !accepting || ippGetBoolean(accepting, 0) != 0;
    status.Reasons = KeywordsOf(answer, "printer-state-reasons");
    status.Message = TextOf(answer, "printer-state-message");
    return status;
}
