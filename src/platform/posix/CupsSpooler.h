#pragma once

#include "../Spooler.h"

#include <memory>

// The CUPS backend itself, as the spooler module makes it for the program.
std::unique_ptr<ISpoolerApi> NewCupsSpoolerApi(const TSpoolerBounds& bounds);
