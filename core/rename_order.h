#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/rename_rules.h"

namespace quillon {

// The orders in which the rows of a batch rename can be numbered.
enum class RenameOrder : std::uint8_t { list = 0, name = 1, modified = 2, created = 3, photo_taken = 4, size = 5 };

// The row order of `items`: position k names the item shown in row k. Items with a key
// come before those without, equal keys keep their input order, and `reverse` turns the
// whole result around afterwards.
std::vector<std::size_t> rename_order(std::span<const RenameItem> items, RenameOrder order, bool reverse);

}  // namespace quillon
