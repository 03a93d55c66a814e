#include "DeliveryProgress.h"

#include <algorithm>

int Percentage(int64_t done, int64_t size) {
    if (size <= 0)
        return 100;
    return static_cast<int>(std::clamp<int64_t>(done * 100 / size, 0, 100));
}

int64_t TDeliveryProgress::Acknowledged() const noexcept {
    const auto outstanding = static_cast<int64_t>(FDestination.Unacknowledged());
    // Bytes of the destination's own (a PJL frame) can be outstanding too, and a count that
    // saw less than before is not a printer that gave bytes back.
    return std::clamp(FTaken - outstanding, FReported, std::max(FTaken, FReported));
}

void TDeliveryProgress::Report() {
    FReported = Acknowledged();
    FObserver.BytesAcknowledged(FReported);
    FObserver.SetProgress(Percentage(FReported, FSize));
}

void TDeliveryProgress::ReportGrowth() {
    if (Acknowledged() > FReported)
        Report();
}
