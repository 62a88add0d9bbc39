/*
 * Works on the text of paths alone and never asks the file system, so links and ".." stay
 * unresolved.
 */
#include "fs/path_key.h"

namespace quillon::fs {

// "/a//b/./c/" splits into "", "a", "", "b", ".", "c" and, its empty and "." parts skipped,
// becomes "/a/b/c". "." alone gives an empty key.
std::string path_key(std::string_view path) {
    std::string key;
    key.reserve(path.size());
    const bool absolute = path.starts_with('/');
    if (absolute) key.push_back('/');
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (!key.empty() && key.back() != '/') key.push_back('/');
        key.append(part);
    }
    return key;
}

bool parent_key(std::string& key) {
    if (key.empty() || key == "/") return false;
    const std::size_t slash = key.rfind('/');
    if (slash == std::string::npos) return false;
    // "/a/b" is cut to "/a"; for "/a" the slash is at 0 and one character is kept, giving "/".
    // When the answer is false, `key` is unchanged.
    key.resize(slash == 0 ? 1 : slash);
    return true;
}

namespace {

std::string_view strip_trailing_slashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

}  // namespace

std::string_view final_component(std::string_view path) {
    path = strip_trailing_slashes(path);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == "." || name == "..") return {};
    return name;
}

std::string_view parent_part(std::string_view path) {
    path = strip_trailing_slashes(path);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || path == "/") return {};
    // Stripped again for doubled slashes: "/a//b" is cut to "/a/" and then to "/a".
    const std::string_view parent = strip_trailing_slashes(path.substr(0, slash));
    return parent.empty() ? std::string_view("/") : parent;
}

}  // namespace quillon::fs
