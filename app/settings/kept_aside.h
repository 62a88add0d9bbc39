#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/settings/copy.h"

// Own files whose damaged contents were kept aside since the last main window opened.
// The session and state.toml are read before a window exists (at start, state.toml on a
// warm-up thread), so what was kept waits here for the next window to tell it, once.
namespace quillon::app::settings {

// The own files whose keeping aside a window tells this way; settings.toml's own text
// comes with the settings the window takes.
enum class KeptAsideFile : std::uint8_t { session, state };

// Notes that `file`'s contents were kept as `copy`. Any thread.
void note_kept_aside(KeptAsideFile file, const std::filesystem::path& copy);

// A main window's first result line: the unreadable settings' text, naming the copy
// `settings_copy` they were kept as, or the ready text, then, in place of the ready text,
// one sentence for each file noted since the last window opened. Takes the notes, so
// that each is told once.
std::string opening_result_line(const CopyCatalog& catalog, const std::optional<std::filesystem::path>& settings_copy);

}  // namespace quillon::app::settings
