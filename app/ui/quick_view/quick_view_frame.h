#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/browse/quick_view.h"
#include "app/settings/fwd.h"
#include "app/window/fwd.h"
#include "core/entry.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The quick view over the panes: one item shown without opening it, as a picture, the
// start of its text, or its icon with kind and size, in a card over the dimmed window.
// Folders are shown by the folder card and item facts by the file peek instead.
namespace quillon::app::ui::quick_view {

using QuickViewCx = uikit::Ctx<app::window::QuillonWindow>;

// What the quick view's loader made of the shown item (app/quick_view.h).
using app::browse::QuickViewContent;
using app::browse::QuickViewLoading;
using app::browse::QuickViewPicture;
using app::browse::QuickViewPlain;
using app::browse::QuickViewText;

// The card's title: the path's file name, or the whole path when it has none.
std::string quick_view_title(const std::filesystem::path& path);

// The quick view's backdrop holding `card`: the window dimmed by black at `alpha`, with
// the card centred. A left press on it closes the quick view; the card stops its own
// presses from reaching it.
uikit::Element quick_view_backdrop(uikit::Element card, float alpha, uikit::Window& window, QuickViewCx& cx);

// The quick view's layer for this frame: nothing while it is closed or still loading;
// the folder card or the file peek for their contents; else the card over the dimmed
// window.
uikit::Element render_quick_view_layer(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                       uikit::Window& window, QuickViewCx& cx);

}  // namespace quillon::app::ui::quick_view
