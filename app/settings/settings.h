#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/settings/fwd.h"
#include "app/settings/set_aside.h"
#include "app/settings/settings_types.h"
#include "core/sys/system_error.h"
#include "fs/toml.h"

// The user's preferences file (settings.toml): the readers and the whole-file writer. The
// record and its defaults are in settings_types.h, the file's words and the icon-size
// steps in their own headers.
namespace quillon::app::settings {

// The settings as the diagnostics report names them.
logging::DiagnosticsSettings diagnostics_settings(const Settings& settings);

// Overlays the document's values on the defaults and replaces `out` with the result.
void parse_settings(Settings& out, const fs::TomlTable& document);

// The document write_settings puts in the file.
fs::TomlTable settings_table(const Settings& settings);

// The plain reader: one read, the defaults on any failure (logged unless the file is
// missing); nothing is marked or set aside.
void load_settings(Settings& out, const std::filesystem::path& path);

struct SettingsDocument {
    Settings settings;
    // Where the bytes of a file that could not be parsed were kept.
    std::optional<std::filesystem::path> set_aside_copy;
};

// The careful reader of the start-up and of new windows: retries a failing read, marks
// a file it cannot read (or could not keep a copy of) so no write replaces it, and keeps
// a copy of a file it cannot parse so that a fresh one can be written.
SettingsDocument read_settings_document(const std::filesystem::path& path,
                                        const SetAsideFile& set_aside = default_set_aside());

// The text of the refusal to write over a file the careful reader could not read.
inline constexpr std::string_view settings_left_as_is =
    "the settings file could not be read at start, so it is left as it is";

// Rebuilds the whole file from the record and writes it atomically.
std::expected<void, SystemError> write_settings(const Settings& settings, const std::filesystem::path& path);

}  // namespace quillon::app::settings
