#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ai/fwd.h"
#include "app/ai/sheet_slot.h"
#include "app/files/fwd.h"
#include "app/menus/menu_rows.h"
#include "app/scan/tab_host.h"
#include "app/settings/copy.h"
#include "app/settings/settings_types.h"
#include "app/ui/components/fwd.h"
#include "uikit/entity/entity.h"
#include "uikit/fwd.h"

// The window as the assistant's glue sees it: the assistant's record, the tabs with the
// result line, the texts and settings, the dialog slot for the assistant's sheets, and the
// services of the other areas it calls. The main window gives one for the length of an
// update (app/window/hosts/ai_host.h); the assistant's glue never sees the window itself.
namespace quillon::app::files::undo {
struct UndoHistory;
}  // namespace quillon::app::files::undo

namespace quillon::app::ai {

struct AssistantRecord;
class AiHost;
namespace organize {
enum class OrganizeKind : std::uint8_t;
}  // namespace organize

// A weak way back to the window and its assistant's record, kept by the assistant's tasks
// across their awaits and by the listeners of the elements it builds. The tasks hand their
// results back through `update`, to the record, and ask the window for the rest with the
// record's events (app/ai/ai_events.h); the listeners run on the window's host.
class AiLink {
public:
    using Run = std::function<bool(const std::function<void(AiHost&)>&)>;
    using RecordCx = uikit::Ctx<AssistantRecord>;

    AiLink() = default;
    AiLink(scan::HostLink tabs, std::shared_ptr<const Run> run, uikit::WeakHandle<AssistantRecord> record)
        : tabs_(std::move(tabs)), run_(std::move(run)), record_(std::move(record)) {}

    bool is_valid() const { return tabs_.is_valid() && run_ != nullptr; }
    uikit::App& app() const { return tabs_.app(); }
    // The tab link of the same window, for the scan's tasks.
    const scan::HostLink& tabs() const { return tabs_; }
    // Runs `fn` on the window's host while the window lives, inside an update; a run that
    // asked for a redraw notifies the window. Answers whether it ran.
    bool with(const std::function<void(AiHost&)>& fn) const { return run_ && (*run_)(fn); }
    // Runs `fn` on the assistant's record inside an update of its entity while it lives
    // (it goes with its window); `cx.notify()` redraws the window, `cx.emit(AiEvent{...})`
    // asks the window for what the record does not hold. Answers whether it ran.
    bool update(const std::function<void(AssistantRecord&, RecordCx&)>& fn) const;

private:
    scan::HostLink tabs_;
    std::shared_ptr<const Run> run_;
    uikit::WeakHandle<AssistantRecord> record_;
};

// A listener for the assistant's elements that runs `fn(AiHost&, const Event&, EventCx&)`
// on the window's host while the window lives.
template <typename F>
auto ai_listener(const AiLink& link, F fn) {
    return [link, fn = std::move(fn)](const auto& event, uikit::EventCx& ecx) mutable {
        link.with([&](AiHost& host) { fn(host, event, ecx); });
    };
}

// A layout listener for the assistant's elements that runs `fn(AiHost&, bounds)` on the
// window's host while the window lives, once the element is laid out.
template <typename F>
auto ai_bounds_listener(const AiLink& link, F fn) {
    return [link, fn = std::move(fn)](uikit::Bounds<float> bounds, uikit::App&) mutable {
        link.with([&](AiHost& host) { fn(host, bounds); });
    };
}

class AiHost {
public:
    virtual ~AiHost() = default;

    // ---- What the window holds for the assistant.
    // The assistant's record: the hub, the chat view and the panel, what waits for the
    // assistant to come on.
    virtual AssistantRecord& record() = 0;
    // The tabs, the active one in place, with the home folder, the result line and the
    // redraw flag.
    virtual scan::TabHost& tabs() = 0;
    virtual const settings::CopyCatalog& catalog() = 0;
    virtual const settings::Settings& settings() = 0;
    // The way back for the work that outlives this update.
    virtual AiLink link() = 0;
    // The loop the window runs on.
    virtual uikit::App& app() = 0;
    // Tells the window now that it changed (a redraw asked through `redraw()` waits for the
    // end of the update).
    virtual void notify() = 0;

    // ---- The dialog slot, for the assistant's sheets.
    // The sheet the slot holds, if it holds one of the assistant's.
    virtual AiSheet* open_sheet_slot() = 0;
    // Puts `sheet` in the slot in place of whatever it held.
    virtual void show_sheet(AiSheet sheet) = 0;
    // The serial of what the slot holds now (every store and clear takes a new one).
    virtual std::uint64_t dialog_serial() = 0;
    // Whether the slot is empty.
    virtual bool slot_empty() = 0;
    // Empties the slot.
    virtual void clear_slot() = 0;
    // Gives the keyboard back to the window's own focus in `window`.
    virtual void focus_window(uikit::Window& window) = 0;

    // ---- Shorthands.
    scan::TabState& tab() { return tabs().tab; }
    // Replaces the result line.
    void echo(std::string text) { tabs().status_message = std::move(text); }
    // Asks for a redraw of the window at the end of the update.
    void redraw() { tabs().redraw(); }
    // The open sheet of this kind, if the slot holds one.
    template <typename T>
    T* open_sheet() {
        AiSheet* held = open_sheet_slot();
        return held ? ai_sheet_of<T>(*held) : nullptr;
    }

    // ---- The window and the other areas, as the assistant's glue calls them, by group.
    // ---- root: the assistant's menus, its panel, the settings tool.
    // Whether the active tab shows a virtual view (recents, tags, a workspace, …) in place
    // of its folder.
    virtual bool shows_virtual_view() = 0;
    // Whether the search's results replace the file list.
    virtual bool search_shown() = 0;
    // The selected paths of the focused pane, in list order.
    virtual std::vector<std::filesystem::path> selected_paths() = 0;
    // Whether the window draws in the dark look.
    virtual bool dark_look() = 0;
    // The window hears the events of the panel's chat `view` from now on (the record keeps
    // the hold), in the platform window `window`.
    virtual void hear_chat_view(const uikit::Handle<ChatView>& view, uikit::Window& window) = 0;
    // Shows `rows` as the popup menu, beside the open menu's row or at the pointer.
    virtual void show_menu_rows(std::vector<menus::OverlayMenuItem> rows) = 0;
    // Opens the apps sheet for the kind of `file`.
    virtual void open_apps_sheet(const std::filesystem::path& file, uikit::Window& window) = 0;
    // Whether the window's live value of `choice`'s setting is `choice`'s value.
    virtual bool holds_setting(const settings::SettingChoice& choice) = 0;
    // Changes a setting as the settings page does.
    virtual void apply_setting(const settings::SettingChoice& choice) = 0;
    // The undo history of the window's file operations, which also takes settings steps and
    // applied organize plans.
    virtual files::undo::UndoHistory& undo_history() = 0;
    // Takes back the newest undo step, as the Undo command does.
    virtual void undo_last() = 0;
    // ---- provider form.
    // Calls `changed` in an update of the window each time the input's text changes, for
    // as long as the subscription is kept.
    virtual uikit::Subscription on_input_changed(const uikit::Handle<ui::components::TextInput>& input,
                                                 std::function<void(AiHost&)> changed) = 0;
    // The dialog the slot holds next takes the keyboard when it is first drawn.
    virtual void focus_next_dialog() = 0;
    // ---- organize and intent.
    // Puts `query` in the search field, without the field reacting to it, and searches for it.
    virtual void search_for(const std::string& query) = 0;
    // ---- rename and cleanup.
    // Opens the batch-rename dialog on `paths` and answers its record in the slot, if the
    // slot holds it.
    virtual files::BatchRenameState* open_batch_rename(std::vector<std::filesystem::path> paths,
                                                       uikit::Window& window) = 0;
    // Moves `items` (relative to the tab's folder, or absolute) to the Trash by the
    // ordinary trash job.
    virtual void trash_items(std::vector<std::filesystem::path> items) = 0;
};

}  // namespace quillon::app::ai
