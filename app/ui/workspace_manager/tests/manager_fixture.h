/*
 * Gives the manager's tests one way to set up, drive and read the overlay. Workspaces and field
 * text are put in directly through the app's own state, while keys arrive as window events. The
 * readers look either at the manager's live state or at the elements of the drawn frame.
 * Workspaces are usually made first and the overlay opened next; field helpers need it open, since
 * they go through its state.
 */
#pragma once

// The workspace manager overlay in a main window on the test platform: workspaces made in
// state.toml, the overlay opened and run to the end of its entrance, keys sent, the name
// field typed into, and the manager's state, fills and borders read back.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/files/files_record.h"
#include "app/places/workspace_manager.h"
#include "app/places/workspaces.h"
#include "app/ui/components/text_input.h"
#include "app/window/hosts/places_host.h"
#include "app/window/state.h"
#include "workspace_window.h"

namespace quillon::app::testing {

class ManagerWindow : public WorkspaceWindow {
protected:
    std::uint64_t make(const std::string& name, std::vector<std::filesystem::path> items = {},
                       TagColor color = TagColor::none, std::optional<std::uint64_t> opened = std::nullopt) {
        std::uint64_t id = 0;
        act([&](window::QuillonWindow& win, uikit::Window&, WindowCx& cx) {
            places::WorkspaceList next = places::workspace_list();
            // The result is dereferenced at once, so callers must pass a name the list accepts.
            // The id is kept outside the lambda because next is moved into the store.
            id = *places::push_workspace(next, name);
            places::Workspace& made = *next.find(id);
            made.items = std::move(items);
            made.color = color;
            made.opened = opened;
            places::store_workspaces(app::window::hosts::places_host(win, cx).ref(), std::move(next), "made");
        });
        return id;
    }
    // Without an id the choice of page is left to the manager.
    void open_manager(std::optional<std::uint64_t> id = std::nullopt) {
        act([&](window::QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
            places::open_workspace_manager(app::window::hosts::places_host(win, cx).ref(), id, ui);
        });
        // The entrance runs on the fake clock to its end.
        t.advance(std::chrono::milliseconds(200));
        frame();
    }
    void key(std::string name, uikit::Modifiers held = {}) {
        send(uikit::KeyDownEvent{std::move(name), held, std::nullopt, false});
    }
    // Replaces the whole text at once and commits nothing; a test must still send Enter, close or
    // click to save it.
    void type_name(std::string text) {
        act([&](window::QuillonWindow& win, uikit::Window&, WindowCx& cx) {
            cx.app().update(places::manager_state(app::window::hosts::places_host(win).ref())->name_field,
                            [&](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
                                input.set_text(text, icx);
                            });
        });
    }
    // Looked up afresh on each call and null while the manager is closed, so the pointer should
    // not be kept across a close.
    places::WorkspaceManagerState* m() { return places::manager_state(app::window::hosts::places_host(w()).ref()); }
    std::string field() { return t.app().read(m()->name_field).text; }
    bool field_focused() { return t.app().read(m()->name_field).focus_handle.is_focused(host()); }
    std::optional<uikit::Hsla> border_of(const uikit::ElementId& id) {
        const uikit::FoundElement* found = find(id);
        // An element that is absent or painted no quad has no border to report; otherwise the
        // first quad answers for it.
        if (!found || found->quads.empty()) return std::nullopt;
        return found->quads.front().border_color;
    }
    bool selected(const uikit::ElementId& id) {
        const uikit::FoundElement* found = find(id);
        return found && found->selected;
    }
    uikit::ElementId row(std::size_t i) { return uikit::ElementId("manager-row", i); }
    // Tests compare two readings, since making a workspace may add to the history too.
    std::size_t undo_steps() { return w().files->undo_history.undo_history.size(); }
    uikit::Hsla hsla(uikit::Rgba c) { return uikit::to_hsla(c); }
};

}  // namespace quillon::app::testing
