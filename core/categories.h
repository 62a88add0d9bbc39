#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/entry.h"

// File categories and hidden names: pure rules over name bytes, shared by every view.
namespace quillon {

// An item's category among seventeen, from its name and kind.
enum class FileCategory : std::uint8_t {
    folder = 0,
    application = 1,
    document = 2,
    image = 3,
    video = 4,
    audio = 5,
    code = 6,
    archive = 7,
    disk_image = 8,
    font = 9,
    web = 10,
    model_3d = 11,
    design = 12,
    data = 13,
    subtitle = 14,
    certificate = 15,
    other = 16,
};

inline constexpr std::size_t kFileCategoryCount = 17;

// The key that labels a category in the catalogue section [categories] ("disk_image").
std::string_view category_key(FileCategory category);

// The last component of a path, or the whole text when it holds no "/".
std::string_view name_component(std::string_view name);

// The part after a name's last dot, unless that dot opens the name (".bashrc") or the
// name is "..".
std::optional<std::string_view> name_extension(std::string_view component);

// The category of an item. A path is accepted as well as a bare name; only its last
// component counts. Directories are categorised by their suffix (bundles such as
// "Photos.app"), everything else by its extension or a few well-known names.
FileCategory category_of(std::string_view name, EntryKind kind);

// Whether a name is hidden by default: dot-files, office lock files ("~$x.docx"),
// backup copies ("draft.txt~") and the junk other systems leave on shared drives.
bool is_hidden_name(std::string_view name);

// Whether the views count an entry as hidden: by its name or by the folder's ".hidden".
inline bool is_hidden_entry(const FileEntry& entry) {
    return entry.hidden || is_hidden_name(entry.name);
}

}  // namespace quillon
