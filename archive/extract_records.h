#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The records an extraction shares between its driver, the format code and the window
// that follows it.
namespace quillon::archive {

// What the caller asks of an extraction.
struct ExtractOptions {
    std::optional<std::string> password;
    // Neither the declared-size test nor the decompression guard refuses anything.
    bool skip_expansion_check = false;
};

// The counters the window reads on its progress ticks while an extraction runs.
struct ExtractProgress {
    std::atomic<std::uint64_t> bytes_done{0};
    std::atomic<std::uint64_t> bytes_total{0};
    std::atomic<std::uint64_t> items_done{0};
};

// What the format code of one run is handed: where it reads, where it writes, and the
// shared progress and cancel flag.
struct ExtractContext {
    std::filesystem::path archive_path;
    std::filesystem::path staging;
    ExtractProgress& progress;
    const std::atomic<bool>& cancel;
    std::optional<std::string> password;
    bool skip_expansion_check = false;
};

// A member the archive holds that the extraction did not make.
struct SkippedItem {
    std::string name;    // the member's relative path, as text
    std::string reason;  // "special files aren't extracted", ...

    bool operator==(const SkippedItem&) const = default;
};

// What the format code of a run made.
struct ExtractRun {
    std::vector<SkippedItem> skipped;  // in the order met
    std::uint64_t items = 0;           // folders, files and links made
    std::uint64_t bytes = 0;           // bytes written into files
};

// The result of a successful extraction.
struct ExtractOutcome {
    std::filesystem::path path;  // where the result now lives
    std::vector<SkippedItem> skipped;
    std::uint64_t items = 0;
    std::uint64_t bytes = 0;
};

}  // namespace quillon::archive
