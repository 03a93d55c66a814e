#pragma once

// Ctrl-C (SIGINT) and SIGTERM ask the running job to end the way the window's Cancel does: the
// handler only raises a flag, which the waits and the file job look at. The handler stays for
// one signal: a second one ends the program at once, as it would without us.
void CatchInterrupts();

// Whether such a signal arrived since CatchInterrupts.
bool Interrupted();
