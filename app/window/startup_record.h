#pragma once

#include <filesystem>
#include <future>
#include <memory>
#include <optional>

#include "app/desktop/share_services.h"
#include "app/scan/fwd.h"
#include "app/settings/icons/icon_preparation.h"
#include "app/settings/session.h"
#include "app/settings/settings_types.h"
#include "fs/toml.h"

// What the start-up sequence prepared for the first main window: written once before
// the window exists, taken once by the first window built.
namespace quillon::app::window {

struct StartupRecord {
    settings::Settings settings;                         // as loaded at start
    std::optional<std::filesystem::path> settings_file;  // where they were loaded from
    // Where the file was set aside when it could not be parsed: the window says so first.
    std::optional<std::filesystem::path> settings_set_aside;
    std::optional<std::filesystem::path> start_folder;
    std::optional<settings::Session> session;  // read back for the first window, when asked for
    // state.toml read whole on a warm-up thread; nothing when there is no such file or
    // it does not parse.
    std::shared_future<std::optional<fs::TomlTable>> state_document;
    // The start folder scanned and sorted on a warm-up thread; the first tab adopts it.
    std::shared_ptr<scan::SortWarmUp> sort_warm_up;
    // The icons of the loaded theme, prepared on a warm-up thread.
    std::shared_future<settings::icons::IconImages> icons;
    // The installed senders, services, code editors and terminals, probed on the thread
    // that reads state.toml, after it.
    std::shared_future<desktop::StartupProbe> probe;
};

// Stores the record, replacing an older one.
void fill_startup_slot(StartupRecord record);

// Empties the slot; nothing when it was never filled or was taken already.
std::optional<StartupRecord> take_startup_slot();

// Empties the slot only for a window of the same settings file (both none counts as the
// same) and, when the window is given a start folder, the same start folder; otherwise
// the record stays for a window it was made for.
std::optional<StartupRecord> take_startup_slot_for(const std::optional<std::filesystem::path>& settings_file,
                                                   const std::optional<std::filesystem::path>& start_folder);

// The settings record the slot holds, copied under its lock; none when it is empty.
std::optional<settings::Settings> peek_startup_settings();

}  // namespace quillon::app::window
