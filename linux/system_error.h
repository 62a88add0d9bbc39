#pragma once

#include <cstdint>
#include <string>

namespace quillon_linux {

// What kind of failure a system operation met; the operating system's error numbers
// map onto these, and errors made here pick one.
enum class ErrorKind : std::uint8_t {
    NotFound,
    PermissionDenied,
    AlreadyExists,
    TimedOut,
    Interrupted,
    InvalidInput,
    ExecutableFileBusy,
    ResourceBusy,
    NotADirectory,
    IsADirectory,
    OutOfMemory,
    Unsupported,
    InvalidFilename,  // a name too long for the system
    Other,
};

// The error value of every system operation: a kind and a one-line text.
struct SystemError {
    ErrorKind kind = ErrorKind::Other;
    std::string text;

    // The error of an operating-system error number: its kind, and the system's
    // description followed by " (os error N)".
    static SystemError from_errno(int error_number);
    // The error of the current errno.
    static SystemError last_os_error();

    bool operator==(const SystemError&) const = default;
};

// The kind an operating-system error number belongs to.
ErrorKind error_kind_of(int error_number);

}  // namespace quillon_linux
