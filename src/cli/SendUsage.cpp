#include "SendUsage.h"

#include "SendOptions.h"
#include "Version.h"

std::string SendUsageText() {
    const TSystemUsage system = SystemUsage();
    return std::string(R"(Usage: kestrolyn-send [OPTION]... DESTINATION FILE...
       kestrolyn-send [OPTION]... --macro N DESTINATION
       kestrolyn-send --status DESTINATION
       kestrolyn-send [OPTION]... FILE...
       kestrolyn-send --list-printers
       kestrolyn-send --discover [--discover-timeout S]
       kestrolyn-send [OPTION]... DESTINATION DESTINATION... -- FILE...
       kestrolyn-send [OPTION]... --to DESTINATION[,DESTINATION]... FILE...
Send print data to a printer unchanged: each FILE byte for byte, as a job of its own, in the
order given, or the invocation of the PCL macro number N stored in the printer. Every FILE is
checked before the first job; stops at the first job that fails and says how far it came.
A FILE of - is standard input, read to its end; it may be given once.

DESTINATION is one of:
  IP:HOST[:PORT]   a network printer's raw TCP port (PORT 1 to 65535, 9100 if none)
  lpd://HOST[:PORT]/QUEUE
                   an LPD queue (RFC 1179; PORT 515 if none), printed raw; delivered
                   once the server acknowledged the job (not when it is printed)
  tls:HOST[:PORT]  a network printer's raw port over TLS (PORT 9143 if none); its
                   certificate is trusted on first use and must not change after
  usb:MAKE/MODEL[?serial=SERIAL]
                   the USB printer whose device ID names this make and model (%20
                   for a space), whatever its /dev/usb/lpN (Linux); --list-printers
                   shows them
  LPT1, LPT2       a parallel port)") +
           system.PortFiles + R"(
  DEVICE           any other device name or path, for example )" +
           system.DeviceExample + R"(;
                   an existing regular file is refused, as it is likely a FILE;
                   FILEs alone go to lp's default printer, if there is one
  file:PATH        the file or device PATH, also a regular file (emptied first)
  spooler:NAME     the print spooler's printer NAME, as a raw document; each job's
                   request id goes to standard output, as lp's does; "spooler:"
                   alone is the default printer lp would choose

Options:
)" + SendOptionsHelp() +
           R"(
Ctrl-C cancels the job as the window's Cancel button does; a second Ctrl-C ends the program
at once. Errors go to standard error with the texts of the window's error box.

Several printers: every FILE goes to every printer, each printer's jobs in order; a line per
printer and job and a summary at the end. The exit status is the worst over all jobs, from
the least: 0, 6, 7, 8, 9, 3, 4, 1, 2, 5.

Exit status:
  0  every byte of every job was delivered
  1  any other failure
  2  the command line could not be followed
  3  a FILE could not be opened or read
  4  the printer, the connection, the device or the spooler failed (--discover:
     avahi-daemon is not running or failed)
  5  cancelled by Ctrl-C (SIGINT) or SIGTERM
  6  delivered, but the printer did not confirm the job's end (--confirm), or it
     did not answer (--status)
  7  queued: the spooler holds the job (printer stopped, queue disabled, job held)
  8  the printer needs attention; nothing was sent (--check), or --status found so
  9  the printer does not declare the file's language; nothing was sent (--check)
)" + system.Environment;
}

std::string SendVersionText() {
    return std::string("kestrolyn-send (Kestrolyn) ") + KestrolynVersion + "\n";
}

std::string SendTryHelpText() {
    return "Try 'kestrolyn-send --help' for more information.\n";
}
