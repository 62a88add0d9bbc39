#pragma once

#include "app/settings/start_paths.h"

// Kept under the start-up's name for its callers; the names live in app/settings.
namespace quillon::app::startup {

using settings::place_key;
using settings::PlaceKind;
using settings::PlaceTarget;
using settings::settings_path;
using settings::settings_path_from;
using settings::standard_folder_path;
using settings::standard_place_count;
using settings::standard_place_kind;
using settings::StandardPlace;
using settings::start_paths;
using settings::StartPaths;
using settings::user_dir;
using settings::user_media_folder;
using settings::UserMedia;

}  // namespace quillon::app::startup
