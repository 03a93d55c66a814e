#pragma once

#include "ConsoleJobWindow.h"
#include "SendArguments.h"
#include "destinations/PjlPrinter.h"
#include "destinations/PrinterObj.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>

// Exit statuses of kestrolyn-send; --help lists them.
enum TSendExit : int {
    SendDelivered = 0,      // every byte of every job was delivered
    SendFailed = 1,         // any other failure
    SendUsage = 2,          // the command line
    SendFileError = 3,      // a file could not be opened or read
    SendPrinterError = 4,   // the printer, the connection, the device or the spooler
    SendCanceled = 5,       // Ctrl-C or SIGTERM
    SendUnconfirmed = 6,    // delivered, but the printer did not confirm the job's end
    SendQueued = 7,         // a spooler holds the job: printer stopped, queue disabled, job held
    SendNeedsAttention = 8, // the printer reported paper out, a jam, off-line: nothing was sent
};

// What --check, --force and --confirm ask of a network or device printer; its notices (sent
// anyway, no answer) go to errors.
TPjlPrinterOptions PjlOptionsFor(const TSendRequest& request, std::FILE* errors);

// The exit status for the failure of a run; interrupted: a signal asked for the cancel.
int ExitStatusFor(const std::exception& error, bool interrupted);

// The destination a run of this target goes to: the window's own for its pages, a device
// destination for any other device name. opened turns true when the destination opens; taken
// hears of the bytes each Write got through.
std::unique_ptr<TPrinterObj> CreateSendDestination(const TSendTarget& target,
                                                   const TJobWindow& window, bool& opened,
                                                   std::function<void(int32_t)> taken = {});

// Checks that every file can be read before the first job; 0, or the exit status after the
// error was reported on errors.
int CheckFiles(const std::vector<std::string>& files, std::FILE* errors);

// Sends the macro, or every file in its own run, in order, through the print run. Every file is
// checked to exist and be readable before the first run. Stops at the first failure, reports it
// on errors ("kestrolyn-send: " and the window's error text; of several files, how many were
// delivered and where the batch stopped) and returns the exit status.
int SendRequested(const TSendRequest& request, TConsoleJobWindow& window, std::FILE* errors,
                  const std::function<bool()>& interrupted);
