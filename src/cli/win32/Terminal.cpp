#include "Terminal.h"

#include "platform/UntypedFile.h"

#include <io.h>
#include <windows.h>

int TerminalColumns(std::FILE* stream) {
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(handle, &info))
        return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

// The files and sockets the program opens get handles of their own, never the C library's
// descriptor 1: a write to a standard output that is missing fails, and the end says so.
bool GuardClosedStandardOutput() {
    return false;
}

std::string StandardInputPath() {
    // A redirected standard input has no name here: the file layer opens this one as the
    // process's standard input handle.
    return StandardInputFileName;
}

// The Windows spooler logs in as the user and never asks.
std::optional<std::string> AskPasswordOnTerminal(const std::string&, std::chrono::milliseconds) {
    return std::nullopt;
}
