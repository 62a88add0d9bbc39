#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/entry.h"
#include "core/sys/unique_fd.h"
#include "fs/dir_fd.h"
#include "tools/info.h"

// What the quick view shows of an item without opening it: the info fields worth showing
// and a folder's visible children. Plain readers, run off the window's thread.
namespace quillon::tools {

// One info field with a value: its key in the catalogue's [edit_info] ("date_taken", ...),
// which names its label, and the value trimmed of white space.
struct InfoFact {
    std::string_view key;
    std::string value;
    bool operator==(const InfoFact&) const = default;
};

// The fields of `fields` that `values` holds with more than white space, in the order of
// `fields` (not of the map), each value trimmed at both ends.
std::vector<InfoFact> metadata_facts(std::span<const InfoField> fields, const std::map<InfoField, std::string>& values);

// One visible child of a folder: its name's bytes and its kind (never other).
struct FolderChild {
    std::string name;
    EntryKind kind = EntryKind::file;
    bool operator==(const FolderChild&) const = default;
};

// The kind of an entry of the folder `dir_fd`: the listing's type when it gives one (a
// folder, a link, anything else a file), else the entry's own metadata without following
// a link; a file when that cannot be read either.
EntryKind child_kind(int dir_fd, const fs::DirEntry& entry);

// The children of an open folder in the listing's order, leaving out names that begin
// with "." and entries that cannot be read; the folder is closed when the listing ends
// or fails.
std::vector<FolderChild> folder_children(UniqueFd dir);

}  // namespace quillon::tools
