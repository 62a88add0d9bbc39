#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

// How the readers of the program's own files keep contents they cannot use: the settings
// reader, the settings record and the state file's writers take one of these.
namespace quillon::app::settings {

// Keeps unusable contents beside their file; answers the copy's path or nothing.
using SetAsideFile =
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path&, std::string_view)>;

// The set-aside of fs/own_files.h: ".bad", then ".bad-N", three kept.
SetAsideFile default_set_aside();

}  // namespace quillon::app::settings
