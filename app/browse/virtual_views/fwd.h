#pragma once

// The virtual views' types, declared for the headers that name them without needing their
// definitions (pointers, references, declarations); code that uses one includes its header.
namespace quillon::app::browse::virtual_views {

struct PathDetails;

}  // namespace quillon::app::browse::virtual_views
