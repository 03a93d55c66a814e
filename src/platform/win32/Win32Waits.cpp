/*
 * Alternates short kernel waits on one object with the wait hook.
 */
#include "Win32Waits.h"

#include <windows.h>

bool WaitForObjectInSlices(void* object) {
    for (;;) {
        const DWORD result = ::WaitForSingleObject(object, static_cast<DWORD>(WaitSlice.count()));
        // WAIT_FAILED leaves here too; retrying it could loop endlessly.
        if (result != WAIT_TIMEOUT)
            return true;
        if (RunWaitHook() == TWaitVerdict::Abandon)
            return false;
    }
}
