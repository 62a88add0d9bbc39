#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tools/info.h"

// The edit-info worker: rewrites the info of many files, one at a time, in place.
namespace quillon::tools {

inline constexpr std::string_view kLocationElsewhereNote = "location also stored elsewhere (XMP), not removed";

struct EditInfoReport {
    std::uint64_t updated = 0;
    std::uint64_t notes = 0;
    std::vector<std::pair<std::filesystem::path, std::string>> problems;
};

// The edit-info worker's body: rewrites each file in turn (skipping files of no kind),
// setting `total` to the path count first and adding 1 to `done` after every handled
// file; a raised `stop` ends the loop before the next file.
EditInfoReport edit_info_files(const std::vector<std::filesystem::path>& paths, const FileInfo& edits,
                               const std::atomic<bool>& stop, std::atomic<std::uint64_t>& done,
                               std::atomic<std::uint64_t>& total);

}  // namespace quillon::tools
