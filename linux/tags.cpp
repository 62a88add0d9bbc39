#include "linux/tags.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>

#include "core/utf8.h"
#include "fs/tags.h"

namespace quillon_linux {
namespace {

namespace fs = quillon::fs;

const XattrCalls kSystemCalls{&::lgetxattr, &::lsetxattr, &::lremovexattr};

const char* attribute() {
    return fs::kTagsAttribute.data();
}

// The attribute's bytes; ENODATA when it does not exist.
std::expected<std::string, int> read_attribute(const std::filesystem::path& path, const XattrCalls& calls) {
    for (;;) {
        const ssize_t size = calls.get(path.c_str(), attribute(), nullptr, 0);
        if (size < 0) return std::unexpected(errno);
        std::string value(static_cast<std::size_t>(size), '\0');
        if (size == 0) return value;
        const ssize_t got = calls.get(path.c_str(), attribute(), value.data(), value.size());
        if (got < 0 && errno == ERANGE) continue;  // grew between the two calls
        if (got < 0) return std::unexpected(errno);
        value.resize(static_cast<std::size_t>(got));
        return value;
    }
}

}  // namespace

const XattrCalls& system_xattr_calls() {
    return kSystemCalls;
}

std::expected<std::vector<Tag>, SystemError> read_tag_pieces(const std::filesystem::path& path,
                                                             const XattrCalls& calls) {
    auto value = read_attribute(path, calls);
    if (!value) {
        if (value.error() == ENODATA) return std::vector<Tag>{};
        return std::unexpected(fs::mark_unsupported(SystemError::from_errno(value.error())));
    }
    std::vector<Tag> tags;
    std::string_view rest = *value;
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        if (!piece.empty() && std::ranges::find(tags, piece, &Tag::name) == tags.end()) {
            tags.push_back({std::string(piece), quillon::TagColor::none});
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return tags;
}

std::expected<std::vector<Tag>, SystemError> read_tags(const std::filesystem::path& path, const XattrCalls& calls) {
    auto pieces = read_tag_pieces(path, calls);
    if (!pieces) return std::unexpected(std::move(pieces.error()));
    // A comma is never part of a multi-byte sequence, so decoding piece by piece reads
    // as decoding the whole value would; pieces that decode alike are one tag.
    std::vector<Tag> tags;
    for (Tag& piece : *pieces) {
        std::string name = quillon::lossy_utf8(piece.name);
        if (std::ranges::find(tags, name, &Tag::name) == tags.end()) tags.push_back({std::move(name), piece.color});
    }
    return tags;
}

std::expected<void, SystemError> write_tags(const std::filesystem::path& path, const std::vector<Tag>& tags,
                                            const XattrCalls& calls) {
    std::vector<std::string> names;
    for (const Tag& tag : tags) {
        std::string name = tag.name;
        std::erase(name, ',');
        if (name.empty() || std::ranges::find(names, name) != names.end()) continue;
        names.push_back(std::move(name));
    }
    std::string joined;
    for (const std::string& name : names) {
        if (!joined.empty()) joined.push_back(',');
        joined += name;
    }

    if (!joined.empty()) {
        if (calls.set(path.c_str(), attribute(), joined.data(), joined.size(), 0) != 0) {
            return std::unexpected(fs::mark_unsupported(SystemError::last_os_error()));
        }
        return {};
    }
    if (calls.remove(path.c_str(), attribute()) == 0) return {};
    const SystemError removal = SystemError::last_os_error();
    const auto again = read_attribute(path, calls);
    if (!again && again.error() == ENODATA) return {};
    return std::unexpected(fs::mark_unsupported(removal));
}

}  // namespace quillon_linux
