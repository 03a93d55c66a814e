#include "Exceptions.h"

#include "ErrorCodes.h"

namespace {

std::string InOutMessage(int code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
        return "File not found";
    case ERROR_PATH_NOT_FOUND:
        return "Invalid filename";
    case ERROR_TOO_MANY_OPEN_FILES:
        return "Too many open files";
    case ERROR_ACCESS_DENIED:
        return "File access denied";
    default:
        return "I/O error " + std::to_string(code);
    }
}

} // namespace

EInOutError::EInOutError(int errorCode)
    : Exception(InOutMessage(errorCode)), FErrorCode(errorCode) {}

EInOutError::EInOutError(int errorCode, const std::string& detail)
    : Exception(InOutMessage(errorCode) + ": " + detail), FErrorCode(errorCode) {}
