#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>

#include "archive/byte_reader.h"
#include "archive/detect.h"
#include "archive/error.h"
#include "archive/extract_records.h"
#include "fs/dir_fd.h"

// The decompression guard: the chain archive file → counting source → read buffer →
// decoder → guarded reader, which counts what goes in and what comes out and refuses to
// go on once a stream expands out of all proportion (a decompression bomb).
namespace quillon::archive {

// Below this many decoded bytes nothing is refused.
inline constexpr std::uint64_t kExpansionMinOutput = 10'000'000'000;
inline constexpr std::uint64_t kExpansionMaxRatio = 1000;

// What one extraction has read and decoded so far.
struct ExpansionCounters {
    std::atomic<std::uint64_t> input_bytes{0};   // compressed bytes read from the file
    std::atomic<std::uint64_t> output_bytes{0};  // decoded bytes, refused reads included
    std::atomic<bool> tripped{false};            // the guard refused a read; never cleared
};

// Whether `total_output` decoded bytes from `input` compressed bytes is acceptable:
// anything up to kExpansionMinOutput, above it a quotient of at most kExpansionMaxRatio
// (an input of 0 counts as 1). SuspiciousRatio with the quotient otherwise.
std::expected<void, ArchiveError> check_expansion(std::uint64_t total_output, std::uint64_t input, bool skip);

// Reads the archive file, counting what it reads into the counters and the job's
// progress, and fails with "cancelled" after a read once the job's cancel flag is set.
class CountingSource final : public ByteReader {
public:
    CountingSource(UniqueFd file, ExpansionCounters& counters, const ExtractContext* context);

    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override;

private:
    UniqueFd file_;
    ExpansionCounters& counters_;
    const ExtractContext* context_;
};

// Wraps a decoder: counts every byte it delivers and applies check_expansion to every
// read; a refused read fails with "suspicious compression ratio", delivers nothing and
// stays counted.
class GuardedReader final : public ByteReader {
public:
    GuardedReader(std::unique_ptr<ByteReader> decoder, ExpansionCounters& counters, bool skip_check);

    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override;

private:
    std::unique_ptr<ByteReader> decoder_;
    ExpansionCounters* counters_;
    bool skip_check_;
};

// The guarded, decoded stream of an archive of a stream format (tar, its compressed
// forms, single gz, xz and zst files); Unsupported "{Format} as a stream" for the
// container formats, Io when the file cannot be opened.
std::expected<GuardedReader, ArchiveError> open_stream(const std::filesystem::path& archive_path, ArchiveFormat format,
                                                       const ExtractContext& context, ExpansionCounters& counters);

// The error the user sees for a failure that came up through the chain: Cancelled while
// the cancel flag is set, SuspiciousRatio (the counters' quotient now) once the guard has
// tripped, else what archive_error_from_io makes of it.
ArchiveError map_read_error(const std::atomic<bool>& cancel, const ExpansionCounters& counters,
                            const ReadError& failure);

// Called after every read of an archive file, before the cancel flag is looked at, with
// the compressed bytes read so far; for tests (to raise the flag, or to look at the
// staging folder mid-run). Set it only while no extraction runs.
void set_archive_read_hook(std::function<void(std::uint64_t input_bytes)> hook);

}  // namespace quillon::archive
