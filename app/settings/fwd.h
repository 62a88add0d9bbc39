#pragma once

namespace quillon::app::settings::logging {
struct DiagnosticsSettings;
}  // namespace quillon::app::settings::logging

// The settings' types, declared for the headers that name them without needing their
// definitions (pointers, references, declarations); code that uses one includes its header.
namespace quillon::app::settings {

struct ExtendedPalette;
struct Session;
struct SettingChoice;
struct ThemePalette;

}  // namespace quillon::app::settings
