#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <optional>

#include "app/desktop/share_services.h"
#include "app/settings/icons/icon_preparation.h"
#include "fs/toml.h"

// The warm-ups the start-up sequence runs for the first main window, whose results it
// leaves in the window's start-up slot (app/window/startup_record.h).
namespace quillon::app::window {

// Prepares the theme's icons on a thread of its own.
std::shared_future<settings::icons::IconImages> start_icon_warm_up(bool dark);

// What the state warm-up thread delivers: state.toml, then the start-up probe.
struct StateWarmUp {
    std::shared_future<std::optional<fs::TomlTable>> state_document;
    std::shared_future<desktop::StartupProbe> probe;
};

// Reads state.toml (nothing without a path; a file that is not UTF-8 TOML is kept aside
// and replaced, recover_state_file) and then probes the installed programs and services
// (`probe`, probe_installed unless given) on a thread of its own; both results are ready
// once the thread is done. A step that fails gives its own result that failure; the
// other result stands.
StateWarmUp start_state_warm_up(std::optional<std::filesystem::path> state_path);
StateWarmUp start_state_warm_up(std::optional<std::filesystem::path> state_path,
                                std::function<desktop::StartupProbe()> probe);

}  // namespace quillon::app::window
