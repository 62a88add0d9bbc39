#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "archive/compress.h"
#include "archive/tests/archive_test_support.h"

// What the tests of archive creation share: a run of create_archive with its progress,
// the tree a folder holds, and the records of a tar stream read back block by block.
namespace quillon::archive::testing {

struct Made {
    std::expected<std::filesystem::path, ArchiveError> result;
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
    std::uint64_t items_done = 0;
};

inline Made make_archive(const std::vector<std::filesystem::path>& items, const std::filesystem::path& destination,
                         std::string name, ArchiveFormat format, CompressLevel level = CompressLevel::Normal,
                         std::optional<std::string> password = std::nullopt,
                         const std::atomic<bool>* cancel_flag = nullptr) {
    CompressRequest request{items, destination, std::move(name), format, level, std::move(password)};
    CompressProgress progress;
    static const std::atomic<bool> never{false};
    Made made{create_archive(request, progress, cancel_flag != nullptr ? *cancel_flag : never)};
    made.bytes_done = progress.bytes_done.load();
    made.bytes_total = progress.bytes_total.load();
    made.items_done = progress.items_done.load();
    return made;
}

// Every item below `folder` by relative path: a file's bytes, "<folder>", or "-> target".
inline std::map<std::string, std::string> tree_of(const std::filesystem::path& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        const auto rel = item.path().lexically_relative(folder).native();
        if (item.is_symlink())
            tree[rel] = "-> " + std::filesystem::read_symlink(item.path()).native();
        else if (item.is_directory())
            tree[rel] = "<folder>";
        else
            tree[rel] = read_file(item.path());
    }
    return tree;
}

// The names in `folder`, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// One header of a tar stream and where its data lies.
struct TarRecord {
    std::string block;  // the 512 header bytes
    std::string name;   // the name field up to its first NUL
    char type = 0;
    std::uint64_t size = 0;
    std::string data;
};

inline std::uint64_t octal_field(std::string_view field) {
    std::uint64_t value = 0;
    for (const char c : field) {
        if (c < '0' || c > '7') break;
        value = value * 8 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// The records of an uncompressed tar stream up to its end blocks.
inline std::vector<TarRecord> tar_records(const std::string& tar) {
    std::vector<TarRecord> records;
    for (std::size_t pos = 0; pos + 512 <= tar.size();) {
        const std::string block = tar.substr(pos, 512);
        if (block == std::string(512, '\0')) break;
        TarRecord record;
        record.block = block;
        record.name = block.substr(0, 100).c_str();
        record.type = block[156];
        record.size = octal_field(std::string_view(block).substr(124, 12));
        pos += 512;
        record.data = tar.substr(pos, static_cast<std::size_t>(record.size));
        pos += static_cast<std::size_t>((record.size + 511) / 512 * 512);
        records.push_back(std::move(record));
    }
    return records;
}

// Sets the modification time of `path` (not following a link).
inline void set_mtime(const std::filesystem::path& path, std::int64_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Clears the seams when a test ends, whatever it set.
struct SeamsReset {
    ~SeamsReset() { set_compress_seams({}); }
};

}  // namespace quillon::archive::testing
