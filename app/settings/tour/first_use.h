#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "app/settings/state_file.h"

// The memory of one-time tips already shown: the `first_use` key of state.toml.
namespace quillon::app::settings::tour {

// Merges the tips of `seen` into `first_use` (the file's strings first, then the new
// names in sorted order) and writes state.toml, under the state lock. Failures are
// logged under quillon::first_use; the caller keeps the set in memory either way. Runs
// on a background thread.
void first_use_state(const std::filesystem::path& state_path, const std::set<std::string>& seen,
                     const settings::SetAsideFile& set_aside = settings::default_set_aside());

// Remembers how the tour ended: `tour` = "skipped" or "done" when `write_tour`, and
// `ai_tour` = "seen" when `write_ai_tour`. A failed key is logged under quillon::tour
// and the other is still written. Runs on a background thread.
struct TourEnding {
    bool write_tour = false;
    bool skipped = false;
    bool write_ai_tour = false;
};
void save_tour_state(const std::filesystem::path& state_path, TourEnding ending);

}  // namespace quillon::app::settings::tour
