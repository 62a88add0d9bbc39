#pragma once

#include <string_view>

#include "fs/icons.h"

// The icon documents as the build generates them from fs/icons/icons.tsv; only the icons
// module reads this.
namespace quillon::fs::icons_table {

struct Row {
    std::string_view name;  // as written in the table, checked against `icon_name`
    std::string_view documents[kIconWeightCount];
};

// One row per icon, in the order of the enumeration.
extern const Row rows[kIconCount];

extern const std::string_view artwork_notice;

}  // namespace quillon::fs::icons_table
