#pragma once

#include <array>
#include <memory>
#include <string>

#include "app/files/fwd.h"
#include "app/settings/copy.h"
#include "core/categories.h"

namespace quillon::app::window {

// The catalogue texts the views read on every frame, looked up once at opening.
struct LabelCache {
    settings::CopySection kinds;                             // [kinds]
    std::array<std::string, kFileCategoryCount> categories;  // [categories], by category
    settings::CopySection groups;                            // [groups]
    settings::CopySection metadata;                          // [metadata]
    std::shared_ptr<const files::DragLabels> drag;           // [drag], shared by every items drag

    static LabelCache from(const settings::CopyCatalog& catalog);
};

}  // namespace quillon::app::window
