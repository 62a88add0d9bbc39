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
#include "app/scan/tab_host.h"
#include "app/settings/copy.h"
#include "app/settings/settings_types.h"
#include "uikit/fwd.h"

// The window as the assistant's glue sees it: the assistant's record, the tabs with the
// result line, the texts and settings, the dialog slot for the assistant's sheets, and the
// services of the other areas it calls. The main window gives one for the length of an
// update (app/window/hosts/ai_host.h); the assistant's glue never sees the window itself.
namespace quillon::app::ai {

struct AssistantRecord;
class AiHost;

// A weak way back to the window, kept by the assistant's tasks across their awaits and by
// the listeners of the elements it builds.
class AiLink {
public:
    using Run = std::function<bool(const std::function<void(AiHost&)>&)>;

    AiLink() = default;
    AiLink(scan::HostLink tabs, std::shared_ptr<const Run> run) : tabs_(std::move(tabs)), run_(std::move(run)) {}

    bool is_valid() const { return tabs_.is_valid() && run_ != nullptr; }
    uikit::App& app() const { return tabs_.app(); }
    // The tab link of the same window, for the scan's tasks.
    const scan::HostLink& tabs() const { return tabs_; }
    // Runs `fn` on the window's host while the window lives, inside an update; a run that
    // asked for a redraw notifies the window. Answers whether it ran.
    bool with(const std::function<void(AiHost&)>& fn) const { return run_ && (*run_)(fn); }

private:
    scan::HostLink tabs_;
    std::shared_ptr<const Run> run_;
};

// A listener for the assistant's elements that runs `fn(AiHost&, const Event&, EventCx&)`
// on the window's host while the window lives.
template <typename F>
auto ai_listener(const AiLink& link, F fn) {
    return [link, fn = std::move(fn)](const auto& event, uikit::EventCx& ecx) mutable {
        link.with([&](AiHost& host) { fn(host, event, ecx); });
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
    // ---- provider form.
    // ---- organize and intent.
    // ---- rename and cleanup.
    // Opens the batch-rename dialog on `paths` and answers its record in the slot, if the
    // slot holds it.
    virtual files::BatchRenameState* open_batch_rename(std::vector<std::filesystem::path> paths,
                                                       uikit::Window& window) = 0;
    // Moves `items` (relative to the tab's folder, or absolute) to the Trash by the
    // ordinary trash job.
    virtual void trash_items(std::vector<std::filesystem::path> items) = 0;
    // Gives the keyboard focus back to the window's own element.
    virtual void focus_window(uikit::Window& window) = 0;
};

}  // namespace quillon::app::ai
