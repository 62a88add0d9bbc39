#pragma once

#include <filesystem>
#include <future>
#include <memory>
#include <optional>

#include "app/session.h"
#include "app/settings.h"
#include "fs/toml.h"

// What the start-up sequence prepared for the first main window: written once before
// the window exists, taken once by the first window built.
namespace quillon::app {

namespace scan {
class SortWarmUp;
}

struct StartupRecord {
    Settings settings;                                   // as loaded at start
    std::optional<std::filesystem::path> settings_file;  // where they were loaded from
    std::optional<std::filesystem::path> start_folder;
    std::optional<Session> session;  // read back for the first window, when asked for
    // state.toml read whole on a warm-up thread; nothing when there is no such file or
    // it does not parse.
    std::shared_future<std::optional<fs::TomlTable>> state_document;
    // The start folder scanned and sorted on a warm-up thread; the first tab adopts it.
    std::shared_ptr<scan::SortWarmUp> sort_warm_up;
};

// Stores the record, replacing an older one.
void fill_startup_slot(StartupRecord record);

// Empties the slot; nothing when it was never filled or was taken already.
std::optional<StartupRecord> take_startup_slot();

// Reads state.toml on a thread of its own; the result is ready once the thread is done.
// Without a path the result is ready at once and empty.
std::shared_future<std::optional<fs::TomlTable>> start_state_warm_up(std::optional<std::filesystem::path> state_path);

}  // namespace quillon::app
