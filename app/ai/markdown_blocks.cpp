/*
 * Returns one stored handle per id, at an address later insertions leave unchanged.
 */
#include "app/ai/markdown_blocks.h"

namespace quillon::app::ai {

const uikit::ScrollHandle& MarkdownScrolls::handle(const std::string& id) {
    return handles_.try_emplace(id).first->second;
}

}  // namespace quillon::app::ai
