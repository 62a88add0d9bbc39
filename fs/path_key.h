#pragma once

#include <string>
#include <string_view>

namespace quillon::fs {

// The form under which the engine's path-keyed tables (mount points, the
// unreadable-file set) store a path, so that /a/b, /a/b/, /a//b and /a/./b are one key:
// repeated "/", a trailing "/" and "." components dropped, ".." kept, bytes unchanged.
// Two paths have the same key exactly when quillon::same_path holds for them.
std::string path_key(std::string_view path);

// The key of the folder holding `key` (itself a path_key), or nothing for the root
// and for a single relative component.
bool parent_key(std::string& key);

// The last name of a path, ignoring trailing "/"; empty when the path ends in no
// ordinary name ("", "/", ".", "..").
std::string_view final_component(std::string_view path);

// Everything before the last name, without trailing "/" (but "/" for a name at the
// root); empty for a bare name.
std::string_view parent_part(std::string_view path);

}  // namespace quillon::fs
