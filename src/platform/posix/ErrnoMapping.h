#pragma once

// errno values turned into Windows numbering at the platform boundary. An errno without a
// Windows counterpart keeps its own text through an application-defined code (bit 29 set).
int WinFileError(int err);
int WinSocketError(int err);
