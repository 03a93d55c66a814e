#pragma once

#include "support/TestBytes.h"
#include "support/WinTemp.h"

// The shared suites' temporary folder (tests/support/TempDir.h) on Windows, where that one's
// mkdtemp is missing: a folder of the Windows temporary path, removed with everything in it.
class TTempDir : public TWinTempDir {};
