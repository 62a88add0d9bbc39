#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/entry.h"
#include "core/sys/system_error.h"

// The metadata phase of listing a folder: size, times and kind of single entries, read
// on demand after the names phase, on one thread or on several for long lists.
namespace quillon::fs {

// The metadata of one entry read for scan `generation`, or the error of the read. The
// name shares the bytes of the name it was read for.
struct MetadataResult {
    std::expected<EntryMetadata, SystemError> result;
    EntryName name;
    std::uint64_t generation = 0;
};

// The status calls of a metadata read, replaceable so that tests can take statx away.
struct StatCalls {
    std::function<int(const char* path, int flags, unsigned int mask, struct statx* out)> statx;
    std::function<int(const char* path, struct stat* out)> lstat;

    static const StatCalls& system();
};

// The metadata of the item `name` in `folder`, a final symbolic link not followed.
// `name` must be one plain name ("a" or "a/"); anything else is invalid input.
std::expected<EntryMetadata, SystemError> read_entry_metadata(const std::filesystem::path& folder,
                                                              std::string_view name,
                                                              const StatCalls& calls = StatCalls::system());

// One result per name, in order, until `stop` is set.
std::vector<MetadataResult> read_metadata_list(std::span<const EntryName> names, const std::atomic<bool>& stop,
                                               const std::filesystem::path& folder, std::uint64_t generation,
                                               const StatCalls& calls = StatCalls::system());

// One result per name, in order; never stops early.
std::vector<MetadataResult> metadata_worker(std::span<const EntryName> names, const std::filesystem::path& folder,
                                            std::uint64_t generation);

// The most threads a list read starts.
inline constexpr unsigned kMaxListWorkers = 4;

// How a list read divides its work: the processors the process may use (nothing when
// that cannot be found) and the status calls of every read.
struct ListWorkerCalls {
    std::function<std::optional<std::size_t>()> processor_count;
    StatCalls stat = StatCalls::system();

    static ListWorkerCalls system();
};

// The sizes of the consecutive runs `names` names are split into, one thread each.
std::vector<std::size_t> list_chunk_sizes(std::size_t names, std::optional<std::size_t> processors);

// Reads the metadata of `names` on up to four threads and answers the results in name
// order; a chunk stops before its next name once `cancel` is set. Blocks until done.
std::vector<MetadataResult> spawn_list_workers(const std::filesystem::path& folder, std::uint64_t generation,
                                               std::span<const EntryName> names, const std::atomic<bool>& cancel,
                                               const ListWorkerCalls& calls = ListWorkerCalls::system());

}  // namespace quillon::fs
