#pragma once

#include "../Waits.h"

// Waits for a Windows object in slices of WaitSlice, running the wait hook between slices.
// False when the hook gave the wait up; true otherwise, also when the wait itself failed (the
// operation's own result then tells what went wrong).
bool WaitForObjectInSlices(void* object);
