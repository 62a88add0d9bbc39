#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The one error record of the file-system engine: every module of fs/ fails with it.
namespace quillon::fs {

// What kind of failure an operation met. Callers decide by kind, never by text: a
// stopped job, for one, is recognised by `Interrupted` alone.
enum class ErrorKind : std::uint8_t {
    NotFound,
    PermissionDenied,
    AlreadyExists,
    Interrupted,
    InvalidInput,
    StorageFull,
    CrossesDevices,
    DirectoryNotEmpty,
    Unsupported,
    Other,
};

// A failure: its kind, the operating system's error number (0 when the engine made
// the error itself) and the text shown to the user.
struct Error {
    ErrorKind kind = ErrorKind::Other;
    int os_error = 0;
    // For an operating-system error the system's description and number, as in
    // "Permission denied (os error 13)"; for the engine's own a short lower-case phrase.
    std::string text;

    // The error of an operating-system error number.
    static Error from_errno(int error_number);
    // The error of the current errno.
    static Error last_os_error();
    // An error the engine makes itself.
    static Error make(ErrorKind kind, std::string text);
    // The job was stopped: kind Interrupted, text "stopped".
    static Error stopped();

    bool is_os_error(int error_number) const { return os_error != 0 && os_error == error_number; }

    bool operator==(const Error&) const = default;
};

// The kind an operating-system error number belongs to.
ErrorKind error_kind_of(int error_number);

}  // namespace quillon::fs
