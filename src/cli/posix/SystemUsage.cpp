#include "SendUsage.h"

TSystemUsage SystemUsage() {
    return {" (/dev/lp0, /dev/lp1)", "/dev/usb/lp0", R"(
Environment:
  KESTROLYN_DEVICE_<NAME>  the device a name stands for, e.g. KESTROLYN_DEVICE_LPT1=/dev/usb/lp0
  CUPS_SERVER              the print spooler to use
  KESTROLYN_PJL_WAIT_MS    how long --status and --check wait for a PJL answer (default 5000)
)"};
}
