#pragma once

#include "app/settings/copy.h"

namespace quillon::app::settings {

// The embedded catalogue, parsed once for the whole process on the first call; a caller
// on another thread during that parse waits for it. Start-up calls it on a thread of its
// own so that the first window finds it ready.
const CopyCatalog& shared_copy_catalog();

}  // namespace quillon::app::settings
