#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/channel.h"
#include "tools/digest.h"
#include "tools/tool_error.h"

// The computing side of the checksum tool: hashing files with stop and cancel flags,
// recognising an expected checksum in free text, and finding one beside a file in a
// sidecar file or a checksum list.
namespace quillon::tools {

// The checksum tool's algorithms are the digest kinds, numbered alike.
using ChecksumAlgorithm = DigestKind;

// The name shown for `algorithm`: "MD5", "SHA-1", "SHA-256", "SHA-512", "BLAKE3", "CRC32".
std::string_view checksum_label(ChecksumAlgorithm algorithm);

// The extension of a sidecar file holding a value of `algorithm` ("md5", "sha1", "sha256",
// "sha512", "b3"); CRC32 has none.
std::optional<std::string_view> sidecar_extension(ChecksumAlgorithm algorithm);

// Files are read this much at a time; flags are looked at between reads.
inline constexpr std::size_t kHashChunkBytes = 1024 * 1024;

// Hashes the file at `path` in chunks, reading `cancel` before every read. Answers the
// digest text, "Stopped" when `cancel` was found raised, or the system's reason when the
// file could not be opened or read.
DigestResult hash_file(const std::filesystem::path& path, ChecksumAlgorithm algorithm, const std::atomic<bool>& cancel);

// The body of a checksum job's worker thread. Stores the sum of the files' sizes in
// `total`, then hashes each file in turn, keeping `done` at the bytes read so far across
// all files. A raised `stop` (read before the first read and after every chunk) makes the
// current and every later opened file "Stopped"; a raised `cancel` (read before every
// read) ends them with "stopped". Sends the outcomes, one per path in path order, as its
// one message on `completion`.
void checksum_worker(const std::vector<std::filesystem::path>& paths, ChecksumAlgorithm algorithm,
                     const std::atomic<bool>& cancel, const std::atomic<bool>& stop, std::atomic<std::uint64_t>& done,
                     std::atomic<std::uint64_t>& total, Sender<std::vector<DigestResult>> completion);

// The sizes of the files at `paths` added up, links followed; a path whose size cannot be
// read adds nothing.
std::uint64_t sum_file_sizes(std::span<const std::filesystem::path> paths);

// A checksum recognised in text: its algorithm and its digits in lower case.
struct ParsedChecksum {
    ChecksumAlgorithm algorithm = ChecksumAlgorithm::Md5;
    std::string hex;
    bool operator==(const ParsedChecksum&) const = default;
};

// The checksum on the first non-blank line of `text`, in the tagged form ("SHA256 (name)
// = value") or the list form ("value  name"), after any "0x" prefixes. Its length picks
// the algorithm, `hint` when it has that length. Nothing when the line holds no value.
std::optional<ParsedChecksum> parse_expected_checksum(std::string_view text, std::optional<ChecksumAlgorithm> hint);

// The value that the checksum list `list` gives for exactly `file_name` (a "*" before a
// listed name is allowed; a listed name with a folder part never matches).
std::optional<ParsedChecksum> find_in_sum_file(std::string_view list, std::string_view file_name,
                                               std::optional<ChecksumAlgorithm> hint);

// An expected checksum found beside a file, and the name of the file it was read from.
struct ExpectedChecksum {
    ChecksumAlgorithm algorithm = ChecksumAlgorithm::Md5;
    std::string hex;
    std::string source;
    bool operator==(const ExpectedChecksum&) const = default;
};

// The most a sidecar file or a checksum list may hold to be read: far above any real
// list, far below what would exhaust memory.
inline constexpr std::size_t kChecksumFileLimit = std::size_t{16} << 20;

// Looks in the folder of `path` for its sidecar files ("{name}.sha256", ".sha512",
// ".sha1", ".md5", ".b3"), then for the lists SHA256SUMS, SHA512SUMS, SHA1SUMS, MD5SUMS
// and sha256sums.txt, and answers the first value found for the file. Files that are
// missing, unreadable, not regular files, not UTF-8 or larger than kChecksumFileLimit
// are passed over (the last with a warning in the log).
std::optional<ExpectedChecksum> find_expected_checksum(const std::filesystem::path& path);

// The same search, telling also why a file beside it gave nothing it could have held.
struct ChecksumSearch {
    std::optional<ExpectedChecksum> found;
    // The name of the first file passed over for being larger than kChecksumFileLimit;
    // empty when none was.
    std::string too_large;
    bool operator==(const ChecksumSearch&) const = default;
};
ChecksumSearch search_expected_checksum(const std::filesystem::path& path);

// Called after every chunk a hashing run has fed to its digest, with the file's path;
// for tests. Set it only while no run is going on.
void set_hash_chunk_hook(std::function<void(const std::filesystem::path&)> hook);

}  // namespace quillon::tools
