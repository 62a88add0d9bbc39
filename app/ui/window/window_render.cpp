#include "app/ui/window/window_render.h"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/ai/assistant_record.h"
#include "app/browse/breadcrumb.h"
#include "app/browse/browse_record.h"
#include "app/browse/browser.h"
#include "app/desktop/desktop_record.h"
#include "app/files/drag_moves.h"
#include "app/files/files_record.h"
#include "app/files/rename.h"
#include "app/places/places_record.h"
#include "app/scan/drags.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/theme.h"
#include "app/settings/tour/tour_record.h"
#include "app/startup/perf/perf.h"
#include "app/ui/components/text_input.h"
#include "app/ui/dialogs/dialog_layer.h"
#include "app/ui/footer/footer.h"
#include "app/ui/overlays/overlays.h"
#include "app/ui/overlays/tour_card.h"
#include "app/ui/panes/panes.h"
#include "app/ui/settings_view/settings_page.h"
#include "app/ui/sidebar/sidebar.h"
#include "app/ui/terminal/terminal_panel_view.h"
#include "app/ui/title_bar/title_bar.h"
#include "app/ui/window/frame_hand_offs.h"
#include "app/ui/window/smooth_scroll.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/dialogs/dialog_focus.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/keys/key_routing.h"
#include "app/window/modal.h"
#include "app/window/panes/terminal_panel.h"
#include "app/window/platform_record.h"
#include "app/window/state.h"
#include "app/window/window_listeners.h"
#include "uikit/element/layer.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::window {

using app::window::QuillonWindow;

namespace {

constexpr std::string_view kProductName = "Quillon";

// ---- Housekeeping steps.

std::string current_folder_label(const QuillonWindow& w) {
    const std::vector<browse::BreadcrumbSegment> segments =
        browse::window_crumb_segments(*w.browse, w, w.settings, *w.places, w.catalog);
    return segments.empty() ? std::string() : segments.back().label;
}

void update_title(QuillonWindow& w, uikit::Window& window) {
    std::string title = window_title(current_folder_label(w));
    if (title == w.platform->title) return;
    window.set_title(title);
    w.platform->title = std::move(title);
}

// The shown tab of every pane but the focused one, whose tab is the current one.
bool step_other_panes(QuillonWindow& w, uikit::TimePoint now, float scale) {
    bool animating = false;
    for (std::size_t i = 0; i < w.panes.size(); ++i) {
        const browse::Pane& pane = w.panes[i];
        if (i == w.focused_pane || pane.active >= pane.tabs.size()) continue;
        const std::uint64_t id = pane.tabs[pane.active];
        if (id == w.tab.id) continue;
        for (scan::TabState& other : w.other_tabs)
            if (other.id == id) animating |= step_tab_scrolling(other, now, scale);
    }
    return animating;
}

void smooth_scrolling(QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    const uikit::TimePoint now = cx.app().now();
    const float scale = window.scale_factor();
    bool animating = step_tab_scrolling(w.tab, now, scale);
    animating |= step_other_panes(w, now, scale);
    if (animating) window.request_frame();
}

void pending_rename(QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    if (!w.tab.rename_when_listed || app::window::hosts::shows_virtual_view(w, w.tab.id)) return;
    const FileEntry* entry = w.tab.model.find_entry(*w.tab.rename_when_listed);
    if (!entry) return;  // not listed yet: a later frame tries again
    const bool is_folder = entry->kind == EntryKind::directory;
    std::string name = std::exchange(w.tab.rename_when_listed, std::nullopt).value();
    const std::filesystem::path item = w.tab.folder / name;
    w.tab.model.select_only(std::move(name));
    files::start_rename(app::window::hosts::files_host(w).ref(), {item, is_folder}, window);
    cx.notify();
}

// One tick of the caret: it flips while a text input should hold the keyboard; otherwise
// it stays shown and the blinking ends. Answers whether the blinking goes on.
bool caret_tick(QuillonWindow& w) {
    if (app::window::commands::focus_target(w)) {
        w.chrome->caret.visible = !w.chrome->caret.visible;
        return true;
    }
    w.chrome->caret.visible = true;
    w.chrome->caret.blinking = false;
    return false;
}

void start_caret_blink(QuillonWindow& w, WindowCx& cx) {
    if (w.chrome->caret.blinking || !app::window::commands::focus_target(w)) return;
    w.chrome->caret.visible = true;
    w.chrome->caret.blinking = true;
    cx.spawn([weak = cx.weak_handle()](uikit::AsyncCtx acx) -> uikit::Task<void> {
          for (bool going = true; going;) {
              co_await acx.timer(std::chrono::milliseconds(kCaretBlinkMs));
              going = false;
              (void)acx.update(weak, [&](QuillonWindow& win, WindowCx& wcx) {
                  going = caret_tick(win);
                  wcx.notify();
              });
          }
      }).detach();
}

// ---- Elements.

// The tour's card, built while the frame is prepainted, once every anchor of the frame
// has been laid out and recorded.
class TourCardLayer final : public uikit::CustomElement {
public:
    explicit TourCardLayer(uikit::WeakHandle<QuillonWindow> window) : window_(std::move(window)) {
        style.layout.size.width = uikit::frac(1);
        style.layout.size.height = uikit::frac(1);
    }

    void prepaint(uikit::Bounds<float> bounds, uikit::PrepaintCx& cx) override {
        if (auto strong = window_.upgrade())
            card_ = overlays::render_tour(cx.app().read(*strong), bounds.size, cx.app().now(), window_);
        if (!card_) card_ = uikit::Box();
        cx.layout_and_prepaint(card_, bounds.origin, bounds.size);
    }
    void paint(uikit::Bounds<float>, uikit::PaintCx& cx) override { cx.paint(card_); }

private:
    uikit::WeakHandle<QuillonWindow> window_;
    uikit::Element card_;
};

uikit::Element tour_layer(const QuillonWindow& w, WindowCx& cx) {
    uikit::Box cover;
    // A layer is placed against the window: at full size it covers it.
    cover.id("tour-layer").size_full();
    cover.child(uikit::Element(std::make_unique<TourCardLayer>(cx.weak_handle())));
    return uikit::Layer(std::move(cover), overlays::tour_layer_priority(w));
}

uikit::Element main_row(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window, WindowCx& cx) {
    uikit::Box row;
    row.id("main-row").flex_row().flex_1().min_h(uikit::px(0));
    row.on_drag_move<scan::SidebarDrag>(files::sidebar_resize_listener(app::window::hosts::files_host(w).ref().link()));
    row.on_hover(cx.listener(
        [](QuillonWindow& w, bool hovered, uikit::EventCx&, WindowCx&) { app::window::main_area_hover(w, hovered); }));
    row.child(sidebar::render_sidebar(w, palette, window, cx));

    uikit::Box body;
    body.id("main-body").flex_col().flex_1().min_w(uikit::px(0));
    if (w.settings_open)
        body.child(settings_view::render_settings_page(w, palette, window.focused(), window, cx));
    else
        body.child(panes::render_panes(w, palette, window.viewport_size().height, window, cx));
    row.child(std::move(body));
    return row;
}

}  // namespace

std::string window_title(std::string_view folder_label) {
    std::string title(folder_label);
    title += " \u2014 ";
    title += kProductName;
    return title;
}

void run_housekeeping(QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    // 1. Timing.
    startup::perf::perf_mark("first_frame");
    // A wake request of the wake probe ends with this frame.
    if (w.platform->perf && w.platform->perf->wake_requested) {
        const auto asked = *std::exchange(w.platform->perf->wake_requested, std::nullopt);
        const auto now = cx.app().now();
        w.platform->perf->wake.push_back(now < asked ? 0.0
                                                     : std::chrono::duration<double, std::milli>(now - asked).count());
    }
    // 2. The tour's anchors report their bounds again while this frame is laid out.
    w.tour->anchors.clear();
    // 3. The title.
    update_title(w, window);
    // 4. A settings page that is not shown keeps no focus, neither the page's nor its
    // search field's (closed by a navigation, the field would swallow the keys).
    if (!w.settings_open && (w.settings_page->focus.is_focused(window) ||
                             (w.settings_page->search.is_valid() &&
                              cx.app().read(w.settings_page->search).focus_handle.is_focused(window))))
        window.focus(w.focus);
    // 5. Eased scrolling of every shown tab.
    smooth_scrolling(w, window, cx);
    // 6. The dialog's input, once; a dialog without one takes its keys through the window's
    // own focus.
    if (std::exchange(w.chrome->focus_dialog_once, false) && w.modal->holds_dialog()) {
        if (const auto handle = app::window::dialogs::dialog_focus_handle(*w.modal, cx.app()))
            window.focus(*handle);
        else
            window.focus(w.focus);
    }
    // 7. A dialog without an input of its own gets the keys through the root, not through
    // a terminal that holds the focus.
    if (w.modal->holds_dialog() && !app::window::dialogs::dialog_focus_handle(*w.modal, cx.app()) &&
        desktop::find_terminal_view(w.desktop->terminal_panel.terminals, window.focused(), cx.app()))
        window.focus(w.focus);
    // 8. The rename waiting for its item to be listed.
    pending_rename(w, window, cx);
    // 9. The caret.
    start_caret_blink(w, cx);
    // 10. The next conflict question.
    if (!w.files->pending_conflicts.empty()) files::show_next_conflict(app::window::hosts::files_host(w).ref());
}

uikit::Element render_window(QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    run_housekeeping(w, window, cx);
    const settings::ThemePalette palette = settings::theme_palette(w.theme);

    uikit::Box root;
    root.id("quillon-window")
        .role(uikit::Role::Application)
        .accessible_name(std::string(kProductName))
        .track_focus(w.focus)
        .size_full()
        .flex_col()
        .font_family("Inter")
        .font_fallbacks({"Vazirmatn"})
        .bg(palette.background)
        .text_color(palette.text);
    app::window::keys::attach_root_listeners(root, cx);

    root.child(title_bar::render_title_bar(w, palette, window, cx));
    root.child(main_row(w, palette, window, cx));
    // With two panes each pane holds its own terminal panel.
    if (w.panes.size() == 1)
        root.child(terminal::render_terminal_panel(w, palette, window.viewport_size().height, window, cx));
    for (uikit::Element& part : footer::render_footer(w, palette, window, cx)) root.child(std::move(part));

    run_frame_hand_offs(w, *w.assistant, window, cx);
    overlays::add_lower_layers(root, w, palette, window, cx);
    if (w.tour->guide && w.tour->guide->running()) root.child(tour_layer(w, cx));
    overlays::add_upper_layers(root, w, palette, window, cx);

    return dialogs::frame_window(std::move(root), palette, window);
}

}  // namespace quillon::app::ui::window
