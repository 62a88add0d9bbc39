#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/ui/file_list/row_content.h"
#include "app/window/fwd.h"
#include "core/entry.h"
#include "fs/icons.h"
#include "uikit/element/element.h"
#include "uikit/element/text.h"
#include "uikit/entity/entity.h"
#include "uikit/fwd.h"

// The small elements of an item row beside its name: the tag dots with the knowledge
// badge, the sharing badge, the outline disclosure of folders, and the rename field that
// takes the name's place while the item is renamed in place and commits on a press elsewhere.
namespace quillon::app::ui::file_list {

// The item's tag ribbons and, when the knowledge index covers it, the knowledge badge;
// nothing when it has neither.
std::optional<uikit::Element> row_trailing_element(app::window::QuillonWindow& w, uikit::Window& window,
                                                   const std::string& relative, const std::filesystem::path& full,
                                                   EntryKind kind);

// The knowledge badge's tooltip: "In Knowledge", a line break and why the item is there.
std::string knowledge_tooltip(const app::window::QuillonWindow& w, const std::filesystem::path& full, EntryKind kind);

// `share-network` for a folder shared on the network, else `users` for a cloud item
// shared online; nothing otherwise.
std::optional<fs::Icon> sharing_badge_icon(const app::window::QuillonWindow& w, const std::filesystem::path& full);
std::optional<uikit::Element> row_sharing_badge(app::window::QuillonWindow& w, uikit::Window& window,
                                                const std::filesystem::path& full);

// The caret that opens and closes a folder in the outline: down while open, right while
// closed.
uikit::Element row_disclosure(app::window::QuillonWindow& w, WindowCx& cx, const std::string& relative,
                              std::string_view name, std::size_t index);

// The rename field in place of the row's name part.
uikit::Element row_rename_field(app::window::QuillonWindow& w, WindowCx& cx, uikit::Window& window,
                                std::string_view name, const RowContext& context);

// The height of the rename field in a row of `row_height`: 8 px less, at most 28 px.
float rename_field_height(float row_height);

// The rename field of the pending rename, `height` px tall, with its ring in `ring`; rows
// let it shrink beside the badges, cards keep it whole. Rows and cards share it.
uikit::Element rename_field(app::window::QuillonWindow& w, WindowCx& cx, uikit::Window& window,
                            const settings::ThemePalette& palette, uikit::Rgba ring, float height, bool shrinks);
// The rename's error text on one line, cut with an ellipsis.
uikit::Text rename_error_text(const std::string& error, uikit::Rgba danger);

// Makes a press of any button outside `field` commit the rename of tab `tab`, checked and
// applied as Enter in the field does; a press inside is left to the field. Returns `field`.
uikit::Box& confirm_rename_field(uikit::Box& field, uikit::WeakHandle<app::window::QuillonWindow> window,
                                 std::uint64_t tab);

}  // namespace quillon::app::ui::file_list
