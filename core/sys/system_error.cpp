/*
 * Builds the error records that system-call wrappers hand to their callers. An error number is
 * sorted into a kind and joined with the system's description, while errors the program makes
 * itself name their kind directly and carry the number 0. Nothing here keeps state, apart from
 * reading the calling thread's errno.
 */
#include "core/sys/system_error.h"

#include <cerrno>
#include <cstring>

#include <fmt/core.h>

namespace quillon {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a kind is added. The return after it serves values outside the enumeration.
std::string_view error_kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::NotFound:
            return "NotFound";
        case ErrorKind::PermissionDenied:
            return "PermissionDenied";
        case ErrorKind::AlreadyExists:
            return "AlreadyExists";
        case ErrorKind::TimedOut:
            return "TimedOut";
        case ErrorKind::Interrupted:
            return "Interrupted";
        case ErrorKind::InvalidInput:
            return "InvalidInput";
        case ErrorKind::ExecutableFileBusy:
            return "ExecutableFileBusy";
        case ErrorKind::ResourceBusy:
            return "ResourceBusy";
        case ErrorKind::NotADirectory:
            return "NotADirectory";
        case ErrorKind::IsADirectory:
            return "IsADirectory";
        case ErrorKind::OutOfMemory:
            return "OutOfMemory";
        case ErrorKind::StorageFull:
            return "StorageFull";
        case ErrorKind::CrossesDevices:
            return "CrossesDevices";
        case ErrorKind::DirectoryNotEmpty:
            return "DirectoryNotEmpty";
        case ErrorKind::Unsupported:
            return "Unsupported";
        case ErrorKind::InvalidFilename:
            return "InvalidFilename";
        case ErrorKind::Other:
            return "Other";
    }
    return "Other";
}

// Several numbers may share one kind, so the mapping cannot be turned back; whoever needs the
// exact cause compares `os_error`.
ErrorKind error_kind_of(int error_number) {
    switch (error_number) {
        case ENOENT:
            return ErrorKind::NotFound;
        case EACCES:
        case EPERM:
            return ErrorKind::PermissionDenied;
        case EEXIST:
            return ErrorKind::AlreadyExists;
        case ETIMEDOUT:
            return ErrorKind::TimedOut;
        // This is also the kind of stopped(). The read loop in read_file retries EINTR itself, so
        // an interrupted read is not taken for a stopped job there.
        case EINTR:
            return ErrorKind::Interrupted;
        case EINVAL:
            return ErrorKind::InvalidInput;
        case ETXTBSY:
            return ErrorKind::ExecutableFileBusy;
        case EBUSY:
            return ErrorKind::ResourceBusy;
        case ENOTDIR:
            return ErrorKind::NotADirectory;
        case EISDIR:
            return ErrorKind::IsADirectory;
        case ENOMEM:
            return ErrorKind::OutOfMemory;
        // A used-up disk quota counts as a full disk.
        case ENOSPC:
        case EDQUOT:
            return ErrorKind::StorageFull;
        case EXDEV:
            return ErrorKind::CrossesDevices;
        case ENOTEMPTY:
            return ErrorKind::DirectoryNotEmpty;
        case ENOSYS:
        case EOPNOTSUPP:
            return ErrorKind::Unsupported;
        case ENAMETOOLONG:
            return ErrorKind::InvalidFilename;
        default:
            return ErrorKind::Other;
    }
}

SystemError SystemError::from_errno(int error_number) {
    char buffer[256];
    // The GNU strerror_r, which answers a pointer that need not be `buffer`.
    const char* description = strerror_r(error_number, buffer, sizeof buffer);
    // For EACCES, which is 13 on Linux, this gives PermissionDenied, 13 and "Permission denied (os
    // error 13)".
    return {error_kind_of(error_number), error_number, fmt::format("{} (os error {})", description, error_number)};
}

// Call it straight after the failing call: any library call in between may change errno.
SystemError SystemError::last_os_error() {
    return from_errno(errno);
}

// The number 0 makes is_os_error answer false for whatever number it is asked about.
SystemError SystemError::make(ErrorKind kind, std::string text) {
    return {kind, 0, std::move(text)};
}

SystemError SystemError::stopped() {
    return make(ErrorKind::Interrupted, "stopped");
}

}  // namespace quillon
