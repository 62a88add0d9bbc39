#include "fs/path_key.h"

namespace quillon::fs {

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
    key.resize(slash == 0 ? 1 : slash);
    return true;
}

}  // namespace quillon::fs
