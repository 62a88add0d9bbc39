/*
 * Puts the window's overlays on the frame as prioritised layers and refreshes state that they and
 * the file rows read. add_lower_layers runs overlay_upkeep before it builds anything;
 * add_upper_layers does no upkeep, so the lower call has to come first for a dialog's inputs to
 * have their focus looks when the dialog is built. A renderer with nothing to show returns an
 * empty element, which add_layer drops, while menus and dialogs add their own layers to the root.
 */
#include "app/ui/overlays/overlays.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/knowledge_actions.h"
#include "app/browse/browse_record.h"
#include "app/browse/info_card.h"
#include "app/places/workspace_manager.h"
#include "app/search/search.h"
#include "app/ui/ai_panel/ai_panel.h"
#include "app/ui/components/text_input.h"
#include "app/ui/dialogs/dialog_layer.h"
#include "app/ui/info_card/info_card_view.h"
#include "app/ui/jobs/jobs_list.h"
#include "app/ui/menus/menu_layer.h"
#include "app/ui/overlays/copy_list_tray.h"
#include "app/ui/overlays/shortcut_map_overlay.h"
#include "app/ui/palette/palette_view.h"
#include "app/ui/quick_view/quick_view_frame.h"
#include "app/ui/tag_picker/tag_picker_view.h"
#include "app/ui/workspace_manager/manager.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/dialogs/dialog_focus.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/modal.h"
#include "app/window/platform_record.h"
#include "app/window/state.h"
#include "uikit/app.h"
#include "uikit/element/layer.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::overlays {

using app::window::ModalKind;
using app::window::QuillonWindow;

namespace {

// Only an element becomes a layer.
void add_layer(uikit::Box& root, uikit::Element content, int priority) {
    if (content) root.child(uikit::Layer(std::move(content), priority));
}

// The folders the panes show, each once: a pane's active tab in a virtual view shows
// none.
std::vector<std::filesystem::path> shown_folders(const QuillonWindow& w) {
    std::vector<std::filesystem::path> folders;
    for (const browse::Pane& pane : w.panes) {
        // A pane without tabs, or with an active index past its last tab, has no folder to offer;
        // the check also guards the indexing below.
        if (pane.active >= pane.tabs.size()) continue;
        const std::uint64_t id = pane.tabs[pane.active];
        if (w.browse->virtual_views.contains(id)) continue;
        // A tab's state is either in w.tab or among w.other_tabs, so both places are tried by id.
        // An id found in neither is skipped.
        const scan::TabState* tab = &w.tab;
        if (tab->id != id) {
            const auto other = std::ranges::find(w.other_tabs, id, &scan::TabState::id);
            if (other == w.other_tabs.end()) continue;
            tab = &*other;
        }
        // A linear search keeps the folders in pane order: panes on A, B and A give A, B. Each
        // folder is thus asked of the hub once a frame.
        if (std::ranges::find(folders, tab->folder) == folders.end()) folders.push_back(tab->folder);
    }
    return folders;
}

// What the assistant knows of the shown folders, asked of its hub every frame: one set of
// marks for each folder a pane shows, so that each pane's rows read their own folder's,
// and the sibling application's folders. A folder the hub has not answered for yet has
// no set until it has. While the assistant is off the marks go and the sibling's folders
// stay as they are.
void knowledge_upkeep(QuillonWindow& w, OverlayCx& cx) {
    if (app::ai::assistant_state(*w.assistant) != app::ai::kAssistantOn || !w.assistant->hub) {
        w.browse->row_data.knowledge_marks.clear();
        return;
    }
    const std::vector<std::filesystem::path> folders = shown_folders(w);
    // Built from nothing each time and then put in place of the old map, so a folder that is no
    // longer shown loses its marks without a separate clean-up.
    std::map<std::filesystem::path, std::shared_ptr<const std::set<std::string>>> marks;
    std::vector<std::filesystem::path> shared_folders;
    cx.update(*w.assistant->hub, [&](ai::hub::AiHub& hub, ai::hub::HubCx& hcx) {
        for (const std::filesystem::path& folder : folders) {
            ai::hub::FolderKnowledgeMarks known = ai::hub::folder_knowledge_marks(hub, hcx, folder);
            if (known.entries) marks.emplace(folder, std::move(known.entries));
            // The list comes with each folder's answer and the last answer is the one kept.
            shared_folders = std::move(known.shared_folders);
        }
    });
    w.browse->row_data.knowledge_marks = std::move(marks);
    // With no folder shown the loop above never filled the list, so assigning it would wipe the
    // known folders; the old ones are kept instead.
    if (!folders.empty()) w.browse->row_data.sibling_indexed_folders = std::move(shared_folders);
}

// A dialog with two or more inputs shows the focus look on the focused one alone; with
// one the input keeps its own look.
void dialog_focus_looks(QuillonWindow& w, uikit::Window& window, OverlayCx& cx) {
    if (!w.modal->holds_dialog()) return;
    const std::vector<uikit::Handle<components::TextInput>> inputs = app::window::dialogs::dialog_inputs(*w.modal);
    if (inputs.size() < 2) return;
    uikit::App& app = cx.app();
    for (const uikit::Handle<components::TextInput>& input : inputs) {
        const components::TextInput& field = app.read(input);
        const bool focused = field.focus_handle.is_focused(window);
        // Only an input whose flag differs is updated, so a dialog whose focus has not moved
        // causes no updates. When focus goes from one input to the next, exactly those two change.
        if (field.has_focus != focused)
            app.update(input, [&](components::TextInput& s, components::TextInput::Cx& icx) {
                s.set_has_focus(focused, icx);
            });
    }
}

// The shortcut map's build time is a sample of the measured run.
uikit::Element timed_shortcut_map(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                                  OverlayCx& cx) {
    // The clock starts before it is known whether the map is open; the sample, in milliseconds, is
    // kept only when a map was really built, so frames without one don't pull the figures down.
    const auto start = std::chrono::steady_clock::now();
    uikit::Element map =
        render_shortcut_map(*w.modal, w.bindings, w.catalog, w.theme, w.chrome->caret.visible, palette, window, cx);
    if (map && w.platform->perf && w.platform->perf->measuring)
        w.platform->perf->map_render.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    return map;
}

// Gathers everything the decision needs from the window into plain values, so that
// info_card_may_show depends on nothing but its arguments and can be called with made-up ones.
InfoCardConditions info_card_conditions(const QuillonWindow& w, const uikit::Window& window) {
    InfoCardConditions c;
    c.wanted_since = browse::info_card_wanted_since(w.browse->info_card);
    c.dragging = window.active_drag().has_value();
    c.text_input_focus = app::window::commands::focus_target(w).has_value();
    c.searching = app::window::hosts::search_active(w);
    c.dialog_open = w.modal->holds_dialog();
    return c;
}

}  // namespace

bool info_card_may_show(const InfoCardConditions& c, std::chrono::steady_clock::time_point now) {
    // The optional is tested before it is read. With a delay of 150 ms, 149 ms after the request
    // is still too early and 150 ms is enough; a request later than now gives a negative
    // difference, which is also below the delay.
    if (!c.wanted_since || now - *c.wanted_since < browse::kInfoCardDelay) return false;
    return !c.dragging && !c.text_input_focus && !c.searching && !c.dialog_open;
}

int tour_layer_priority(const QuillonWindow& w) {
    return w.modal->kind() == ModalKind::ShortcutMap ? uikit::layer_priority::tour_top : uikit::layer_priority::tour;
}

// All three steps come before the renderers because these read what the steps write: the workspace
// manager, for one, is synced here and drawn later in the same frame.
void overlay_upkeep(QuillonWindow& w, uikit::Window& window, OverlayCx& cx) {
    knowledge_upkeep(w, cx);
    dialog_focus_looks(w, window, cx);
    places::sync_workspace_manager(app::window::hosts::places_host(w, cx).ref());
}

void add_lower_layers(uikit::Box& root, QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                      OverlayCx& cx) {
    // Has to stay ahead of the layers below, which would otherwise be built from the state of the
    // frame before.
    overlay_upkeep(w, window, cx);
    menus::add_menu_layers(root, w, window, cx);
    add_layer(root, ai_panel::render_ai_panel(w, palette, window, cx), uikit::layer_priority::ai_overlay);
    // From here on the layers share one priority, so the order of these calls decides which covers
    // which: the quick view, added last, paints over the palette. Moving a line changes the
    // stacking.
    add_layer(root,
              palette::render_palette(w, *w.modal, w.catalog, w.theme, w.chrome->caret.visible, palette, window, cx),
              uikit::layer_priority::menu);
    add_layer(root, tag_picker::render_tag_picker(w, palette, window, cx), uikit::layer_priority::menu);
    add_layer(root, workspace_manager::render_workspace_manager(w, palette, window, cx), uikit::layer_priority::menu);
    add_layer(root, timed_shortcut_map(w, palette, window, cx), uikit::layer_priority::menu);
    add_layer(root, jobs::render_jobs_list(w, palette, window, cx), uikit::layer_priority::menu);
    add_layer(root, quick_view::render_quick_view_layer(w, palette, window, cx), uikit::layer_priority::menu);
}

void add_upper_layers(uikit::Box& root, QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                      OverlayCx& cx) {
    // Shares its priority with the palette and the quick view and lies above them only because it
    // is added after them.
    add_layer(root, render_copy_list(w, palette, window, cx), uikit::layer_priority::menu);
    // The conditions are checked before the card is rendered, so no card is built while one of
    // them forbids it. The time is the app's own clock, not a fresh reading of the system's.
    if (info_card_may_show(info_card_conditions(w, window), cx.app().now()))
        add_layer(root, info_card::render_info_card(w, palette, window, cx), uikit::layer_priority::info_card);
    dialogs::add_dialog_layer(root, w, window, cx);
}

}  // namespace quillon::app::ui::overlays
