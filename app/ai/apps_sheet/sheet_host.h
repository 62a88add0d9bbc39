#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "app/ai/fwd.h"
#include "app/settings/copy.h"
#include "uikit/app.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The window as the apps sheet sees it: the dialog slot that holds the sheet, the texts,
// the result line, the assistant's hub and the way back for the sheet's tasks and
// listeners. The main window gives one for each update (app/window/dialogs/sheet_host.h); the
// sheet never sees the window itself.
namespace quillon::app::ai::apps_sheet {

struct AppsSheet;
class SheetHost;

// A weak way back to the window that holds the sheet, kept by the sheet's tasks across
// their awaits and by its elements' listeners.
struct SheetLink {
    uikit::App* app = nullptr;
    // Runs `fn` on the window's host while the window is open, found again by its id; a
    // task's result comes home this way. Answers whether it ran.
    std::function<bool(const std::function<void(SheetHost&)>& fn)> run;
    // Runs `fn` on the window's host while the window lives, the host drawing in
    // `window`: the way of the sheet's listeners and of the rows it builds as they come
    // into view. Answers whether it ran.
    std::function<bool(uikit::Window& window, const std::function<void(SheetHost&)>& fn)> run_in;
};

// The window during one update of it.
class SheetHost {
public:
    virtual ~SheetHost() = default;

    virtual uikit::App& app() = 0;
    // The apps sheet the dialog slot holds, if it holds one.
    virtual AppsSheet* open_sheet() = 0;
    // Puts `sheet` in the dialog slot in place of whatever it held.
    virtual void show_sheet(AppsSheet sheet) = 0;
    // Empties the dialog slot.
    virtual void clear_slot() = 0;
    virtual const settings::CopyCatalog& catalog() = 0;
    // Replaces the result line.
    virtual void set_echo(std::string text) = 0;
    // The window's assistant hub; none while the window is being built.
    virtual uikit::Handle<hub::AiHub>* hub() = 0;
    // Redraws the window and tells it that it changed.
    virtual void redraw() = 0;
    // Gives the keyboard back to the window's own focus.
    virtual void focus_window() = 0;
    virtual SheetLink link() = 0;
};

// A listener for the sheet's elements that runs `fn(SheetHost&, const Event&, EventCx&)`
// on the window's host while the window lives.
template <typename F>
auto sheet_listener(const SheetLink& link, F fn) {
    return [run = link.run_in, fn = std::move(fn)](const auto& event, uikit::EventCx& ecx) mutable {
        run(ecx.window(), [&](SheetHost& host) { fn(host, event, ecx); });
    };
}

}  // namespace quillon::app::ai::apps_sheet
