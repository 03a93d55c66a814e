#pragma once

// Makes a write to a peer that went away fail with an error code, never end the program.
void IgnoreBrokenPipes();
