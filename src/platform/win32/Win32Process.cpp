#include "../Process.h"

// Windows raises no signal for a broken connection: the send fails with WSAECONNRESET.
void IgnoreBrokenPipes() {}

// No signals: Windows tells a window of the session's end with WM_ENDSESSION.
TSessionEndSignals::TSessionEndSignals() = default;
TSessionEndSignals::~TSessionEndSignals() = default;
void TSessionEndSignals::Acknowledge() noexcept {}
