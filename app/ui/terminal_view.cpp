/*
 * Draws a terminal session as a tree of boxes and texts and hands the user's keys, mouse and wheel
 * back to that session. A wake received by the background loop only marks the view for drawing;
 * the screen's contents are read later, when the render takes a snapshot and turns each of its
 * rows into a box. All horizontal placement rests on the cell width kept in the view's geometry,
 * so it is measured before any row is built. Layout then reports the available size to the
 * session, which makes a new size visible in a later snapshot, not in the frame being built.
 */
#include "app/ui/terminal_view.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "core/utf8.h"
#include "terminal/input.h"
#include "terminal/session.h"
#include "uikit/element/text.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"
#include "uikit/platform/clipboard.h"
#include "uikit/text/text_system.h"

namespace quillon::app::ui {
namespace {

using uikit::px;
using Cx = TerminalView::Cx;

constexpr const char* kFontFamily = "DejaVu Sans Mono";
constexpr float kRowHeight = terminal::kLineHeight;
constexpr float kCursorAlpha = 0.55f;
constexpr float kDimAlpha = 0.6f;

uikit::Rgba from_terminal(terminal::RgbaColor c) {
    return {c.red, c.green, c.blue, c.alpha};
}

uikit::Rgba from_bytes(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, 1};
}

// The xterm 256-colour rule for indexes 16 to 255: the 6 × 6 × 6 cube, then the grey ramp.
uikit::Rgba indexed_color(std::uint8_t index) {
    // The ramp runs from 8 at index 232 to 8 + 10 × 23 = 238 at index 255, so the sum always fits
    // the byte it is cast to.
    if (index >= 232) {
        const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
        return from_bytes(grey, grey, grey);
    }
    // Indexes below 16 would go negative here; terminal_color sends those to the ANSI palette
    // first. For 208, i is 192, the cube steps are 5, 2 and 0, and the colour is 255, 135, 0.
    const int i = index - 16;
    const auto level = [](int v) { return static_cast<std::uint8_t>(v == 0 ? 0 : 55 + 40 * v); };
    return from_bytes(level(i / 36), level((i / 6) % 6), level(i % 6));
}

// Measures "m" in the terminal's font; the previous width stays when that fails.
void measure_cell_width(TerminalView& view, uikit::App& app) {
    uikit::TextSystem* text = app.text_system_if_any();
    if (!text) return;
    uikit::Font font;
    font.family = kFontFamily;
    font.weight = 400;
    const auto id = text->resolve_font(font);
    if (!id) return;
    uikit::PlatformTextSystem& platform = text->platform();
    const std::optional<uikit::GlyphId> glyph = platform.glyph_for_char(*id, U'm');
    if (!glyph) return;
    const auto advance = platform.advance(*id, *glyph);
    const std::uint32_t units = platform.font_metrics(*id).units_per_em;
    if (!advance || units == 0) return;
    // Scales the advance from font units to pixels. At a size of 12.5, for instance, 600 units in
    // an em of 1000 make 600 × 12.5 / 1000 = 7.5 px.
    const float width = advance->width * kTerminalFontSize / static_cast<float>(units);
    if (!std::isfinite(width)) return;
    // The floor of 1 px keeps neighbouring columns apart even if the font reports a zero or
    // negative advance.
    view.geometry.cell_width = std::max(width, 1.0f);
}

// One word of a run, placed at its column.
uikit::Box place_text_segment(uikit::Box row, float cell_width, uikit::Rgba color, const terminal::TextRun& run,
                              std::string word, std::size_t column) {
    // Lets paint_row flush at each space and at the end of a run without checking, since doubled
    // or trailing spaces arrive here as empty words.
    if (word.empty()) return row;
    uikit::Box segment;
    segment.absolute().left(px(static_cast<float>(column) * cell_width)).top(px(0)).text_color(color);
    if (run.bold) segment.font_weight(700);
    if (run.italic) segment.italic();
    if (run.underline) {
        uikit::HighlightStyle underline;
        underline.underline = uikit::HighlightStyle::Underline{1, false, color};
        // Read before the word is moved into the text below. The underline's range is in bytes,
        // not characters.
        const std::size_t length = word.size();
        segment.child(uikit::StyledText(std::move(word), {{uikit::ByteRange{0, length}, underline}}));
    } else {
        segment.child(uikit::Text(std::move(word)));
    }
    row.child(std::move(segment));
    return row;
}

// Places every word by its column instead of letting text flow, so a difference between the shaped
// width and the cell width cannot add up beyond one word. One decoded character counts as one
// cell. A run "ls  -a" starting at column 3 puts "ls" at 3 and "-a" at 7, and the next run starts
// at 9.
uikit::Box paint_row(const std::vector<terminal::TextRun>& runs, const TerminalView& view) {
    const float cell = view.geometry.cell_width;
    const TerminalLookColors look = terminal_look(view.dark);
    uikit::Box row;
    row.relative().w(uikit::frac(1)).h(px(kRowHeight)).shrink_0().whitespace_nowrap();
    std::size_t column = 0;
    for (const terminal::TextRun& run : runs) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < run.text.size(); i += decode_utf8(run.text, i).length) ++count;

        // The selection wins over the run's own background. A default background gets no
        // rectangle, because the root box is already filled with that colour.
        std::optional<uikit::Rgba> background;
        if (run.selected)
            background = look.selection;
        else if (run.bg.kind != terminal::TermColor::Kind::DefaultBackground)
            background = terminal_color(run.bg, view.dark);
        if (background) {
            uikit::Box rect;
            rect.absolute()
                .left(px(static_cast<float>(column) * cell))
                .top(px(0))
                .w(px(static_cast<float>(count) * cell))
                .h(px(kRowHeight))
                .bg(*background);
            row.child(std::move(rect));
        }

        uikit::Rgba color = terminal_color(run.fg, view.dark);
        // Only the alpha is lowered, so dim text blends with whatever is behind it; an underline
        // takes the same faded colour.
        if (run.dim) color.a *= kDimAlpha;

        std::string word;
        std::size_t word_start = column;
        std::size_t k = column;
        for (std::size_t i = 0; i < run.text.size();) {
            const DecodedChar c = decode_utf8(run.text, i);
            if (c.code_point == U' ') {
                // The exchange leaves the word empty, which is how the next character that is not
                // a space knows to record a new start column.
                row = place_text_segment(std::move(row), cell, color, run, std::exchange(word, {}), word_start);
            } else {
                if (word.empty()) word_start = k;
                word.append(run.text, i, c.length);
            }
            i += c.length;
            ++k;
        }
        // A run that does not end in a space still holds its last word here.
        row = place_text_segment(std::move(row), cell, color, run, std::move(word), word_start);
        column += count;
    }
    return row;
}

// The block is placed inside its row, so only the column matters for its position. With focus it
// is a translucent fill that leaves the character readable; without focus it is just an outline.
uikit::Box cursor_block(const TerminalView& view, unsigned column, bool focused) {
    const TerminalLookColors look = terminal_look(view.dark);
    const float cell = view.geometry.cell_width;
    uikit::Box cursor;
    cursor.id("terminal-cursor")
        .absolute()
        .left(px(static_cast<float>(column) * cell))
        .top(px(1))
        .w(px(cell))
        .h(px(15))
        .rounded(0.25f * 16);
    if (focused) {
        uikit::Rgba fill = look.cursor;
        fill.a = kCursorAlpha;
        cursor.bg(fill);
    } else {
        cursor.border(1).border_color(look.cursor);
    }
    return cursor;
}

uikit::Task<void> terminal_wake_loop(uikit::WeakHandle<TerminalView> weak, uikit::Receiver<TerminalWake> wakes,
                                     uikit::App& app) {
    while (co_await wakes.recv()) {
        // The strong handle lives for one pass only, so a loop waiting for the next wake does not
        // keep the view alive; once the view is gone, the next wake ends the loop.
        const auto view = weak.upgrade();
        if (!view) co_return;
        app.update(*view, [](TerminalView&, Cx& cx) { cx.notify(); });
    }
}

terminal::TerminalKey key_of(const uikit::KeyDownEvent& event) {
    return terminal::TerminalKey{event.key, event.typed_text, event.modifiers};
}

}  // namespace

TerminalLookColors terminal_look(bool dark) {
    // The values fill the struct by position, so both looks must follow the order of its fields.
    if (dark) return {uikit::rgb8(0x262320), uikit::rgb8(0xEAE6DD), uikit::rgb8(0x2C3429), uikit::rgb8(0x9FBFAE)};
    return {uikit::rgb8(0xFAF8F5), uikit::rgb8(0x2A2723), uikit::rgb8(0xE3EEE6), uikit::rgb8(0x3D6B55)};
}

uikit::Rgba terminal_color(terminal::TermColor color, bool dark) {
    using Kind = terminal::TermColor::Kind;
    switch (color.kind) {
        case Kind::DefaultForeground:
            return terminal_look(dark).foreground;
        case Kind::DefaultBackground:
            return terminal_look(dark).background;
        case Kind::Ansi:
            return from_terminal(
                terminal::ansi_color(dark ? terminal::TerminalLook::Dark : terminal::TerminalLook::Light, color.index));
        case Kind::Indexed:
            // The first 16 indexes share the ANSI palette and so change with the look; the higher
            // ones are the same in dark and light.
            if (color.index < 16)
                return from_terminal(terminal::ansi_color(
                    dark ? terminal::TerminalLook::Dark : terminal::TerminalLook::Light, color.index));
            return indexed_color(color.index);
        case Kind::Rgb:
            // For this kind the index field carries the red component.
            return from_bytes(color.index, color.green, color.blue);
    }
    // Reached only if the kind holds a value that none of the cases names.
    return terminal_look(dark).foreground;
}

uikit::Handle<TerminalView> create_terminal_view(uikit::App& app, std::shared_ptr<terminal::TerminalSession> session,
                                                 bool dark, uikit::Receiver<TerminalWake> wakes) {
    uikit::Handle<TerminalView> view = app.create<TerminalView>([&](Cx&) {
        TerminalView v;
        v.session = std::move(session);
        v.focus_handle = app.focus_handle();
        // A starting width, used until measure_cell_width succeeds during a render.
        v.geometry.cell_width = kTerminalInitialCellWidth;
        v.dark = dark;
        return v;
    });
    // The loop gets a weak handle and takes over the receiver. Detached, it runs on without anyone
    // holding the task.
    terminal_wake_loop(view.downgrade(), std::move(wakes), app).start_on(app.foreground()).detach();
    return view;
}

uikit::Element TerminalView::render(uikit::Window& window, Cx& cx) {
    return paint_terminal_grid(*this, window, cx);
}

uikit::Element paint_terminal_grid(TerminalView& view, uikit::Window& window, Cx& cx) {
    // Comes before the snapshot: done after it, a wake for output that arrived between the two
    // would be acknowledged although the frame lacks that output.
    terminal::acknowledge_wake(*view.session);
    const bool focused = view.focus_handle.is_focused(window);
    measure_cell_width(view, cx.app());
    const terminal::ScreenSnapshot snapshot = terminal::screen_snapshot(*view.session);
    const TerminalLookColors look = terminal_look(view.dark);

    uikit::Box rows;
    rows.flex_col();
    for (std::size_t r = 0; r < snapshot.rows.size(); ++r) {
        uikit::Box row = paint_row(snapshot.rows[r], view);
        // A cursor row outside the snapshot, negative ones included, matches no row, so no cursor
        // is drawn. It is added after the row's words and therefore lies over them.
        if (snapshot.cursor_visible && snapshot.cursor_row == static_cast<int>(r))
            row.child(cursor_block(view, snapshot.cursor_column, focused));
        rows.child(std::move(row));
    }

    const uikit::WeakHandle<TerminalView> weak = cx.weak_handle();
    uikit::Canvas bounds(
        [weak](uikit::Bounds<float> b, uikit::PrepaintCx& pcx) {
            // The callback runs after this function has returned, so it holds the view weakly and
            // does nothing if the view has gone.
            const auto strong = weak.upgrade();
            if (!strong) return;
            pcx.app().update(*strong, [&](TerminalView& v, Cx&) {
                terminal::resize_terminal(v.geometry, *v.session, b.origin.x, b.origin.y, b.size.width, b.size.height);
            });
        },
        [](uikit::Bounds<float>, uikit::PaintCx&) {});
    bounds.absolute().inset(px(0));

    uikit::Box root;
    // The bottom padding is what remains of kGridPadHeight after the top part, so the two always
    // add up to that total. Font, size and line height are set here once for the rows to inherit,
    // and the family matches the one the cell was measured in.
    root.id("terminal-view")
        .track_focus(view.focus_handle)
        .key_context("Terminal")
        .w(uikit::frac(1))
        .h(uikit::frac(1))
        .pt(px(terminal::kGridPadTop))
        .pr(px(12))
        .pb(px(terminal::kGridPadHeight - terminal::kGridPadTop))
        .pl(px(terminal::kGridPadLeft))
        .overflow_hidden()
        .bg(look.background)
        .font_family(kFontFamily)
        .font_weight(400)
        .text_size(px(kTerminalFontSize))
        .line_height(px(kRowHeight))
        .text_color(look.foreground);
    root.on_key_down(cx.listener([](TerminalView& v, const uikit::KeyDownEvent& event, uikit::EventCx& ecx, Cx& vcx) {
        uikit::Clipboard clipboard = uikit::clipboard(ecx.app());
        // Both lambdas refer to the local clipboard, so this object must not outlive the handler
        // call.
        const terminal::TerminalClipboard reach{[&] { return clipboard.read_text(); },
                                                [&](std::string text) { clipboard.write_text(text); }};
        // A key the terminal does not take keeps propagating, so handlers further out can still
        // use it; a taken one stops here and triggers a redraw.
        if (terminal::send_terminal_key(*v.session, key_of(event), reach) == terminal::KeyOutcome::NotTaken) return;
        ecx.stop_propagation();
        vcx.notify();
    }));
    root.on_mouse_down(uikit::MouseButton::Left, cx.listener([](TerminalView& v, const uikit::MouseDownEvent& event,
                                                                uikit::EventCx& ecx, Cx& vcx) {
        // A click also gives the view the keyboard focus, which switches the cursor from outline
        // to fill.
        ecx.window().focus(v.focus_handle);
        terminal::terminal_mouse_down(v.geometry, *v.session, event.position.x, event.position.y);
        vcx.notify();
    }));
    root.on_mouse_up(uikit::MouseButton::Left,
                     cx.listener([](TerminalView& v, const uikit::MouseUpEvent&, uikit::EventCx&, Cx&) {
                         terminal::terminal_mouse_up(v.geometry);
                     }));
    root.on_mouse_move(cx.listener([](TerminalView& v, const uikit::MouseMoveEvent& event, uikit::EventCx&, Cx& vcx) {
        const bool held = event.pressed_button == uikit::MouseButton::Left;
        if (terminal::terminal_mouse_move(v.geometry, *v.session, event.position.x, event.position.y, held))
            vcx.notify();
    }));
    root.on_scroll_wheel(cx.listener([](TerminalView& v, const uikit::ScrollWheelEvent& event, uikit::EventCx&,
                                        Cx& vcx) { on_terminal_scroll(v, event, vcx); }));
    root.child(std::move(bounds));
    root.child(std::move(rows));
    return root;
}

void set_terminal_view_dark(TerminalView& view, bool dark, Cx& cx) {
    // Colours are looked up again in each render, so changing the flag and asking for a redraw is
    // enough.
    view.dark = dark;
    cx.notify();
}

std::int32_t terminal_wheel_lines(const uikit::ScrollDelta& delta) {
    double lines = delta.delta.y;
    if (delta.unit == uikit::ScrollDelta::Unit::Pixels) lines /= kRowHeight;
    // NaN has to leave here, since clamping would not remove it and converting it to an integer is
    // undefined.
    if (std::isnan(lines)) return 0;
    const double rounded = std::round(lines);  // halves away from zero
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    // Both limits are exact as doubles, so the cast stays in range and an infinite delta ends at a
    // limit. With rows of 17 px, 8 px gives 0 lines, 8.5 px gives 1 and -8.5 px gives -1.
    return static_cast<std::int32_t>(std::clamp(rounded, low, high));
}

void on_terminal_scroll(TerminalView& view, const uikit::ScrollWheelEvent& event, Cx& cx) {
    const std::int32_t lines = terminal_wheel_lines(event.delta);
    // A movement that rounds to no line neither touches the session nor costs a redraw.
    if (lines == 0) return;
    terminal::scroll_display(*view.session, lines);
    cx.notify();
}

}  // namespace quillon::app::ui
