/*
 * Keeps the files sorted by name so that a lookup is a binary search.
 */
#include "core/embedded.h"

#include <algorithm>

namespace quillon {

EmbeddedSet::EmbeddedSet(std::vector<EmbeddedFile> files) : files_(std::move(files)) {
    std::ranges::sort(files_, {}, &EmbeddedFile::name);
}

const EmbeddedFile* EmbeddedSet::find(std::string_view name) const {
    auto it = std::ranges::lower_bound(files_, name, {}, &EmbeddedFile::name);
    // lower_bound stops at the first name not below the wanted one, which may differ.
    if (it == files_.end() || it->name != name) return nullptr;
    return &*it;
}

}  // namespace quillon
