#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/places/fwd.h"
#include "core/grouping.h"
#include "uikit/base/geometry.h"
#include "uikit/element/list.h"
#include "uikit/entity/entity.h"

namespace quillon::app::ui::components {
class TextInput;
}  // namespace quillon::app::ui::components

// The dialogs of the places, as the window's dialog slot holds them (app/window/modal.h):
// the places fill them, the views draw them. Paths are bytes as the system gave them.
namespace quillon::app::places {

class PlacesHost;

// The tag picker: the items it acts on (fixed while it is open), its filter field with the
// window's subscription to it, the highlighted row, the colour picked for the tags it
// applies (none until one is picked) and its list's scroll.
struct TagPicker {
    std::vector<std::filesystem::path> items;
    uikit::Handle<ui::components::TextInput> filter;
    uikit::Subscription subscription;
    std::size_t highlight = 0;
    std::optional<TagColor> chosen_color;
    uikit::ScrollHandle scroll;
    std::optional<std::size_t> pointer_row;  // the row the pointer last entered
};
// A tag's new name: the field starts holding the current one.
struct RenameTag {
    std::string tag;
    uikit::Handle<ui::components::TextInput> name_input;
};
// A workspace to make: the items it starts with, its name field, the error shown after
// an empty name, and the pointer position it was asked for at, by which it is placed.
struct NewWorkspace {
    std::vector<std::filesystem::path> items;
    uikit::Handle<ui::components::TextInput> name;
    std::optional<std::string> error;
    std::optional<uikit::Point<float>> anchor;
};
struct TrashWorkspaceItems {
    std::vector<std::filesystem::path> items;  // the real items behind the entries
};
struct DeleteWorkspace {
    std::string name;
    std::uint64_t id = 0;
    std::size_t item_count = 0;
};
// The workspace manager overlay's state; defined with its operations
// (app/places/workspace_manager.h), which also destroy it.
struct WorkspaceManagerStateDeleter {
    void operator()(WorkspaceManagerState* state) const;
};
struct WorkspaceManager {
    std::unique_ptr<WorkspaceManagerState, WorkspaceManagerStateDeleter> state;
};

// The chosen paths, those only in the cloud, and the action waiting for the final list
// (empty once taken).
using CloudCommand = std::function<void(PlacesHost&, std::vector<std::filesystem::path>)>;
struct CloudGuardOutcome {
    std::vector<std::filesystem::path> paths;
    std::vector<std::filesystem::path> cloud_items;
    CloudCommand command;
};
struct CloudOnly {
    std::unique_ptr<CloudGuardOutcome> outcome = std::make_unique<CloudGuardOutcome>();
};

}  // namespace quillon::app::places
