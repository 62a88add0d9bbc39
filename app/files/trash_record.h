#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "uikit/exec/task.h"

namespace quillon::fs {
class TrashFacility;
}  // namespace quillon::fs

namespace quillon::app::files {

// The phases of the status bar's can while the trash is emptied: still, breathing while
// it empties, the check mark coming in, the check mark leaving.
enum class CanPhase : std::uint8_t { idle, emptying, check_in, check_out };

// The trash as the window knows it (app/files/trash.h).
struct TrashRecord {
    // The files folders of trashes other than the home trash that took items from this
    // window, each once, in the order first seen; the trash status reads them too.
    std::vector<std::filesystem::path> extra_folders;
    // Where trash jobs move items: the user's trash when empty. Tests put one in front of
    // it to hold a job inside a batch.
    std::shared_ptr<fs::TrashFacility> facility;
    // Whether the home trash or one of `extra_folders` holds anything.
    bool has_items = false;
    // The status bar's can while the trash is emptied.
    CanPhase can_phase = CanPhase::idle;
    // The watch of the home trash folder, which re-reads the status on every change.
    uikit::Task<void> watch;
};

}  // namespace quillon::app::files
