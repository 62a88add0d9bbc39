/*
 * Draws a one-line input and turns mouse and input-method events into calls on its TextInput.
 * into_node puts a TextFieldNode inside the box from text_input_box, whose handlers reach the
 * input through a weak handle. The node's steps build on each other: request_layout captures the
 * text style, prepaint shapes the text and places scroll, selection and caret, and paint draws
 * what prepaint stored. Prepaint also writes the shaped line, its origin and the scroll back into
 * the TextInput, where the next mouse event and the next frame read them.
 */
#include "app/ui/components/text_field_element.h"

#include <algorithm>
#include <span>

#include "core/unicode.h"
#include "uikit/element/layer.h"
#include "uikit/frame/frame.h"

namespace quillon::app::ui::components {

using uikit::Bounds;
using uikit::Point;

namespace {

constexpr float kCaretWidth = 1.5f;
constexpr float kCaretHeight = 15;
constexpr float kCaretMargin = 2;  // the caret stays this far inside the right edge

void fill(uikit::PaintCx& cx, Bounds<float> bounds, uikit::Rgba color) {
    uikit::PaintCx::QuadParams quad;
    quad.bounds = bounds;
    quad.background = uikit::Fill(color);
    cx.paint_quad(quad);
}

// Runs `fn(TextInput&, Cx&)` on the input while it lives.
template <typename F>
void with_input(uikit::App& app, const uikit::WeakHandle<TextInput>& weak, F&& fn) {
    // The strong handle lasts for this one call; when the input is already gone, `fn` does not run
    // and the event is dropped.
    if (auto strong = weak.upgrade()) app.update(*strong, std::forward<F>(fn));
}

}  // namespace

uikit::Font font_runs_for_text(const uikit::Font& font, std::string_view text) {
    if (!unicode::has_arabic_script(text)) return font;
    // The copy keeps the other font settings, so just the family changes.
    uikit::Font arabic = font;
    arabic.family = "Vazirmatn";
    return arabic;
}

uikit::Box text_input_box(const uikit::Handle<TextInput>& input, const TextInput& state) {
    // The handlers outlive this call, so they hold a weak handle and do not keep the input alive.
    const uikit::WeakHandle<TextInput> weak = input.downgrade();
    uikit::Box box;
    box.role(uikit::Role::TextInput)
        .track_focus(state.focus_handle)
        .cursor(uikit::CursorStyle::IBeam)
        .on_mouse_down(uikit::MouseButton::Left,
                       [weak](const uikit::MouseDownEvent& event, uikit::EventCx& ecx) {
                           with_input(ecx.app(), weak, [&](TextInput& in, TextInput::Cx& cx) {
                               in.select_by_mouse(event.position, event.click_count, event.modifiers.shift,
                                                  ecx.window(), cx);
                           });
                           // Double and triple clicks belong to the field alone.
                           if (event.click_count >= 2) ecx.stop_propagation();
                       })
        // A release before the next frame put the drag layer up.
        .on_mouse_up(uikit::MouseButton::Left, [weak](const uikit::MouseUpEvent&, uikit::EventCx& ecx) {
            with_input(ecx.app(), weak, [](TextInput& in, TextInput::Cx& cx) { in.end_mouse_selection(cx); });
        });
    // drag_anchor is set by a single press and cleared on release, and both notify, so the layer
    // below appears and goes with the next build of the box.
    if (!state.drag_anchor) return box;

    // While the button is held the selection follows the pointer anywhere, past the
    // window's edge too, and a release anywhere ends it.
    auto end = [weak](const uikit::MouseUpEvent&, uikit::EventCx& ecx) {
        with_input(ecx.app(), weak, [](TextInput& in, TextInput::Cx& cx) { in.end_mouse_selection(cx); });
    };
    // An unpainted box that exists for its window-wide handlers. The box's own release handler may
    // run for the same event; the second end_mouse_selection finds no anchor and returns.
    uikit::Box follow;
    follow.size_full()
        .on_window_mouse_move([weak](const uikit::MouseMoveEvent& event, uikit::EventCx& ecx) {
            with_input(ecx.app(), weak, [&](TextInput& in, TextInput::Cx& cx) {
                // A move with no button held means the release went elsewhere.
                if (!event.pressed_button)
                    in.end_mouse_selection(cx);
                else
                    in.extend_mouse_selection(event.position, cx);
            });
        })
        .on_window_mouse_up(uikit::MouseButton::Left, end)
        .on_window_mouse_up(uikit::MouseButton::Right, end)
        .on_window_mouse_up(uikit::MouseButton::Middle, end);
    box.child(uikit::Layer(std::move(follow), uikit::layer_priority::info_card));
    return box;
}

// The element proper: a leaf that shapes the display text and paints it.
class TextFieldNode final : public uikit::CustomElement {
public:
    // A plain pointer: the App has to outlive the node.
    uikit::App* app = nullptr;
    uikit::Handle<TextInput> input;
    uikit::Rgba selection_color{0.26f, 0.52f, 0.96f, 0.35f};
    bool show_caret = true;
    bool fit_to_content = false;

    // The element's own text refinement is pushed just long enough to read the combined style, and
    // the push and pop must stay paired. Style, line height and text system are kept in fields
    // because measure, prepaint and paint use them later.
    uikit::LayoutId request_layout(uikit::LayoutCx& cx) override {
        const bool refined = !style.text.is_empty();
        if (refined) cx.push_text_style(style.text);
        text_style_ = cx.text_style();
        line_height_ = text_style_.line_height_px(cx.rem_size());
        if (refined) cx.pop_text_style();
        system_ = cx.text_system();
        // Fills the container's width; with fit_to_content the width is left to measure.
        if (!fit_to_content) style.layout.size.width = uikit::frac(1);
        return CustomElement::request_layout(cx);
    }

    void prepaint(Bounds<float> bounds, uikit::PrepaintCx&) override {
        const TextInput& in = app->read(input);
        focus_ = in.focus_handle;
        // Cleared before the early return, so without a text system no old selection or caret is
        // left to draw.
        selection_.reset();
        caret_.reset();
        if (!system_) return;
        // For a masked input this is the bullet string, and its offsets are bytes of that string,
        // not of the real text.
        const DisplayText display = in.display_text();
        const float h = line_height_;
        line_ = shape(display.text);
        const float w = line_.width();
        const float b = bounds.size.width;
        const float caret_x = line_.x_for_index(display.selection_end);

        // Sticky scroll: the caret may move inside the visible part without scrolling.
        float s = 0;
        // Worked through with b = 100, w = 300, s = 0: a caret at 250 gives s = 250 - 100 + 2 =
        // 152. Moving it to 200 keeps 152, since it still shows at 48. Moving it to 100 lowers s
        // to 100, which puts the caret at the left edge.
        if (w > b) {
            s = in.scroll_x;
            if (caret_x - s > b - kCaretMargin) s = caret_x - b + kCaretMargin;
            s = std::min(s, caret_x);
            // After a deletion the old scroll could leave a gap at the right; this caps it so that
            // the text's end sits no further left than the caret margin.
            s = std::min(s, w - b + kCaretMargin);
            if (s <= 0) s = 0;
        }
        // The scroll is already taken out of origin_.x, so x positions in the line need just this
        // origin added to become window positions.
        origin_ = {bounds.origin.x - s, bounds.origin.y + (bounds.size.height - h) / 2};

        if (display.selection_start < display.selection_end) {
            const float x0 = origin_.x + line_.x_for_index(display.selection_start);
            const float x1 = origin_.x + line_.x_for_index(display.selection_end);
            selection_ = Bounds<float>{{x0, origin_.y}, {x1 - x0, h}};
        }
        // A caret and a selection exclude each other: the caret needs an empty range. With a 20 px
        // line it is 15 px high and starts 2.5 px below the line's top.
        if (show_caret && in.has_focus && display.selection_start == display.selection_end) {
            const float caret_h = std::min(h, kCaretHeight);
            caret_ = Bounds<float>{{origin_.x + caret_x, origin_.y + (h - caret_h) / 2}, {kCaretWidth, caret_h}};
        }
        // caret_index_at and bounds_for_range read this layout, so it must match what is painted.
        // No notify here: storing it is part of drawing the frame and asks for no further one.
        app->update(input, [&](TextInput& model, TextInput::Cx&) {
            model.last_layout = FieldLayout{line_, origin_, h};
            model.scroll_x = s;
        });
    }

    void paint(Bounds<float> bounds, uikit::PaintCx& cx) override {
        // Registered ahead of the text system check, so typed and composed text has a handler even
        // when nothing can be drawn.
        cx.register_input_handler(focus_, bounds,
                                  std::make_shared<components::TextInputHandler>(*app, input.downgrade()));
        if (!system_) return;
        // The mask cuts off text scrolled past either edge. The selection goes under the text and
        // the caret over it.
        cx.with_content_mask(bounds, [&] {
            if (selection_) fill(cx, *selection_, selection_color);
            line_.paint(origin_, line_height_, cx);
            if (caret_) fill(cx, *caret_, text_style_.color);
        });
    }

protected:
    std::optional<uikit::MeasureFn> measure() override {
        // The function captures `this`, so the node must stay in place until layout has finished.
        // Fitting shapes the text here once more, because prepaint comes after the width is
        // settled; a text 80 px wide asks for 82.
        return uikit::MeasureFn([this](uikit::Size<std::optional<float>> known, std::optional<float> available_width) {
            float width = known.width.value_or(available_width.value_or(0));
            if (fit_to_content && system_) width = shape(app->read(input).display_text().text).width() + kCaretMargin;
            return uikit::Size<float>{width, line_height_};
        });
    }

private:
    uikit::ShapedLine shape(const std::string& display) const {
        uikit::TextRun run;
        // One run must cover the whole string, and its length is in bytes.
        run.len = display.size();
        run.font = font_runs_for_text(uikit::font_of(text_style_), display);
        run.color = text_style_.color;
        return system_->shape_line(display, text_style_.font_size, std::span<const uikit::TextRun>(&run, 1));
    }

    uikit::TextStyle text_style_;
    float line_height_ = 0;
    uikit::TextSystem* system_ = nullptr;
    uikit::FocusHandle focus_;
    uikit::ShapedLine line_;
    Point<float> origin_;
    // In window coordinates, like origin_; empty means there is nothing to draw.
    std::optional<Bounds<float>> selection_;
    std::optional<Bounds<float>> caret_;
};

TextFieldElement::TextFieldElement(uikit::App& app, uikit::Handle<TextInput> input)
    : app_(&app), node_(std::make_unique<TextFieldNode>()) {
    node_->app = &app;
    node_->input = std::move(input);
}
// Defaulted here, where TextFieldNode is complete; in the header unique_ptr could not destroy it.
TextFieldElement::TextFieldElement(TextFieldElement&&) noexcept = default;
TextFieldElement::~TextFieldElement() = default;

TextFieldElement& TextFieldElement::selection_color(uikit::Rgba color) {
    node_->selection_color = color;
    return *this;
}
TextFieldElement& TextFieldElement::show_caret(bool show) {
    node_->show_caret = show;
    return *this;
}
TextFieldElement& TextFieldElement::fit_to_content(bool fit) {
    node_->fit_to_content = fit;
    return *this;
}
TextFieldElement& TextFieldElement::id(uikit::ElementId id) {
    node_->id = std::move(id);
    return *this;
}

// Uses the element up: node_ is moved into the box, so no setter may be called afterwards. The
// handle is copied and fit_to_content read before that move.
std::unique_ptr<uikit::ElementNode> TextFieldElement::into_node() {
    const uikit::Handle<TextInput> input = node_->input;
    uikit::Box box = text_input_box(input, app_->read(input));
    if (!node_->fit_to_content) box.w(uikit::frac(1));
    box.child(uikit::Element(std::unique_ptr<uikit::ElementNode>(std::move(node_))));
    return box.into_node();
}

}  // namespace quillon::app::ui::components
