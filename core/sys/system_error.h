#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The one error record of system calls, shared by every folder that makes them: the
// file-system engine, the Linux layer and whatever wraps a descriptor of its own.
namespace quillon {

// What kind of failure an operation met; the operating system's error numbers map onto
// these, and errors made here pick one. Callers decide by kind, never by text: a stopped
// job, for one, is recognised by `Interrupted` alone.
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
    StorageFull,
    CrossesDevices,
    DirectoryNotEmpty,
    Unsupported,
    InvalidFilename,  // a name too long for the system
    Other,
};

// A failure: its kind, the operating system's error number (0 when the program made the
// error itself) and the text shown to the user.
struct SystemError {
    ErrorKind kind = ErrorKind::Other;
    int os_error = 0;
    // For an operating-system error the system's description and number, as in
    // "Permission denied (os error 13)"; for the program's own a short lower-case phrase.
    std::string text;

    // The error of an operating-system error number.
    static SystemError from_errno(int error_number);
    // The error of the current errno.
    static SystemError last_os_error();
    // An error the program makes itself.
    static SystemError make(ErrorKind kind, std::string text);
    // The job was stopped: kind Interrupted, text "stopped".
    static SystemError stopped();

    bool is_os_error(int error_number) const { return os_error != 0 && os_error == error_number; }

    bool operator==(const SystemError&) const = default;
};

// The kind an operating-system error number belongs to.
ErrorKind error_kind_of(int error_number);

// The kind's name as written above ("PermissionDenied"), for log lines.
std::string_view error_kind_name(ErrorKind kind);

}  // namespace quillon
