#include "linux/environment.h"

#include <unistd.h>

namespace quillon_linux {

const char* const* EnvironmentView::block() const {
    if (block_ != nullptr) return block_;
    // Read at each call: nothing in the program changes the environment once threads run.
    static const char* const empty[] = {nullptr};
    return environ != nullptr ? environ : empty;
}

std::optional<std::string_view> EnvironmentView::get(std::string_view name) const {
    if (name.empty() || name.find('=') != std::string_view::npos) return std::nullopt;
    for (const char* const* entry = block(); *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=') {
            return text.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

}  // namespace quillon_linux
