#include "app/browse/outline/outline_state.h"

#include <algorithm>

namespace quillon::app::browse::outline {

namespace {

// A byte's rank when paths are compared by components: the separator before every byte.
int rank(char c) {
    return c == '/' ? 0 : static_cast<unsigned char>(c) + 1;
}

}  // namespace

bool ComponentLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return rank(x) < rank(y); });
}

bool is_inside_folder(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

std::string_view parent_folder(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

}  // namespace quillon::app::browse::outline
