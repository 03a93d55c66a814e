#pragma once

// Resource identifiers of kestrolyn.exe (resources/kestrolyn.rc includes this too).
#define IDI_KESTROLYN 1
