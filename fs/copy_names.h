#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/sys/system_error.h"

// Names for copies that would otherwise meet an item of the same name.
namespace quillon::fs {

// Whether the item's own name is offered before the copy names.
enum class PlainName : std::uint8_t { Try, Skip };

// A free name in `folder` for a copy of the item `name` (bytes, never decoded): the name
// itself when free (unless skipped), else "{stem} copy{extension}", then
// "{stem} copy 2{extension}" up to 10000, the extension being the part from the last "."
// on (none for a folder, a name without a ".", or one whose only "." opens or ends it).
// Fails with already exists "no free name" when all are taken.
std::expected<std::string, SystemError> free_copy_name(const std::filesystem::path& folder, std::string_view name,
                                                       bool is_folder, PlainName plain = PlainName::Try);

}  // namespace quillon::fs
