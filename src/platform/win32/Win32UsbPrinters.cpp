#include "../UsbPrinters.h"

// Windows shows USB printers through the spooler's ports (USB001, ...), not by device ID: a
// USB printer is reached as a spooler printer there.
bool UsbPrintersSupported() {
    return false;
}

std::vector<TUsbPrinterDevice> ListUsbPrinterDevices() {
    return {};
}
