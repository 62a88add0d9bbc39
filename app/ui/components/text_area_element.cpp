/*
 * Lays out, scrolls and paints a wrapped text of several lines for a TextInput. The element only
 * gathers settings into a node, which into_node() hands over inside the input's box. In each frame
 * the node first notes the text style and text system, then measures its height from the wrapped
 * rows, then works out scroll, selection and caret, and last paints them. Each step uses what the
 * one before stored, so their order matters. The layout and the scroll go back into the TextInput,
 * where the next frame picks the scroll up.
 */
#include "app/ui/components/text_area_element.h"

#include <algorithm>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "app/ui/components/text_field_element.h"
#include "core/sys/panic.h"
#include "uikit/frame/frame.h"

namespace quillon::app::ui::components {

using uikit::Bounds;
using uikit::Point;

namespace {
constexpr float kCaretWidth = 1.5f;
// The tallest the caret gets; in a lower row it is as high as the row.
constexpr float kCaretHeight = 15;
constexpr float kDefaultWidth = 400;  // when the layout gives no width to wrap at

void fill(uikit::PaintCx& cx, Bounds<float> bounds, uikit::Rgba color) {
    uikit::PaintCx::QuadParams quad;
    quad.bounds = bounds;
    quad.background = uikit::Fill(color);
    cx.paint_quad(quad);
}
}  // namespace

AreaLayout layout_text_lines(uikit::TextSystem& text_system, std::string_view text, float wrap_width,
                             const uikit::TextStyle& style, float line_height) {
    AreaLayout layout;
    layout.line_height = line_height;
    const uikit::Font base = uikit::font_of(style);
    float top = 0;
    std::size_t start = 0;
    // Runs once more than there are line feeds. For "a\n" it adds "a" at 0 and then an empty line
    // at 2, as substr may start right at the end.
    while (true) {
        const std::size_t feed = text.find('\n', start);
        const std::string_view line = text.substr(start, feed == std::string_view::npos ? text.npos : feed - start);
        uikit::TextRun run;
        run.len = line.size();
        run.font = font_runs_for_text(base, line);  // chosen per line
        run.color = style.color;
        layout.lines.push_back(
            text_system.wrap_line(line, style.font_size, std::span<const uikit::TextRun>(&run, 1), wrap_width));
        layout.line_starts.push_back(start);
        layout.line_tops.push_back(top);
        // A line wrapped into three rows of 20 px puts the next one 60 px lower.
        top += static_cast<float>(layout.lines.back().line_count()) * line_height;
        if (feed == std::string_view::npos) break;
        // The line feed belongs to no line but still counts in the offsets, so the starts remain
        // offsets into the whole text.
        start = feed + 1;
    }
    return layout;
}

namespace {

std::size_t row_count(const AreaLayout& layout) {
    std::size_t rows = 0;
    for (const auto& line : layout.lines) rows += line.line_count();
    return rows;
}

}  // namespace

class TextAreaNode final : public uikit::CustomElement {
public:
    uikit::App* app = nullptr;
    uikit::Handle<TextInput> input;
    uikit::Rgba selection_color{0.26f, 0.52f, 0.96f, 0.35f};
    bool show_caret = true;
    std::size_t min_rows = 1;
    std::size_t max_rows = 1;

    uikit::LayoutId request_layout(uikit::LayoutCx& cx) override {
        const bool refined = !style.text.is_empty();
        // The style is read between push and pop, so it includes the element's own refinements and
        // leaves none behind for other elements.
        if (refined) cx.push_text_style(style.text);
        text_style_ = cx.text_style();
        line_height_ = text_style_.line_height_px(cx.rem_size());
        if (refined) cx.pop_text_style();
        system_ = cx.text_system();
        style.layout.size.width = uikit::frac(1);
        return CustomElement::request_layout(cx);
    }

    void prepaint(Bounds<float> bounds, uikit::PrepaintCx&) override {
        const TextInput& in = app->read(input);
        // Taken before the early return, since paint() registers the input handler even without a
        // text system.
        focus_ = in.focus_handle;
        rects_.clear();
        caret_.reset();
        if (!system_) return;
        const float h = line_height_;
        layout_ = lines_for(in.text, bounds.size.width);
        const float total = static_cast<float>(row_count(layout_)) * h;
        const float b = bounds.size.height;
        const Point<float> caret = layout_.position_of(in.selected_range.end);

        float s = 0;
        // Scrolls only as far as the caret needs. With rows of 20 px, a height of 60, a text of
        // 200 and the caret's row at 100, a scroll of 0 becomes 60; with that row at 40, a scroll
        // of 100 becomes 40. The limit of total - b leaves no gap below a text that got shorter,
        // and a text that fits is not scrolled.
        if (total > b) {
            s = in.scroll_y;
            if (caret.y + h - s > b) s = caret.y + h - b;  // the caret's row touches the bottom
            s = std::min(s, caret.y);
            s = std::min(s, total - b);
            if (s <= 0) s = 0;
        }
        layout_.origin = {bounds.origin.x, bounds.origin.y - s};
        const Point<float> o = layout_.origin;

        if (in.selected_range.start < in.selected_range.end) {
            const Point<float> p0 = layout_.position_of(in.selected_range.start) + o;
            const Point<float> p1 = layout_.position_of(in.selected_range.end) + o;
            // Within one row a single rectangle will do. Otherwise the first runs to the right
            // edge, the last starts at the left edge, and one block covers the whole rows between,
            // if there are any.
            if (p0.y == p1.y) {
                rects_.push_back({{p0.x, p0.y}, {p1.x - p0.x, h}});
            } else {
                rects_.push_back({{p0.x, p0.y}, {bounds.right() - p0.x, h}});
                if (p1.y > p0.y + h)
                    rects_.push_back({{bounds.left(), p0.y + h}, {bounds.size.width, p1.y - p0.y - h}});
                rects_.push_back({{bounds.left(), p1.y}, {p1.x - bounds.left(), h}});
            }
        }
        // A selection that is not empty hides the caret.
        if (show_caret && in.has_focus && in.selected_range.start == in.selected_range.end) {
            const float caret_h = std::min(h, kCaretHeight);
            // Centred in the row: a caret of 15 px in a row of 20 starts 2.5 px down.
            caret_ = Bounds<float>{{o.x + caret.x, o.y + caret.y + (h - caret_h) / 2}, {kCaretWidth, caret_h}};
        }
        // Comes after the last use of `in`, which refers to the same model. The stored layout
        // includes the scrolled origin.
        app->update(input, [&](TextInput& model, TextInput::Cx&) {
            model.last_lines = layout_;
            model.scroll_y = s;
        });
    }

    void paint(Bounds<float> bounds, uikit::PaintCx& cx) override {
        cx.register_input_handler(focus_, bounds,
                                  std::make_shared<components::TextInputHandler>(*app, input.downgrade()));
        if (!system_) return;
        // Scrolled rows can lie outside the bounds and are cut off here. The selection goes under
        // the text and the caret over it.
        cx.with_content_mask(bounds, [&] {
            for (const auto& rect : rects_) fill(cx, rect, selection_color);
            for (std::size_t i = 0; i < layout_.lines.size(); ++i)
                layout_.lines[i].paint({layout_.origin.x, layout_.origin.y + layout_.line_tops[i]}, line_height_,
                                       uikit::TextAlign::Left, bounds.size.width, cx);
            if (caret_) fill(cx, *caret_, text_style_.color);
        });
    }

protected:
    std::optional<uikit::MeasureFn> measure() override {
        return uikit::MeasureFn([this](uikit::Size<std::optional<float>> known, std::optional<float> available_width) {
            const float width = known.width.value_or(available_width.value_or(kDefaultWidth));
            std::size_t rows = min_rows;
            if (system_) rows = row_count(lines_for(app->read(input).text, width));
            // More rows than the maximum do not make the element higher; prepaint() scrolls them
            // instead.
            rows = std::clamp(rows, min_rows, max_rows);
            return uikit::Size<float>{width, static_cast<float>(rows) * line_height_};
        });
    }

private:
    // The layout at a width, made once per frame for the measure and the prepaint.
    const AreaLayout& lines_for(const std::string& text, float width) {
        // The prepaint reuses the measured layout only if it gets exactly the same width and text.
        if (!laid_out_ || laid_out_width_ != width || laid_out_text_ != text) {
            laid_out_ = layout_text_lines(*system_, text, width, text_style_, line_height_);
            laid_out_width_ = width;
            laid_out_text_ = text;
        }
        return *laid_out_;
    }

    std::optional<AreaLayout> laid_out_;
    float laid_out_width_ = 0;
    std::string laid_out_text_;
    uikit::TextStyle text_style_;
    float line_height_ = 0;
    uikit::TextSystem* system_ = nullptr;
    uikit::FocusHandle focus_;
    AreaLayout layout_;
    std::vector<Bounds<float>> rects_;
    std::optional<Bounds<float>> caret_;
};

TextAreaElement::TextAreaElement(uikit::App& app, uikit::Handle<TextInput> input, std::size_t min_rows,
                                 std::size_t max_rows)
    : app_(&app), node_(std::make_unique<TextAreaNode>()) {
    // std::clamp in measure() needs a minimum that is not above the maximum.
    if (min_rows > max_rows) panic(fmt::format("min > max. min = {}, max = {}", min_rows, max_rows));
    node_->app = &app;
    node_->input = std::move(input);
    node_->min_rows = min_rows;
    node_->max_rows = max_rows;
}
// Defaulted here, where TextAreaNode is complete, as the unique_ptr must be able to delete it.
TextAreaElement::TextAreaElement(TextAreaElement&&) noexcept = default;
TextAreaElement::~TextAreaElement() = default;

TextAreaElement& TextAreaElement::selection_color(uikit::Rgba color) {
    node_->selection_color = color;
    return *this;
}
TextAreaElement& TextAreaElement::show_caret(bool show) {
    node_->show_caret = show;
    return *this;
}
TextAreaElement& TextAreaElement::id(uikit::ElementId id) {
    node_->id = std::move(id);
    return *this;
}

std::unique_ptr<uikit::ElementNode> TextAreaElement::into_node() {
    // Copied out because the node is moved away below, after which this element must not be used
    // again.
    const uikit::Handle<TextInput> input = node_->input;
    uikit::Box box = text_input_box(input, app_->read(input));
    box.w(uikit::frac(1));
    box.child(uikit::Element(std::unique_ptr<uikit::ElementNode>(std::move(node_))));
    return box.into_node();
}

}  // namespace quillon::app::ui::components
