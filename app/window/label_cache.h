#pragma once

#include <array>
#include <memory>
#include <string>

#include "app/scan/fwd.h"
#include "app/settings/copy.h"
#include "core/categories.h"
#include "core/grouping.h"

namespace quillon::app::window {

// The catalogue texts the views read on every frame, looked up once at opening.
struct LabelCache {
    settings::CopySection kinds;                             // [kinds]
    std::array<std::string, kFileCategoryCount> categories;  // [categories], by category
    settings::CopySection groups;                            // [groups]
    settings::CopySection metadata;                          // [metadata]
    std::shared_ptr<const scan::DragLabels> drag;            // [drag], shared by every items drag

    static LabelCache from(const settings::CopyCatalog& catalog);
};

// The text of a list group's heading: the kind, category, date or size label, or the
// initial letter itself.
std::string name_initial_label(const LabelCache& labels, const GroupKey& group);

}  // namespace quillon::app::window
