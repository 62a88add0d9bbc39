#pragma once

// The virtual views' types, declared for the headers that name them without needing their
// definitions (pointers, references, declarations); code that uses one includes its header.
namespace quillon::app::places {

struct PathDetails;

}  // namespace quillon::app::places

namespace quillon::app::browse::virtual_views {

// What the workspace view shows of one item beside its row, which the places draw.
using places::PathDetails;

}  // namespace quillon::app::browse::virtual_views
