#include "SendUsage.h"

// Windows names its devices itself and has one spooler: nothing to add.
TSystemUsage SystemUsage() {
    return {"", "COM1", ""};
}
