/*
 * Finds a name for a copy by probing the folder one candidate at a time; it creates nothing, so
 * the name is free only as of the check.
 */
#include "fs/copy_names.h"

#include <sys/stat.h>

#include <fmt/core.h>

namespace quillon::fs {
namespace {

bool is_free(const std::filesystem::path& folder, std::string_view name) {
    struct stat st {};
    // Links are not followed, so a dangling link still counts as taken.
    return ::lstat((folder / name).c_str(), &st) != 0;
}

}  // namespace

std::expected<std::string, SystemError> free_copy_name(const std::filesystem::path& folder, std::string_view name,
                                                       bool is_folder, PlainName plain) {
    if (plain == PlainName::Try && is_free(folder, name)) return std::string(name);
    std::string_view stem = name;
    std::string_view extension;
    const std::size_t dot = name.rfind('.');
    // "a.tar.gz" splits into "a.tar" and ".gz", giving "a.tar copy.gz"; ".profile" stays whole and
    // gives ".profile copy".
    if (!is_folder && dot != std::string_view::npos && dot != 0 && dot + 1 != name.size()) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    for (int number = 1; number <= 10000; ++number) {
        std::string candidate(stem);
        candidate += " copy";
        // The first candidate carries no number, so numbering starts at 2.
        if (number > 1) candidate += fmt::format(" {}", number);
        candidate += extension;
        if (is_free(folder, candidate)) return candidate;
    }
    return std::unexpected(SystemError::make(ErrorKind::AlreadyExists, "no free name"));
}

}  // namespace quillon::fs
