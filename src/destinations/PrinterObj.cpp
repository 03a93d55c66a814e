#include "PrinterObj.h"

void WriteString(TPrinterObj& destination, const std::string& text) {
    int32_t done = 0;
    destination.Write(text.data(), static_cast<int32_t>(text.size()), done);
}
