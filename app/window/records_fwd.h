#pragma once

// The area records the main window holds (app/window/state.h) and the parts of them the
// views take, declared only: each is defined in its area's own header.

namespace quillon::app::browse {
struct BrowseRecord;
}  // namespace quillon::app::browse

namespace quillon::app::files {
struct CopyListRecord;
struct FilesRecord;
}  // namespace quillon::app::files

namespace quillon::app::places {
struct PlacesRecord;
}  // namespace quillon::app::places

namespace quillon::app::desktop {
struct DesktopRecord;
}  // namespace quillon::app::desktop

namespace quillon::app::search {
struct SearchFieldRecord;
}  // namespace quillon::app::search

namespace quillon::app::settings {
struct SettingsPageRecord;
}  // namespace quillon::app::settings

namespace quillon::app::settings::tour {
struct TourRecord;
}  // namespace quillon::app::settings::tour

namespace quillon::app::window::keys {
struct CaretRecord;
}  // namespace quillon::app::window::keys

namespace quillon::app::window {
struct ChromeRecord;
struct FlashRecord;
struct FooterFocus;
struct FooterRecord;
struct PlatformRecord;
}  // namespace quillon::app::window

namespace quillon::app::ai {
struct AssistantRecord;
}  // namespace quillon::app::ai
