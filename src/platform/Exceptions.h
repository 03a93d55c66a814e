#pragma once

#include <exception>
#include <string>

// The root of every failure the program raises: a finished message text.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }

private:
    std::string FMessage;
};

// A text that is no integer (see StrToInt).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A failed file operation; carries the operating system's code in Windows numbering.
class EInOutError : public Exception {
public:
    explicit EInOutError(int errorCode);
    // The code's message, then what it means here: "I/O error 112: the line was not written".
    EInOutError(int errorCode, const std::string& detail);
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

// A failure of the registry store behind the recent-entry lists.
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};
