#include "app/ui/terminal/terminal_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/utf8.h"
#include "terminal/input.h"
#include "terminal/session.h"
#include "uikit/element/text.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"
#include "uikit/platform/clipboard.h"
#include "uikit/text/text_system.h"

namespace quillon::app::ui::terminal {

using desktop::TerminalView;

namespace {

using uikit::px;
using Cx = TerminalView::Cx;

constexpr const char* kFontFamily = "DejaVu Sans Mono";
constexpr float kRowHeight = quillon::terminal::kLineHeight;
constexpr float kCursorAlpha = 0.55f;
constexpr float kDimAlpha = 0.6f;

uikit::Rgba from_terminal(quillon::terminal::RgbaColor c) {
    return {c.red, c.green, c.blue, c.alpha};
}

uikit::Rgba from_bytes(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, 1};
}

// The xterm 256-colour rule for indexes 16 to 255: the 6 × 6 × 6 cube, then the grey ramp.
uikit::Rgba indexed_color(std::uint8_t index) {
    if (index >= 232) {
        const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
        return from_bytes(grey, grey, grey);
    }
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
    const float width = advance->width * kTerminalFontSize / static_cast<float>(units);
    if (!std::isfinite(width)) return;
    view.geometry.cell_width = std::max(width, 1.0f);
}

// The length in bytes of the character at `i`: one for ASCII, else as decoded.
std::size_t char_length(const std::string& text, std::size_t i) {
    return static_cast<unsigned char>(text[i]) < 0x80 ? 1 : decode_utf8(text, i).length;
}

// Looks words up by a view of their text, without making a string for the lookup.
struct WordHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

}  // namespace

// A word is shaped once for each face (regular, bold, italic, bold italic) while the frames
// that follow keep painting it; a full screen repeats the same few words line after line.
struct TerminalWordCache {
    struct Entry {
        uikit::ShapedLine shaped;
        std::uint64_t painted = 0;  // the last paint that used it
    };
    std::array<std::unordered_map<std::string, Entry, WordHash, std::equal_to<>>, 4> faces;
    std::uint64_t paint = 0;

    uikit::Font font;  // the face and size the words were shaped in
    float font_size = 0;

    // Drops what the last paint did not use (everything when the face changed), then
    // starts the next.
    void begin_paint(const uikit::Font& base, float size) {
        if (base != font || size != font_size) {
            for (auto& words : faces) words.clear();
            font = base;
            font_size = size;
        }
        for (auto& words : faces)
            std::erase_if(words, [&](const auto& entry) { return entry.second.painted != paint; });
        ++paint;
    }

    const uikit::ShapedLine& shaped(uikit::TextSystem& system, std::string_view word, bool bold, bool italic) {
        auto& words = faces[(bold ? 1 : 0) + (italic ? 2 : 0)];
        auto at = words.find(word);
        if (at == words.end()) {
            uikit::TextRun run;
            run.len = word.size();
            run.font = font;
            if (bold) run.font.weight = 700;
            if (italic) run.font.style = uikit::FontStyle::Italic;
            at = words.emplace(std::string(word), Entry{system.shape_line(word, font_size, {&run, 1})}).first;
        }
        at->second.painted = paint;
        return at->second.shaped;
    }
};

namespace {

// A shaped word with the top left of its line box at `origin`, as a text element paints a
// line: the baseline centred in the line height, the underline below it.
void paint_word(const uikit::ShapedLine& word, uikit::Point<float> origin, float line_height, uikit::Rgba color,
                bool underline, uikit::PaintCx& cx) {
    const uikit::LineLayout& layout = word.layout();
    const float baseline = (line_height - (layout.ascent + layout.descent)) / 2 + layout.ascent;
    if (underline) {
        const float thickness = std::max(1.0f, layout.font_size / 14);
        const float x0 = word.x_for_index(0), x1 = word.x_for_index(word.len());
        cx.paint_underline({{origin.x + x0, origin.y + baseline + thickness}, {x1 - x0, thickness}}, color, thickness,
                           false);
    }
    for (const uikit::ShapedRun& run : layout.runs)
        for (const uikit::ShapedGlyph& g : run.glyphs)
            cx.paint_glyph({origin.x + g.position.x, origin.y + baseline + g.position.y}, run.font_id, g.id,
                           layout.font_size, g.is_emoji, color);
}

// What the focused view registers with the window on every paint, so that the platform
// keeps text input on and hands it the text the keyboard layout or an input method made:
// that text goes to the shell as typed. Nothing is composed in place; the input method's
// window stands at the cursor. The text of a key held with Ctrl or Super, which the view
// leaves to the window, never reaches the shell.
class TerminalTextHandler final : public uikit::InputHandler {
public:
    TerminalTextHandler(uikit::App& app, uikit::WindowId window, uikit::WeakHandle<TerminalView> view,
                        uikit::Bounds<float> cursor)
        : app_(&app), window_(window), view_(std::move(view)), cursor_(cursor) {}

    std::optional<uikit::Utf16Range> selected_range() override { return uikit::Utf16Range{}; }
    std::optional<uikit::Utf16Range> marked_range() override { return std::nullopt; }
    std::optional<std::string> text_for_range(uikit::Utf16Range) override { return std::nullopt; }
    void replace_text_in_range(std::optional<uikit::Utf16Range>, std::string_view text) override {
        const auto strong = view_.upgrade();
        if (!strong || text.empty()) return;
        if (const uikit::Window* window = app_->window(window_)) {
            const uikit::Modifiers held = window->modifiers();
            if (held.ctrl || held.platform) return;
        }
        app_->update(*strong, [&](TerminalView& view, Cx& cx) {
            quillon::terminal::send_terminal_text(*view.session, text);
            cx.notify();
        });
    }
    void replace_and_mark_text_in_range(std::optional<uikit::Utf16Range>, std::string_view,
                                        std::optional<uikit::Utf16Range>) override {}
    void unmark_text() override {}
    std::optional<uikit::Bounds<float>> bounds_for_range(uikit::Utf16Range, uikit::Bounds<float>) override {
        return cursor_;
    }
    std::optional<std::size_t> character_index_for_point(uikit::Point<float>) override { return std::nullopt; }

private:
    uikit::App* app_;
    uikit::WindowId window_;
    uikit::WeakHandle<TerminalView> view_;
    uikit::Bounds<float> cursor_;
};

// The screen's rows, painted straight from the snapshot: each run's background rectangle,
// then its words, each at the column of its first character. A page of text is thousands
// of words; painting them here spares the layout of an element for each one.
class TerminalGridNode final : public uikit::CustomElement {
public:
    std::vector<std::vector<quillon::terminal::TextRun>> rows;
    float cell_width = desktop::kTerminalInitialCellWidth;
    bool dark = false;
    std::shared_ptr<TerminalWordCache> words;
    // The view the typed text goes to, its keyboard focus and the cursor's cell.
    uikit::App* app = nullptr;
    uikit::WeakHandle<TerminalView> view;
    uikit::FocusHandle focus;
    std::size_t cursor_row = 0;
    std::size_t cursor_column = 0;

    uikit::LayoutId request_layout(uikit::LayoutCx& cx) override {
        const uikit::TextStyle& inherited = cx.text_style();
        font_ = uikit::font_of(inherited);
        font_size_ = inherited.font_size;
        line_height_ = inherited.line_height_px(cx.rem_size());
        system_ = cx.text_system();
        return CustomElement::request_layout(cx);
    }

    void prepaint(uikit::Bounds<float>, uikit::PrepaintCx&) override {}

    void paint(uikit::Bounds<float> bounds, uikit::PaintCx& cx) override {
        if (app) {
            const uikit::Bounds<float> cursor{{bounds.origin.x + static_cast<float>(cursor_column) * cell_width,
                                               bounds.origin.y + static_cast<float>(cursor_row) * kRowHeight},
                                              {cell_width, kRowHeight}};
            cx.register_input_handler(focus, bounds,
                                      std::make_shared<TerminalTextHandler>(*app, cx.window().id(), view, cursor));
        }
        const TerminalLookColors look = terminal_look(dark);
        if (system_) words->begin_paint(font_, font_size_);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const float top = bounds.origin.y + static_cast<float>(r) * kRowHeight;
            std::size_t column = 0;
            for (const quillon::terminal::TextRun& run : rows[r]) {
                const std::string& text = run.text;
                std::size_t count = 0;
                for (std::size_t i = 0; i < text.size(); i += char_length(text, i)) ++count;
                const float left = bounds.origin.x + static_cast<float>(column) * cell_width;

                std::optional<uikit::Rgba> background;
                if (run.selected)
                    background = look.selection;
                else if (run.bg.kind != quillon::terminal::TermColor::Kind::DefaultBackground)
                    background = terminal_color(run.bg, dark);
                if (background) {
                    uikit::PaintCx::QuadParams quad;
                    quad.bounds = {{left, top}, {static_cast<float>(count) * cell_width, kRowHeight}};
                    quad.background = uikit::Fill(*background);
                    cx.paint_quad(quad);
                }
                column += count;
                if (!system_) continue;

                uikit::Rgba color = terminal_color(run.fg, dark);
                if (run.dim) color.a *= kDimAlpha;
                // A space (U+0020, one byte in UTF-8) ends a word and is not drawn.
                std::size_t k = 0;
                for (std::size_t i = 0; i < text.size();) {
                    if (text[i] == ' ') {
                        ++i;
                        ++k;
                        continue;
                    }
                    const std::size_t start = i;
                    const std::size_t word_start = k;
                    for (; i < text.size() && text[i] != ' '; i += char_length(text, i)) ++k;
                    const uikit::ShapedLine& word =
                        words->shaped(*system_, std::string_view(text).substr(start, i - start), run.bold, run.italic);
                    paint_word(word, {left + static_cast<float>(word_start) * cell_width, top}, line_height_, color,
                               run.underline, cx);
                }
            }
        }
    }

private:
    uikit::Font font_;
    float font_size_ = kTerminalFontSize;
    float line_height_ = kRowHeight;
    uikit::TextSystem* system_ = nullptr;
};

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

quillon::terminal::TerminalKey key_of(const uikit::KeyDownEvent& event) {
    return quillon::terminal::TerminalKey{event.key, event.typed_text, event.modifiers};
}

}  // namespace

TerminalLookColors terminal_look(bool dark) {
    if (dark) return {uikit::rgb8(0x262320), uikit::rgb8(0xEAE6DD), uikit::rgb8(0x2C3429), uikit::rgb8(0x9FBFAE)};
    return {uikit::rgb8(0xFAF8F5), uikit::rgb8(0x2A2723), uikit::rgb8(0xE3EEE6), uikit::rgb8(0x3D6B55)};
}

uikit::Rgba terminal_color(quillon::terminal::TermColor color, bool dark) {
    using Kind = quillon::terminal::TermColor::Kind;
    switch (color.kind) {
        case Kind::DefaultForeground:
            return terminal_look(dark).foreground;
        case Kind::DefaultBackground:
            return terminal_look(dark).background;
        case Kind::Ansi:
            return from_terminal(quillon::terminal::ansi_color(
                dark ? quillon::terminal::TerminalLook::Dark : quillon::terminal::TerminalLook::Light, color.index));
        case Kind::Indexed:
            if (color.index < 16)
                return from_terminal(quillon::terminal::ansi_color(
                    dark ? quillon::terminal::TerminalLook::Dark : quillon::terminal::TerminalLook::Light,
                    color.index));
            return indexed_color(color.index);
        case Kind::Rgb:
            return from_bytes(color.index, color.green, color.blue);
    }
    return terminal_look(dark).foreground;
}

uikit::Element paint_terminal_grid(TerminalView& view, uikit::Window& window, Cx& cx) {
    quillon::terminal::acknowledge_wake(*view.session);
    const bool focused = view.focus_handle.is_focused(window);
    measure_cell_width(view, cx.app());
    quillon::terminal::ScreenSnapshot snapshot = quillon::terminal::screen_snapshot(*view.session);
    const TerminalLookColors look = terminal_look(view.dark);

    if (!view.words) view.words = std::make_shared<TerminalWordCache>();
    const std::size_t row_count = snapshot.rows.size();
    auto grid = std::make_unique<TerminalGridNode>();
    grid->id = uikit::ElementId("terminal-grid");
    grid->style.layout.size.width = uikit::frac(1);
    grid->style.layout.size.height = uikit::frac(1);
    grid->rows = std::move(snapshot.rows);
    grid->cell_width = view.geometry.cell_width;
    grid->dark = view.dark;
    grid->words = view.words;
    grid->app = &cx.app();
    grid->view = cx.weak_handle();
    grid->focus = view.focus_handle;
    grid->cursor_row = static_cast<std::size_t>(std::max(snapshot.cursor_row, 0));
    grid->cursor_column = snapshot.cursor_column;
    uikit::Box rows;
    rows.relative().w(uikit::frac(1)).h(px(static_cast<float>(row_count) * kRowHeight)).shrink_0();
    rows.child(uikit::Element(std::move(grid)));
    if (snapshot.cursor_visible && snapshot.cursor_row >= 0 &&
        static_cast<std::size_t>(snapshot.cursor_row) < row_count) {
        uikit::Box cursor = cursor_block(view, snapshot.cursor_column, focused);
        cursor.top(px(static_cast<float>(snapshot.cursor_row) * kRowHeight + 1));
        rows.child(std::move(cursor));
    }

    const uikit::WeakHandle<TerminalView> weak = cx.weak_handle();
    uikit::Canvas bounds(
        [weak](uikit::Bounds<float> b, uikit::PrepaintCx& pcx) {
            const auto strong = weak.upgrade();
            if (!strong) return;
            pcx.app().update(*strong, [&](TerminalView& v, Cx&) {
                quillon::terminal::resize_terminal(v.geometry, *v.session, b.origin.x, b.origin.y, b.size.width,
                                                   b.size.height);
            });
        },
        [](uikit::Bounds<float>, uikit::PaintCx&) {});
    bounds.absolute().inset(px(0));

    uikit::Box root;
    // Positioned, so that the bounds probe measures this view and not the panel around it:
    // pointer cells and the grid size both count from the view's own origin.
    root.id("terminal-view")
        .relative()
        .track_focus(view.focus_handle)
        .key_context("Terminal")
        .w(uikit::frac(1))
        .h(uikit::frac(1))
        .pt(px(quillon::terminal::kGridPadTop))
        .pr(px(12))
        .pb(px(quillon::terminal::kGridPadHeight - quillon::terminal::kGridPadTop))
        .pl(px(quillon::terminal::kGridPadLeft))
        .overflow_hidden()
        .bg(look.background)
        .font_family(kFontFamily)
        .font_weight(400)
        .text_size(px(kTerminalFontSize))
        .line_height(px(kRowHeight))
        .text_color(look.foreground);
    root.on_key_down(cx.listener([](TerminalView& v, const uikit::KeyDownEvent& event, uikit::EventCx& ecx, Cx& vcx) {
        uikit::Clipboard clipboard = uikit::clipboard(ecx.app());
        const quillon::terminal::TerminalClipboard reach{[&] { return clipboard.read_text(); },
                                                         [&](std::string text) { clipboard.write_text(text); }};
        if (quillon::terminal::send_terminal_key(*v.session, key_of(event), reach) ==
            quillon::terminal::KeyOutcome::NotTaken)
            return;
        ecx.stop_propagation();
        vcx.notify();
    }));
    root.on_mouse_down(uikit::MouseButton::Left, cx.listener([](TerminalView& v, const uikit::MouseDownEvent& event,
                                                                uikit::EventCx& ecx, Cx& vcx) {
        ecx.window().focus(v.focus_handle);
        quillon::terminal::terminal_mouse_down(v.geometry, *v.session, event.position.x, event.position.y);
        vcx.notify();
    }));
    // A selection drag ends at the release wherever it happens, past the window's edge too.
    root.on_window_mouse_up(uikit::MouseButton::Left,
                            cx.listener([](TerminalView& v, const uikit::MouseUpEvent&, uikit::EventCx&, Cx&) {
                                quillon::terminal::terminal_mouse_up(v.geometry);
                            }));
    root.on_mouse_move(cx.listener([](TerminalView& v, const uikit::MouseMoveEvent& event, uikit::EventCx&, Cx& vcx) {
        const bool held = event.pressed_button == uikit::MouseButton::Left;
        // A release outside the view never reaches it; a move without the button shows the
        // press has ended, so a later drag from elsewhere cannot extend this selection.
        if (!held) quillon::terminal::terminal_mouse_up(v.geometry);
        if (quillon::terminal::terminal_mouse_move(v.geometry, *v.session, event.position.x, event.position.y, held))
            vcx.notify();
    }));
    root.on_scroll_wheel(cx.listener([](TerminalView& v, const uikit::ScrollWheelEvent& event, uikit::EventCx&,
                                        Cx& vcx) { on_terminal_scroll(v, event, vcx); }));
    root.child(std::move(bounds));
    root.child(std::move(rows));
    return root;
}

std::int32_t terminal_wheel_lines(const uikit::ScrollDelta& delta) {
    double lines = delta.delta.y;
    if (delta.unit == uikit::ScrollDelta::Unit::Pixels) lines /= kRowHeight;
    if (std::isnan(lines)) return 0;
    const double rounded = std::round(lines);  // halves away from zero
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(rounded, low, high));
}

void on_terminal_scroll(TerminalView& view, const uikit::ScrollWheelEvent& event, Cx& cx) {
    const std::int32_t lines = terminal_wheel_lines(event.delta);
    if (lines == 0) return;
    quillon::terminal::scroll_display(*view.session, lines);
    cx.notify();
}

}  // namespace quillon::app::ui::terminal
