#pragma once

#include "app/settings/setting_words.h"
#include "app/settings/view_options.h"

namespace quillon::app::scan {

// The options a listing was taken under: the window's view options and its hidden-items
// mode. A cached listing is reused only while all six values match.
struct ListingOptions {
    settings::ViewOptions view;
    settings::HiddenMode hidden = settings::HiddenMode::hide;

    friend bool operator==(const ListingOptions&, const ListingOptions&) = default;
};

}  // namespace quillon::app::scan
