/*
 * Lists one folder in a virtual list: a scan coroutine feeds names in and each render turns the
 * current state into elements. `start` receives scan messages; batches go into `model_` and queue
 * their names in `arrivals_`, which the next `render` merges into the sorted `names_`. Keys and
 * clicks become an index into `names_`, while selection, anchor and focus are kept in `model_` by
 * name, so a merge that shifts indices does not disturb them. Event handlers reach the view
 * through a weak handle and call `notify` after changing it. `open_folder_demo` calls `start` once
 * the window exists.
 */
#include "demo/folder_demo.h"

#include <algorithm>
#include <compare>
#include <span>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "core/ordering.h"
#include "core/utf8.h"
#include "fs/scan.h"
#include "uikit/element/layer.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"
#include "uikit/exec/channel.h"

namespace quillon::uikit::demo {

namespace {

// Natural order with byte-wise ties: the total order the file list sorts names by.
bool natural_less(std::string_view a, std::string_view b) {
    const std::weak_ordering natural = compare_names_natural(a, b);
    if (natural != 0) return natural < 0;
    return compare_names_bytewise(a, b) < 0;
}

const Rgba page = rgb8(0xffffff);
const Rgba stripe = rgb8(0xf6f4f0);
const Rgba hovered_row = rgb8(0xece8e0);
const Rgba selected_row = rgb8(0xcfe0fb);
const Rgba accent = rgb8(0x2f6fd6);
const Rgba ink = rgb8(0x26221c);
const Rgba muted = rgb8(0x686053);
const Rgba rule = rgb8(0xe2ddd3);

}  // namespace

// With 5 entries, 2 selected and reading still on, this gives "uikit demo: 5 entries, 2 selected,
// reading"; a zero selection leaves its part out.
std::string demo_title(std::size_t entries, std::size_t selected, bool reading) {
    // Plain ASCII: tests read it back through X, whose legacy name property may not
    // carry anything else intact.
    std::string title = fmt::format("uikit demo: {} entries", entries);
    if (selected) title += fmt::format(", {} selected", selected);
    if (reading) title += ", reading";
    return title;
}

FolderDemo::FolderDemo(std::filesystem::path folder, FocusHandle focus) : folder_(std::move(folder)), focus_(focus) {}

void FolderDemo::start(Ctx<FolderDemo>& cx) {
    // The same number goes to the model, the scan threads and later each batch, so it has to be
    // set before any of them is started.
    generation_ = take_revision();
    (void)model_.begin_scan(generation_);
    reading_ = true;
    scan_ = cx.spawn([scan = fs::spawn_scan_threads(folder_, generation_)](WeakHandle<FolderDemo> weak,
                                                                           AsyncCtx async) mutable -> Task<void> {
        Receiver<fs::ScanMessage> messages(std::move(scan.receiver));
        while (auto message = co_await messages.recv()) {
            // Taken before the update below, which moves the entries out of the message.
            const bool last = fs::is_final(*message);
            auto alive = async.update(weak, [&](FolderDemo& demo, Ctx<FolderDemo>& cx) {
                if (auto* batch = std::get_if<fs::ScanBatch>(&*message)) {
                    demo.take_batch(std::move(batch->entries));
                } else if (std::holds_alternative<fs::ScanDone>(*message)) {
                    (void)demo.model_.finish_scan(demo.generation_);
                    demo.reading_ = false;
                } else if (auto* failed = std::get_if<fs::ScanFailed>(&*message)) {
                    // The error text may hold bytes that are not UTF-8, and `render` shows it as
                    // text. Names that arrived before the failure stay listed.
                    demo.failure_ = lossy_utf8(failed->error.text);
                    demo.reading_ = false;
                } else if (std::holds_alternative<fs::ScanCancelled>(*message)) {
                    demo.reading_ = false;
                }
                cx.notify();
            });
            // Ends the coroutine when the view is gone or the final message has been handled,
            // rather than waiting on the channel again.
            if (!alive || last) break;
        }
    });
}

void FolderDemo::take_batch(std::vector<FileEntry> entries) {
    for (FileEntry& entry : entries) {
        // Copied first because the entry is moved into the model on the next line. Only names
        // whose entry the model accepts are queued, so the list does not show a name the model
        // turned down.
        std::string name(entry.name);
        if (model_.apply_scan_batch(generation_, std::move(entry))) arrivals_.push_back(std::move(name));
    }
}

// Names arrive in batches much faster than frames are drawn: each frame sorts what came
// since the last one and merges it in, rather than sorting every batch into the whole.
void FolderDemo::order_arrivals() {
    if (arrivals_.empty()) return;
    std::sort(arrivals_.begin(), arrivals_.end(), natural_less);
    // An offset, not an iterator, because the insert may reallocate `names_`. Everything before it
    // was already sorted and everything after it is the batch just sorted, which is what
    // `inplace_merge` requires. With file-1, file-9 listed and file-10, file-2 arriving, the
    // halves are file-1, file-9 and file-2, file-10, and `middle` is 2.
    const auto middle = static_cast<std::ptrdiff_t>(names_.size());
    names_.insert(names_.end(), std::make_move_iterator(arrivals_.begin()), std::make_move_iterator(arrivals_.end()));
    arrivals_.clear();
    std::inplace_merge(names_.begin(), names_.begin() + middle, names_.end(), natural_less);
}

// Binary search, valid only while `names_` is sorted by this same `natural_less`. Its byte-wise
// tie-break gives each distinct name its own place, so comparing the one candidate found is
// enough. A name still waiting in `arrivals_` gives nullopt.
std::optional<std::size_t> FolderDemo::index_of(std::string_view name) const {
    const auto it = std::lower_bound(names_.begin(), names_.end(), name,
                                     [](const std::string& a, std::string_view b) { return natural_less(a, b); });
    if (it == names_.end() || *it != name) return std::nullopt;
    return static_cast<std::size_t>(it - names_.begin());
}

void FolderDemo::move_to(std::size_t index, bool extend) {
    if (index >= names_.size()) return;
    const std::string& target = names_[index];
    // Looked up by name on each call, since merges move rows. Without an anchor, or with one not
    // in the list, an extending move falls back to selecting the target alone.
    const std::optional<std::size_t> anchor = model_.anchor() ? index_of(*model_.anchor()) : std::nullopt;
    if (extend && anchor) {
        // The span must run upwards whichever way the selection grows, while the anchor and target
        // are passed in their own order. Anchor 5 and index 2 give lo 2, hi 5 and a span of 4
        // names.
        const auto [lo, hi] = std::minmax(*anchor, index);
        model_.select_range(names_[*anchor], target, std::span<const std::string>(names_).subspan(lo, hi - lo + 1));
    } else {
        model_.select_only(target);
    }
    scroll_.scroll_to_item(index, ScrollStrategy::Nearest);
}

// Ctrl is tested first, so Ctrl with Shift toggles the one row and does not extend. Only the
// `move_to` path scrolls the row into view.
void FolderDemo::click_row(std::size_t index, Modifiers modifiers) {
    if (index >= names_.size()) return;
    if (modifiers.ctrl)
        model_.toggle_selected(names_[index]);
    else
        move_to(index, modifiers.shift);
}

// Returns whether the key was used; the caller redraws and stops propagation only then.
bool FolderDemo::on_key(const KeyDownEvent& event) {
    // Handled ahead of the empty-list check, so that an open menu can be closed whatever the list
    // holds. With no menu open, the key is left to others.
    if (event.key == "escape") {
        if (!menu_at_) return false;
        menu_at_.reset();
        return true;
    }
    if (names_.empty()) return false;
    const std::size_t last = names_.size() - 1;
    const std::optional<std::size_t> focus = model_.focus() ? index_of(*model_.focus()) : std::nullopt;
    // Whole rows that fit the viewport, at least 1 so that paging moves even when the viewport has
    // no height yet. A height of 570 over rows of 22 gives 25.
    const auto page = static_cast<std::size_t>(std::max(1.0f, scroll_.viewport().size.height / row_height));
    std::size_t target = 0;
    if (event.key == "down")
        target = focus ? std::min(last, *focus + 1) : 0;
    else if (event.key == "up")
        target = focus && *focus > 0 ? *focus - 1 : 0;
    else if (event.key == "pagedown" || event.key == "pageup") {
        // A page of rows, and the view moves with them by as much.
        const std::size_t from = focus.value_or(0);
        // Compares before subtracting because the indices are unsigned: from row 3 with a page of
        // 5, page up stops at 0 instead of wrapping round.
        target = event.key == "pagedown" ? std::min(last, from + page) : from > page ? from - page : 0;
        // Uses the distance really moved, which is shorter than a page near either end, and
        // converts to float first so that it can be negative. Going from row 3 to row 0 shifts the
        // view by -66 px.
        const float shift = (static_cast<float>(target) - static_cast<float>(from)) * row_height;
        scroll_.set_offset(std::clamp(scroll_.offset() + shift, 0.0f, scroll_.max_offset()));
    } else if (event.key == "home")
        target = 0;
    else if (event.key == "end")
        target = last;
    else
        return false;
    move_to(target, event.modifiers.shift);
    return true;
}

std::vector<Element> FolderDemo::rows(Window& window, std::size_t first, std::size_t end,
                                      const WeakHandle<FolderDemo>& weak) const {
    std::vector<Element> out;
    out.reserve(end - first);
    // The list may ask for a range made for another length, so the names' own size bounds the loop
    // as well.
    for (std::size_t i = first; i < end && i < names_.size(); ++i) {
        const std::string& name = names_[i];
        const bool selected = model_.selection().contains(name);
        // For display only. Ids, selection and model lookups use the raw bytes, so two names that
        // look alike after replacement remain separate rows.
        const std::string shown = lossy_utf8(name);
        Box row;
        row.id(ElementId("row", name))
            .w(frac(1))
            .h(px(row_height))
            .flex_row()
            .items_center()
            .pl(px(12))
            .pr(px(scrollbar::rail_width))
            .role(Role::ListItem)
            .accessible_name(shown)
            .bg(selected ? selected_row
                : i % 2  ? stripe
                         : page);
        // Selected rows get no hover style, which would otherwise cover the selection colour.
        if (!selected) row.hover([](StylePatch& p) { p.bg(hovered_row); });
        // Positioned absolutely, so the bar takes no room in the row's flex layout and lies within
        // its 12 px left padding.
        if (selected)
            row.child(Box()
                          .id(ElementId("selected", name))
                          .absolute()
                          .left(px(0))
                          .top(px(0))
                          .bottom(px(0))
                          .w(px(3))
                          .bg(accent));
        row.child(Text(shown).whitespace_nowrap().truncate());
        row.on_mouse_down(MouseButton::Left, [weak, i, focus = focus_](const MouseDownEvent& event, EventCx& ecx) {
            auto strong = weak.upgrade();
            if (!strong) return;
            // Moves focus to the list, so that the arrow keys work after a click.
            ecx.window().focus(focus);
            ecx.app().update(*strong, [&](FolderDemo& demo, Ctx<FolderDemo>& c) {
                demo.click_row(i, event.modifiers);
                c.notify();
            });
        });
        row.on_mouse_down(MouseButton::Right, [weak, i, focus = focus_](const MouseDownEvent& event, EventCx& ecx) {
            auto strong = weak.upgrade();
            if (!strong) return;
            ecx.window().focus(focus);
            ecx.app().update(*strong, [&](FolderDemo& demo, Ctx<FolderDemo>& c) {
                // A right click inside the selection keeps all of it for the menu to act on;
                // elsewhere it first selects that row, as a plain click would.
                if (!demo.model_.selection().contains(demo.names_[i])) demo.click_row(i, {});
                demo.menu_at_ = event.position;
                c.notify();
            });
        });
        const FileEntry* entry = model_.find_entry(name);
        const std::string_view kind = !entry                                ? "item"
                                      : entry->kind == EntryKind::directory ? "folder"
                                      : entry->kind == EntryKind::symlink   ? "link"
                                                                            : "file";
        // The text is built with the row and captured by value, because the tooltip is made later,
        // after these locals are gone. The third of 120 rows might read "a.txt — file 3 of 120".
        tooltip(window, row, ElementId("row-tip", name), tooltip_delay,
                [text = fmt::format("{} — {} {} of {}", shown, kind, i + 1, names_.size())](App&) {
                    return [text](Window&) -> Element {
                        return Box()
                            .bg(rgb8(0x26221c))
                            .text_color(rgb8(0xffffff))
                            .text_size(px(12))
                            .rounded(4)
                            .padding_x(px(8))
                            .padding_y(px(4))
                            .child(Text(text).whitespace_nowrap());
                    };
                });
        out.push_back(std::move(row));
    }
    return out;
}

// Requires `menu_at_` to be set, as it is dereferenced below; `render` checks it first.
Element FolderDemo::menu(Ctx<FolderDemo>& cx, Size<float> viewport) {
    constexpr float width = 180;
    // Two items of 26 px plus 4 px of padding above and below. It has to follow any change to the
    // items, since the clamp below relies on it.
    constexpr float height = 2 * 26 + 8;
    const WeakHandle<FolderDemo> weak = cx.weak_handle();
    // Wraps an action on the view into a click handler that also closes the menu and asks for a
    // redraw.
    auto act = [weak](auto fn) {
        return [weak, fn](const ClickEvent&, EventCx& ecx) {
            auto strong = weak.upgrade();
            if (!strong) return;
            ecx.app().update(*strong, [&](FolderDemo& demo, Ctx<FolderDemo>& c) {
                fn(demo);
                demo.menu_at_.reset();
                c.notify();
            });
        };
    };
    auto item = [](const char* id, const char* label) {
        return std::move(Box()
                             .id(id)
                             .h(px(26))
                             .flex_row()
                             .items_center()
                             .padding_x(px(10))
                             .rounded(4)
                             .role(Role::MenuItem)
                             .hover([](StylePatch& p) { p.bg(hovered_row); })
                             .child(Text(label)));
    };
    // Placed at the pointer, kept inside the window.
    const float left = std::clamp(menu_at_->x, 0.0f, std::max(0.0f, viewport.width - width));
    const float top = std::clamp(menu_at_->y, 0.0f, std::max(0.0f, viewport.height - height));
    Box menu;
    menu.id("menu")
        .role(Role::Menu)
        .absolute()
        .left(px(left))
        .top(px(top))
        .w(px(width))
        .flex_col()
        .p(px(4))
        .bg(page)
        .border(1)
        .border_color(rule)
        .rounded(6)
        .shadow({BoxShadow{Rgba{0, 0, 0, 0.18f}, {0, 4}, 12, 0}})
        .on_mouse_down_outside([weak](const MouseDownEvent&, EventCx& ecx) {
            auto strong = weak.upgrade();
            if (!strong) return;
            ecx.app().update(*strong, [](FolderDemo& demo, Ctx<FolderDemo>& c) {
                demo.menu_at_.reset();
                c.notify();
            });
        })
        .child(item("menu-select-all", "Select all").on_click(act([](FolderDemo& demo) {
            // Covers the names placed in the list so far; those read later are not added.
            demo.model_.select_names(demo.names_);
        })))
        .child(item("menu-clear-selection", "Clear selection").on_click(act([](FolderDemo& demo) {
            demo.model_.clear_selection();
        })));
    // The dismiss layer keeps the press that closes the menu from reaching the rows.
    return Layer(Box().id("menu-dismiss").size_full().occlude().child(std::move(menu)), layer_priority::menu);
}

Element FolderDemo::render(Window& window, Ctx<FolderDemo>& cx) {
    // Comes first, so that the title's count, the row count and the rows built later in the frame
    // agree on the same `names_`.
    order_arrivals();
    const std::string title = demo_title(names_.size(), model_.selection().size(), reading_);
    // Renders are far more frequent than title changes, so the window is told only when the text
    // differs.
    if (title != title_) {
        window.set_title(title);
        title_ = title;
    }

    std::string status = failure_ ? *failure_ : lossy_utf8(folder_.native());
    const WeakHandle<FolderDemo> weak = cx.weak_handle();
    // Rows are built during the frame's prepaint, after this render has returned: they
    // read the entity through its handle.
    App* app = &cx.app();
    Window* win = &window;

    Box root;
    root.id("demo")
        .size_full()
        .flex_col()
        .bg(page)
        .text_color(ink)
        .text_size(px(13))
        .track_focus(focus_)
        .on_key_down([weak](const KeyDownEvent& event, EventCx& ecx) {
            auto strong = weak.upgrade();
            if (!strong) return;
            const bool handled = ecx.app().update(*strong, [&](FolderDemo& demo, Ctx<FolderDemo>& c) {
                const bool done = demo.on_key(event);
                if (done) c.notify();
                return done;
            });
            if (handled) ecx.stop_propagation();
        })
        .child(Box()
                   .id("status")
                   .h(px(30))
                   .flex_row()
                   .items_center()
                   .padding_x(px(12))
                   .border_b(1)
                   .border_color(rule)
                   .text_color(muted)
                   .child(Text(std::move(status)).whitespace_nowrap().truncate()))
        .child(Box()
                   .relative()
                   .grow()
                   .shrink()
                   .basis(px(0))
                   .min_h(px(0))
                   .child(FixedRowList("rows", names_.size(),
                                       [weak, app, win](std::size_t first, std::size_t end) {
                                           auto self = weak.upgrade();
                                           if (!self) return std::vector<Element>();
                                           return app->read(*self).rows(*win, first, end, weak);
                                       })
                              .track_scroll(scroll_)
                              .size_full())
                   .child(scrollbar_rail(window, "rail-files", scroll_, rail_, muted)));
    // Added last, and only while a menu position is set; clearing `menu_at_` and redrawing is all
    // it takes to close the menu.
    if (menu_at_) root.child(menu(cx, window.viewport_size()));
    return root;
}

std::expected<WindowHandle<FolderDemo>, std::string> open_folder_demo(App& app, const std::filesystem::path& folder,
                                                                      Size<float> size) {
    const FocusHandle focus = app.focus_handle();
    WindowOptions options;
    options.title = demo_title(0, 0, true);
    options.size = size;
    options.app_id = "quillon-uikit-demo";
    auto opened = app.open_window<FolderDemo>(options, [&](Window&, App& a) {
        return a.create<FolderDemo>([&](Ctx<FolderDemo>&) { return FolderDemo(folder, focus); });
    });
    if (!opened) return std::unexpected(opened.error());
    // Starting needs the entity's own context, so it waits until the window and view exist.
    // Focusing here lets keys work before the first click.
    opened->update(app, [](FolderDemo& demo, Window& window, Ctx<FolderDemo>& cx) {
        demo.start(cx);
        window.focus(demo.focus_handle());
    });
    return *opened;
}

}  // namespace quillon::uikit::demo
