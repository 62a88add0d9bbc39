#pragma once

#include <filesystem>
#include <string_view>

namespace quillon {

// Whether two paths name the same place by their components: repeated "/", a trailing
// "/" and "." components are ignored, ".." is kept as it stands (no lexical folding,
// which would be wrong across symbolic links). Bytes are compared exactly.
bool same_path(std::string_view a, std::string_view b);
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace quillon
