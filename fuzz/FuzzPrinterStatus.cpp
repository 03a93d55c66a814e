// The ZPL host status parser and the ESC/POS status bytes: whatever a printer sends, in
// whatever pieces, the answers are the same and the reader holds no more than it may; a byte
// is taken as a status only when its fixed bits are right.
#include "destinations/EscPosStatus.h"
#include "destinations/ZplStatus.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> AllStatuses(TZplStatusReadback& reader) {
    std::vector<std::string> statuses;
    while (const std::optional<TZplHostStatus> status = reader.Next()) {
        if (status->LabelsRemaining < 0 || status->FormatsInBuffer < 0 || status->LabelLength < 0)
            std::abort();
        statuses.push_back(DescribeStatus(*status) + std::to_string(status->LabelsRemaining) + "," +
                           std::to_string(status->FormatsInBuffer) + "," +
                           std::to_string(status->LabelLength));
    }
    if (statuses.size() > TZplStatusReadback::MaxPending)
        std::abort();
    return statuses;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte says where to split the rest in two.
    const auto* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    const size_t at = length == 0 ? 0 : data[0] % (length + 1);
    TZplStatusReadback whole;
    whole.Feed(bytes, length);
    TZplStatusReadback split;
    split.Feed(bytes, at);
    split.Feed(bytes + at, length - at);
    if (AllStatuses(whole) != AllStatuses(split))
        std::abort();

    TEscPosStatus status;
    int taken = 0;
    for (size_t i = 1; i < size; ++i) {
        const auto query = static_cast<TEscPosQuery>(1 + i % 4);
        const bool added = AddStatusByte(status, query, data[i]);
        if (added != IsRealTimeStatus(data[i]))
            std::abort();
        taken += added ? 1 : 0;
    }
    if (status.Answers != taken)
        std::abort();
    if (taken == 0 && (NeedsAttention(status) || DescribeStatus(status) != "ready"))
        std::abort();
    return 0;
}
