#pragma once

#include <optional>

#include "app/settings/fwd.h"
#include "app/ui/components/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The frame every one-line text field of the program sits in.
namespace quillon::app::ui::components {

// A flexible row (grows and shrinks from nothing, may shrink to no width) holding the
// input's element with the palette's selection colour and the caret shown when
// `show_caret`; while the input is empty, `placeholder` lies over it, centred vertically.
// A handle of an input that no longer exists is a programming error.
uikit::Box text_field(uikit::App& app, const uikit::Handle<TextInput>& input, bool show_caret,
                      std::optional<uikit::Element> placeholder, const settings::ThemePalette& palette);

}  // namespace quillon::app::ui::components
