// The printer readback parser: whatever a printer sends, in whatever pieces, the answers are
// the same, each stays within the reader's bounds, and the reader holds no more than it may.
#include "destinations/PjlReadback.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> AllAnswers(TPjlReadback& reader) {
    std::vector<std::string> answers;
    while (const std::optional<TPjlAnswer> answer = reader.Next()) {
        const std::string& text = answer->Kind == TPjlAnswer::TKind::Id    ? answer->Model
                                  : answer->Kind == TPjlAnswer::TKind::Job ? answer->Job.Name
                                  : answer->Kind == TPjlAnswer::TKind::Echo
                                      ? answer->Echo
                                      : answer->Status.Display;
        if (text.size() > TPjlReadback::MaxLineLength)
            std::abort();
        if (answer->Kind == TPjlAnswer::TKind::Status && answer->Status.Code > 99999)
            std::abort();
        answers.push_back(std::to_string(static_cast<int>(answer->Kind)) + text +
                          std::to_string(answer->Status.Code) + answer->Job.Result +
                          std::to_string(answer->Job.Pages));
    }
    if (answers.size() > TPjlReadback::MaxPending)
        std::abort();
    return answers;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte says where to split the rest in two.
    const auto* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    const size_t at = length == 0 ? 0 : data[0] % (length + 1);
    TPjlReadback whole;
    whole.Feed(bytes, length);
    TPjlReadback split;
    split.Feed(bytes, at);
    split.Feed(bytes + at, length - at);
    if (AllAnswers(whole) != AllAnswers(split))
        std::abort();
    return 0;
}
