#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/scan/fwd.h"
#include "app/scan/tab_types.h"

// The selection and the shown rows as the commands and the rows need them: shared lists
// of selected paths and names of a range of rows.
namespace quillon::app::browse {

using PathList = std::shared_ptr<const std::vector<std::filesystem::path>>;

// The selected paths of the tab as one shared list, made anew only after the selection or
// the tab's folder changed.
PathList selection_snapshot(scan::TabState& tab);

// The names (relative paths) of the entry rows from row a to row b, both included, in row
// order, whichever of a and b is larger; indexes past the end stand for the last row.
std::vector<std::string> names_in_row_range(const scan::Listing& listing, std::size_t a, std::size_t b);

}  // namespace quillon::app::browse
