#pragma once

#include <string>
#include <string_view>

// The folded form of a passage or heading as the full-text index receives it.
namespace lumenforge::kb {

// Equal to providers::fold_index_text(text). Text of plain ASCII, which is most of what
// gets indexed, has nothing to fold but its white space, so it takes a short way that
// asks no character tables.
std::string fold_for_index(std::string_view text);

}  // namespace lumenforge::kb
