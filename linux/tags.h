#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "core/grouping.h"
#include "linux/system_error.h"

// An item's tags, kept in its "user.xdg.tags" extended attribute (of a link, the link's
// own). Only names reach the file system; colours come from the user's tag list.
namespace quillon_linux {

// One tag.
struct Tag {
    std::string name;
    quillon::TagColor color = quillon::TagColor::none;

    bool operator==(const Tag&) const = default;
};

// The three attribute calls, replaceable so that tests can make a file system refuse them.
struct XattrCalls {
    ssize_t (*get)(const char* path, const char* name, void* value, size_t size);
    int (*set)(const char* path, const char* name, const void* value, size_t size, int flags);
    int (*remove)(const char* path, const char* name);
};

// lgetxattr, lsetxattr and lremovexattr.
const XattrCalls& system_xattr_calls();

// The item's tags in stored order (empty pieces and repeats skipped), colourless. A
// place without extended attributes fails with kind Unsupported.
std::expected<std::vector<Tag>, SystemError> read_tags(const std::filesystem::path& path,
                                                       const XattrCalls& calls = system_xattr_calls());

// The tags as stored: each name holds the piece's bytes as they are, which need not be
// UTF-8, so that a change writes back the pieces it does not touch byte for byte. Empty
// pieces and byte-equal repeats are skipped; failures are read_tags's.
std::expected<std::vector<Tag>, SystemError> read_tag_pieces(const std::filesystem::path& path,
                                                             const XattrCalls& calls = system_xattr_calls());

// Replaces the item's tags: commas are removed from names, empty names and repeats
// skipped; no name left removes the attribute (already absent counts as success).
std::expected<void, SystemError> write_tags(const std::filesystem::path& path, const std::vector<Tag>& tags,
                                            const XattrCalls& calls = system_xattr_calls());

}  // namespace quillon_linux
