#include "../Process.h"

// Windows raises no signal for a broken connection: the send fails with WSAECONNRESET.
void IgnoreBrokenPipes() {}
