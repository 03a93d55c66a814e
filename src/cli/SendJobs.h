#pragma once

#include "ConsoleObserver.h"
#include "SendArguments.h"
#include "destinations/Proof.h"

#include <cstdio>
#include <exception>
#include <functional>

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
    SendLanguageNotDeclared = 9, // the printer does not declare the file's language: not sent
};

// One line of the program's own: "kestrolyn-send: " and the text, ending in a full stop.
void SayAsSend(std::FILE* stream, const std::string& text);

// What --check, --force and --confirm ask of every printer; its notices (sent anyway, no
// answer) go to errors.
TProofOptions ProofFor(const TSendRequest& request, std::FILE* errors);

// The exit status for the failure of a run; interrupted: a signal asked for the cancel.
int ExitStatusFor(const std::exception& error, bool interrupted);

// Checks that every file can be read before the first job; 0, or the exit status after the
// error was reported on errors.
int CheckFiles(const std::vector<std::string>& files, std::FILE* errors);

// Sends the macro, or every file in its own run, in order, through the print run. Every file is
// checked to exist and be readable before the first run. Stops at the first failure, reports it
// on errors ("kestrolyn-send: " and the window's error text; of several files, how many were
// delivered and where the batch stopped) and returns the exit status. A spooler's request ids
// go to out.
int SendRequested(const TSendRequest& request, TConsoleObserver& observer, std::FILE* out,
                  std::FILE* errors, const std::function<bool()>& interrupted);
