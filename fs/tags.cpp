/*
 * Copies the tags attribute from one path to another and sorts out which errors mean that
 * attributes are not supported. The value is read in full before the destination is touched, so a
 * failed read changes nothing there. Both ends use the calls that act on a link itself rather than
 * on its target.
 */
#include "fs/tags.h"

#include <sys/xattr.h>

#include <cerrno>
#include <string>

namespace quillon::fs {
namespace {

bool is_unsupported(const SystemError& error) {
    return error.kind == ErrorKind::Unsupported || error.is_os_error(EOPNOTSUPP);
}

// The attribute's value, or the error of reading it (ENODATA when it is absent).
std::expected<std::string, SystemError> read_attribute(const std::filesystem::path& path) {
    const std::string name(kTagsAttribute);
    for (;;) {
        const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0) return std::unexpected(SystemError::last_os_error());
        std::string value(static_cast<std::size_t>(size), '\0');
        // An empty value must return here: a second call with size 0 would ask for the size again
        // instead of reading.
        if (size == 0) return value;
        const ssize_t got = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (got >= 0) {
            // The value may have shrunk since it was measured, say from 10 bytes to 6, and the
            // rest would be NULs.
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        // The value grew between the two calls: ask for its size again.
        if (errno != ERANGE) return std::unexpected(SystemError::last_os_error());
    }
}

}  // namespace

SystemError mark_unsupported(SystemError error) {
    if (is_unsupported(error)) error.kind = ErrorKind::Unsupported;
    return error;
}

std::expected<void, SystemError> copy_tags(const std::filesystem::path& source,
                                           const std::filesystem::path& destination) {
    auto value = read_attribute(source);
    if (!value) {
        if (value.error().is_os_error(ENODATA) || is_unsupported(value.error())) return {};
        return std::unexpected(value.error());
    }
    const std::string name(kTagsAttribute);
    if (::lsetxattr(destination.c_str(), name.c_str(), value->data(), value->size(), 0) != 0) {
        SystemError error = SystemError::last_os_error();
        if (is_unsupported(error)) return {};
        return std::unexpected(std::move(error));
    }
    return {};
}

}  // namespace quillon::fs
