/*
 * Reads the size, times and kind of a folder's entries, one at a time or spread over threads. A
 * name is checked, then asked of statx, with lstat as the fallback. For a long list,
 * spawn_list_workers cuts the names into consecutive chunks, lets each thread fill its own stretch
 * of one result array, joins them all and closes the gaps a cancel left, so results keep the order
 * of the names. The system calls and the processor count come in as tables of functions, which a
 * caller can replace.
 */
#include "fs/metadata.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "core/sys/thread.h"
#include "fs/parallel_walk.h"

namespace quillon::fs {
namespace {

EntryKind kind_of_mode(mode_t mode) {
    if (S_ISDIR(mode)) return EntryKind::directory;
    if (S_ISLNK(mode)) return EntryKind::symlink;
    if (S_ISREG(mode)) return EntryKind::file;
    return EntryKind::other;
}

// `name` without its trailing separators when it is exactly one plain name.
std::optional<std::string_view> single_name(std::string_view name) {
    while (!name.empty() && name.back() == '/') name.remove_suffix(1);
    // "docs/" passes as "docs", while "a/b", ".." and "/" (empty once stripped) are refused. This
    // keeps the joined path directly inside the folder; an absolute name would replace the folder
    // altogether.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) return std::nullopt;
    return name;
}

}  // namespace

const StatCalls& StatCalls::system() {
    static const StatCalls calls{
        [](const char* path, int flags, unsigned int mask, struct statx* out) {
            return ::statx(AT_FDCWD, path, flags, mask, out);
        },
        [](const char* path, struct stat* out) { return ::lstat(path, out); },
    };
    return calls;
}

std::expected<EntryMetadata, SystemError> read_entry_metadata(const std::filesystem::path& folder,
                                                              std::string_view name, const StatCalls& calls) {
    const auto plain = single_name(name);
    if (!plain)
        return std::unexpected(
            SystemError::make(ErrorKind::InvalidInput, "entry identity must be one directory-relative name"));
    const std::filesystem::path item = folder / *plain;

    struct statx sx {};
    // A symlink is not followed, so its own size and times are read and its kind comes out as
    // symlink.
    if (calls.statx(item.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) ==
        0) {
        EntryMetadata metadata;
        metadata.size = sx.stx_size;
        metadata.modified = FileTime::from_parts(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
        // The reply's mask says which fields were filled in; a file system that keeps no birth
        // time leaves `created` unset.
        if (sx.stx_mask & STATX_BTIME)
            metadata.created = FileTime::from_parts(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
        metadata.kind = kind_of_mode(sx.stx_mode);
        return metadata;
    }
    // Only a missing statx call leads on to lstat. Other errors, such as a vanished entry, are the
    // answer for this name.
    if (errno != ENOSYS) return std::unexpected(SystemError::last_os_error());

    struct stat st {};
    if (calls.lstat(item.c_str(), &st) != 0) return std::unexpected(SystemError::last_os_error());
    EntryMetadata metadata;
    metadata.size = static_cast<std::uint64_t>(st.st_size);
    metadata.modified = FileTime::from_parts(st.st_mtim.tv_sec, static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
    // `created` stays unset on this path, since struct stat has no birth time.
    metadata.kind = kind_of_mode(st.st_mode);
    return metadata;
}

std::vector<MetadataResult> read_metadata_list(std::span<const EntryName> names, const std::atomic<bool>& stop,
                                               const std::filesystem::path& folder, std::uint64_t generation,
                                               const StatCalls& calls) {
    std::vector<MetadataResult> results;
    results.reserve(names.size());
    for (const EntryName& name : names) {
        // Looked at before each name, so a stop yields the results read so far. An entry that
        // fails does not end the loop; its error is kept as its result.
        if (stop.load(std::memory_order_relaxed)) break;
        results.push_back({read_entry_metadata(folder, name, calls), name, generation});
    }
    return results;
}

std::vector<MetadataResult> metadata_worker(std::span<const EntryName> names, const std::filesystem::path& folder,
                                            std::uint64_t generation) {
    const std::atomic<bool> never(false);
    return read_metadata_list(names, never, folder, generation);
}

ListWorkerCalls ListWorkerCalls::system() {
    return ListWorkerCalls{available_processors, StatCalls::system()};
}

std::vector<std::size_t> list_chunk_sizes(std::size_t names, std::optional<std::size_t> processors) {
    std::vector<std::size_t> sizes;
    if (names == 0) return sizes;
    // An unknown processor count means 2 threads, and a count of 0 is raised to 1, which keeps the
    // division below valid.
    const std::size_t threads = processors ? std::clamp<std::size_t>(*processors, 1, kMaxListWorkers) : 2;
    // Rounded up, so the chunks never outnumber the threads: 10 names over 4 threads give 3, 3, 3,
    // 1, while 5 names give 2, 2, 1 and need just three.
    const std::size_t chunk = (names + threads - 1) / threads;
    for (std::size_t start = 0; start < names; start += chunk) sizes.push_back(std::min(chunk, names - start));
    return sizes;
}

std::vector<MetadataResult> spawn_list_workers(const std::filesystem::path& folder, std::uint64_t generation,
                                               std::span<const EntryName> names, const std::atomic<bool>& cancel,
                                               const ListWorkerCalls& calls) {
    const std::vector<std::size_t> sizes = list_chunk_sizes(names.size(), calls.processor_count());
    if (sizes.empty()) return {};

    // Every chunk fills its own run of one array, so a long list's results are never held
    // twice; the runs a cancel cut short close up once all threads are done.
    std::vector<MetadataResult> results(names.size());
    // How many results each chunk really holds. Each thread writes its own element, and they are
    // read after the joins.
    std::vector<std::size_t> read(sizes.size(), 0);
    std::vector<std::thread> threads;
    threads.reserve(sizes.size());
    std::size_t start = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const auto chunk = names.subspan(start, sizes[i]);
        const auto out = std::span<MetadataResult>(results).subspan(start, sizes[i]);
        start += sizes[i];
        // The chunk, its output and its index are copied because they change with every turn of
        // the loop; the rest may be referenced, as the threads are joined before this function
        // returns.
        threads.push_back(spawn_named_thread("metadata-list", [&, chunk, out, i] {
            std::size_t done = 0;
            for (; done < chunk.size() && !cancel.load(std::memory_order_relaxed); ++done)
                out[done] = {read_entry_metadata(folder, chunk[done], calls.stat), chunk[done], generation};
            read[i] = done;
        }));
    }
    for (std::thread& thread : threads) thread.join();

    // `start` is where a chunk began and `end` where the kept results stop. With sizes 3, 3, 3, 1
    // and reads 3, 1, 3, 1, the third chunk moves from 6 to 4, the last from 9 to 7, and the array
    // is cut at 8.
    std::size_t end = 0;
    start = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // While no earlier chunk fell short the results are already in place, and moving them
        // would assign each to itself. Otherwise `end` lies below `start`, so the forward move is
        // sound even where the ranges overlap.
        if (end != start)
            std::move(results.begin() + static_cast<std::ptrdiff_t>(start),
                      results.begin() + static_cast<std::ptrdiff_t>(start + read[i]),
                      results.begin() + static_cast<std::ptrdiff_t>(end));
        end += read[i];
        start += sizes[i];
    }
    results.erase(results.begin() + static_cast<std::ptrdiff_t>(end), results.end());
    return results;
}

}  // namespace quillon::fs
