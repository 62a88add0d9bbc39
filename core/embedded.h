#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace quillon {

// One file carried inside the program by the build (see cmake/Embed.cmake).
struct EmbeddedFile {
    std::string_view name;
    std::span<const unsigned char> bytes;

    // The bytes as text; a zero byte always follows them in memory.
    std::string_view text() const { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
};

// The files of one embed set, looked up by their path relative to the set's base folder.
class EmbeddedSet {
public:
    explicit EmbeddedSet(std::vector<EmbeddedFile> files);

    const EmbeddedFile* find(std::string_view name) const;
    std::span<const EmbeddedFile> files() const { return files_; }

private:
    std::vector<EmbeddedFile> files_;  // sorted by name
};

}  // namespace quillon
