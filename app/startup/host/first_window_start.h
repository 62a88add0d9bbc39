#pragma once

#include <filesystem>
#include <optional>

#include "app/settings/session.h"
#include "app/settings/settings_types.h"

namespace quillon::app::startup::host {

// What the start read for the first main window, with the folder it starts in.
struct FirstWindowStart {
    settings::Settings settings;                         // as loaded at start
    std::optional<std::filesystem::path> settings_file;  // where they were loaded from
    // Where the file was set aside when it could not be parsed.
    std::optional<std::filesystem::path> settings_set_aside;
    std::filesystem::path start_folder;
    std::optional<settings::Session> session;  // read back for the first window, when asked for
};

}  // namespace quillon::app::startup::host
