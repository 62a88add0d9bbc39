/*
 * Cuts a relative path at its last slash; the result views the caller's characters, not a copy.
 */
#include "app/browse/outline/outline_state.h"

namespace quillon::app::browse::outline {

std::string_view parent_folder(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

}  // namespace quillon::app::browse::outline
