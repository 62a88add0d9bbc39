/*
 * Reads the `workspaces` value of state.toml into a list, turns a list back into that value, edits
 * lists in memory and keeps the one list the process shares. Loading goes entry by entry and drops
 * what it cannot use, so one bad entry does not cost the others. The edit functions change only
 * the value they are given; a changed list reaches the shared state and the disk when it is handed
 * to WorkspaceStore::replace. Items are compared with same_path throughout, so loading, adding and
 * removing agree on what a repeat is.
 */
#include "app/places/workspaces.h"

#include <algorithm>
#include <utility>

#include "app/settings/state_file.h"
#include "core/log.h"
#include "core/path.h"
#include "core/unicode.h"

namespace quillon::app::places {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kKey = "workspaces";
// Failed saves are reported under the target of the workspace views, which make the edits.
constexpr std::string_view kLog = "quillon::workspace_view";

// Null stands for a missing key, and the readers below accept null as "no value". The pointer
// looks into the table and lives no longer than it does.
const fs::TomlValue* member(const fs::TomlTable& table, std::string_view key) {
    const auto found = table.find(key);
    return found == table.end() ? nullptr : &found->second;
}

// A whole number of at least 0.
std::optional<std::uint64_t> count_value(const fs::TomlValue* value) {
    const std::int64_t* number = value ? value->get_if<std::int64_t>() : nullptr;
    if (!number || *number < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*number);
}

std::vector<stdfs::path> read_items(const fs::TomlValue* value) {
    std::vector<stdfs::path> items;
    const fs::TomlArray* array = value ? value->get_if<fs::TomlArray>() : nullptr;
    if (!array) return items;
    for (const fs::TomlValue& element : *array) {
        // The cap counts kept items, not elements read, so skipped entries use up no room.
        if (items.size() == kMaxWorkspaceItems) break;
        const std::string* text = element.get_if<std::string>();
        if (!text) continue;
        auto path = settings::path_from_state_text(*text);
        if (!path || !path->native().starts_with('/')) continue;
        const bool repeated =
            std::ranges::any_of(items, [&](const stdfs::path& item) { return same_path(item, *path); });
        if (!repeated) items.push_back(std::move(*path));
    }
    return items;
}

std::optional<Workspace> read_workspace(const fs::TomlValue& element) {
    const fs::TomlTable* table = element.get_if<fs::TomlTable>();
    if (!table) return std::nullopt;
    const auto id = count_value(member(*table, "id"));
    const fs::TomlValue* name_value = member(*table, "name");
    const std::string* name = name_value ? name_value->get_if<std::string>() : nullptr;
    // Only id and name are required; unusable items, colour, icon or opening time leave the
    // workspace in place with that part empty.
    if (!id || !name) return std::nullopt;
    const std::string_view trimmed = unicode::trim_white_space(*name);
    if (trimmed.empty()) return std::nullopt;

    Workspace workspace;
    workspace.id = *id;
    workspace.name = std::string(trimmed);
    workspace.items = read_items(member(*table, "items"));
    if (const fs::TomlValue* color = member(*table, "color")) {
        if (const std::string* word = color->get_if<std::string>())
            workspace.color = tag_color_from_name(*word).value_or(TagColor::none);
    }
    if (const fs::TomlValue* icon = member(*table, "icon")) {
        if (const std::string* word = icon->get_if<std::string>())
            workspace.icon = fs::workspace_icon_from_asset_name(*word);
    }
    workspace.opened = count_value(member(*table, "opened"));
    return workspace;
}

}  // namespace

const Workspace* WorkspaceList::find(std::uint64_t id) const {
    const auto found = std::ranges::find(list, id, &Workspace::id);
    return found == list.end() ? nullptr : &*found;
}

// The pointer looks into the vector, so adding, erasing or reordering workspaces can invalidate
// it.
Workspace* WorkspaceList::find(std::uint64_t id) {
    const auto found = std::ranges::find(list, id, &Workspace::id);
    return found == list.end() ? nullptr : &*found;
}

WorkspaceList load_workspaces(const fs::TomlValue* value) {
    WorkspaceList out;
    const fs::TomlTable* table = value ? value->get_if<fs::TomlTable>() : nullptr;
    if (!table) return out;
    std::optional<std::uint64_t> above_ids;
    if (const fs::TomlValue* list = member(*table, "list")) {
        if (const fs::TomlArray* entries = list->get_if<fs::TomlArray>()) {
            for (const fs::TomlValue& element : *entries) {
                auto workspace = read_workspace(element);
                // Checking against the entries already kept makes the first of a repeated id win.
                if (!workspace || out.find(workspace->id)) continue;
                // An id at the very top leaves no number above it; the list keeps it, and
                // new workspaces start from the stored or highest number that still fits.
                if (workspace->id < UINT64_MAX) above_ids = std::max(above_ids.value_or(0), workspace->id + 1);
                out.list.push_back(std::move(*workspace));
            }
        }
    }
    // The larger number wins: ids 3 and 7 with a stored next_id of 5 give 8, while a stored 12
    // stays 12 and so keeps the ids of deleted workspaces from coming back.
    out.next_id = std::max(count_value(member(*table, "next_id")).value_or(0), above_ids.value_or(0));
    return out;
}

fs::TomlValue workspaces_value(const WorkspaceList& workspaces) {
    fs::TomlArray list;
    for (const Workspace& workspace : workspaces.list) {
        fs::TomlArray items;
        for (const stdfs::path& item : workspace.items) items.emplace_back(settings::path_to_state_text(item));
        fs::TomlTable entry{
            {"id", static_cast<std::int64_t>(workspace.id)},
            {"name", workspace.name},
            {"items", std::move(items)},
        };
        // A key left out here reads back as the unset value, so leaving it out loses nothing.
        if (workspace.color != TagColor::none) entry.emplace("color", std::string(tag_color_name(workspace.color)));
        if (workspace.icon) entry.emplace("icon", std::string(fs::icon_asset_name(*workspace.icon)));
        if (workspace.opened) entry.emplace("opened", static_cast<std::int64_t>(*workspace.opened));
        list.emplace_back(std::move(entry));
    }
    // next_id is written even for an empty list; otherwise numbering would restart after the last
    // workspace is deleted.
    return fs::TomlTable{
        {"list", std::move(list)},
        {"next_id", static_cast<std::int64_t>(workspaces.next_id)},
    };
}

std::optional<std::uint64_t> push_workspace(WorkspaceList& workspaces, std::string_view name) {
    const std::string_view trimmed = unicode::trim_white_space(name);
    if (trimmed.empty()) return std::nullopt;
    Workspace workspace;
    // The counter moves on only once the workspace is in the list, so a rejected name uses up no
    // id.
    workspace.id = workspaces.next_id;
    workspace.name = std::string(trimmed);
    workspaces.list.push_back(std::move(workspace));
    ++workspaces.next_id;
    return workspaces.list.back().id;
}

NameChange set_workspace_name(std::vector<Workspace>& workspaces, std::uint64_t id, std::string_view name) {
    const std::string_view trimmed = unicode::trim_white_space(name);
    // The name is tested before the id, so an empty name for an unknown workspace answers
    // empty_name.
    if (trimmed.empty()) return NameChange::empty_name;
    const auto found = std::ranges::find(workspaces, id, &Workspace::id);
    if (found == workspaces.end()) return NameChange::no_such_workspace;
    found->name = std::string(trimmed);
    return NameChange::done;
}

bool holds_item(const Workspace& workspace, const stdfs::path& path) {
    return std::ranges::any_of(workspace.items, [&](const stdfs::path& item) { return same_path(item, path); });
}

AddCounts add_workspace_items(Workspace& workspace, const std::vector<stdfs::path>& paths) {
    AddCounts counts;
    for (const stdfs::path& path : paths) {
        // Each path lands in exactly one counter, so the four add up to the number of paths. With
        // 499 items, adding new paths a, a, b gives added 1, already_there 1, full 1.
        if (!path.native().starts_with('/')) {
            ++counts.refused;
        } else if (holds_item(workspace, path)) {
            ++counts.already_there;
        } else if (workspace.items.size() >= kMaxWorkspaceItems) {
            ++counts.full;
        } else {
            workspace.items.push_back(path);
            ++counts.added;
        }
    }
    return counts;
}

// The answer counts items taken out, not paths given: a path listed twice or not held adds
// nothing.
std::size_t remove_workspace_items(Workspace& workspace, const std::vector<stdfs::path>& paths) {
    return std::erase_if(workspace.items, [&](const stdfs::path& item) {
        return std::ranges::any_of(paths, [&](const stdfs::path& path) { return same_path(item, path); });
    });
}

bool move_workspace_in(WorkspaceList& workspaces, std::size_t from, std::size_t to) {
    const std::size_t count = workspaces.list.size();
    if (from == to || from >= count || to >= count) return false;
    Workspace moving = std::move(workspaces.list[from]);
    workspaces.list.erase(workspaces.list.begin() + static_cast<std::ptrdiff_t>(from));
    // `to` needs no adjusting after the erase: moving 0 to 2 in A B C D leaves B C D, then inserts
    // at 2 for B C A D. The largest `to` is then the end position, which insert accepts.
    workspaces.list.insert(workspaces.list.begin() + static_cast<std::ptrdiff_t>(to), std::move(moving));
    return true;
}

void WorkspaceStore::adopt(const std::optional<stdfs::path>& state_path, WorkspaceList loaded) {
    // Two absent paths count as the same file; comparing presence first keeps the dereferences
    // from touching an empty optional.
    const bool same_file =
        state_path_.has_value() == state_path.has_value() && (!state_path || same_path(*state_path_, *state_path));
    // Without filled_, a first call with no state path would match the initial empty state_path_
    // and its list would be dropped.
    if (filled_ && same_file) return;
    filled_ = true;
    state_path_ = state_path;
    list_ = std::move(loaded);
}

void WorkspaceStore::replace(WorkspaceList list) {
    // The list is set first because save() writes list_.
    list_ = std::move(list);
    save();
}

void WorkspaceStore::save() const {
    if (!state_path_) return;
    const auto written = settings::write_state_key(*state_path_, kKey, workspaces_value(list_));
    if (!written) QLOG_WARN(kLog, "workspaces save {}: {}", shown(*state_path_), written.error().text);
}

WorkspaceStore& workspace_store() {
    // Built on the first call and shared by every caller; it stays empty, with no state path,
    // until adopt or replace fills it.
    static WorkspaceStore store;
    return store;
}

}  // namespace quillon::app::places
