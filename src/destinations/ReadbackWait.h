#pragma once

#include "PjlExchange.h"
#include "PrinterIP.h"
#include "platform/Waits.h"

#include <cstddef>
#include <functional>

// Hands what the printer sends back to take, in the pieces it comes in, until take says the
// answer is whole, the bound passes, or the wait hook gives the wait up. Reads never wait
// themselves; the hook runs after each, and the wait sleeps for one slice when nothing came. A
// printer that sends on and on is held to the bound as well; one that closes the connection
// sends nothing more, and the wait ends at its bound.
TAnswerWait AwaitReadback(TPrinterIP& printer, const TWaitBound& bound,
                          const std::function<bool(const char* data, size_t size)>& take);
