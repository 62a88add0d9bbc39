/*
 * Both functions build display strings only: cuts fall on character starts, so a multi-byte
 * character is never split, and the tilde form is tried before the plain path.
 */
#include "app/settings/text_shortening.h"

#include <fmt/format.h>

#include <vector>

#include "core/path.h"
#include "core/utf8.h"

namespace quillon::app::settings {

std::string middle_ellipsis(std::string_view text, std::size_t limit) {
    // Byte offsets of every character start, and the end.
    std::vector<std::size_t> starts;
    for (std::size_t pos = 0; pos < text.size();) {
        starts.push_back(pos);
        pos += decode_utf8(text, pos).length;
    }
    const std::size_t count = starts.size();
    if (count <= limit) return std::string(text);
    if (limit == 0) return {};
    // The ellipsis takes one character and the end gets the odd one: limit 6 keeps 2 and 3, limit
    // 1 keeps none.
    const std::size_t head = (limit - 1) / 2;
    const std::size_t tail = limit - 1 - head;
    // With no tail, starts[count] would be out of range.
    const std::string_view end = tail == 0 ? std::string_view() : text.substr(starts[count - tail]);
    return fmt::format("{}…{}", text.substr(0, starts[head]), end);
}

std::string tilde_path(const std::filesystem::path& path, const std::filesystem::path& home) {
    if (!home.empty()) {
        if (auto below = path_below(path.native(), home.native())) {
            if (below->empty()) return "~";
            return fmt::format("~{}{}", "/", lossy_utf8(*below));
        }
    }
    return lossy_utf8(path.native());
}

}  // namespace quillon::app::settings
