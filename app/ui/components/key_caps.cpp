/*
 * Draws a row of key caps as a single element node. KeyCaps only fills the node and gives it away;
 * the node then goes through the frame's passes in order. request_layout resolves the text style,
 * resets the caps and makes their cache keys, measure() finds or makes each label's layout and the
 * widths, prepaint prepares newly made glyphs and paint draws. Prepaint and paint both take their
 * positions from for_each_cap, so glyphs are painted exactly where they were prepared.
 */
#include "app/ui/components/key_caps.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/ui/components/surfaces.h"
#include "uikit/element/style.h"
#include "uikit/element/text.h"
#include "uikit/frame/frame.h"
#include "uikit/text/text_system.h"

namespace quillon::app::ui::components {

namespace {

// In px, except the two Rem values, which scale with the root font size: at 16 px to the rem the
// padding is 6 and the label 12.
constexpr float kCapHeight = 22;
constexpr float kCapMinWidth = 22;
constexpr float kCapGap = 2;
constexpr float kCapBorder = 1;
constexpr float kCapRadius = 6;
constexpr float kCapPaddingRem = 0.375f;
constexpr float kLabelSizeRem = 0.75f;
constexpr float kLabelLineHeight = 12;

}  // namespace

// The caps stand where a row of boxes, each centring its label, would put them: every sum
// is made in the order the layout engine makes it, so the labels land on the same pixels.
class KeyCapsNode final : public uikit::ElementNode {
public:
    std::vector<std::string> labels;
    KeyCapLook look;

    uikit::LayoutId request_layout(uikit::LayoutCx& cx) override {
        // Static, so the list is built once and shared by all nodes.
        static const std::vector<std::pair<std::string, std::uint32_t>> figures = tabular_figures();
        uikit::TextStyleRefinement refinement;
        refinement.font_size = uikit::rem(kLabelSizeRem);
        refinement.line_height = uikit::px(kLabelLineHeight);
        refinement.font_weight = 400;
        refinement.font_features = figures;
        refinement.color = look.text;
        refinement.nowrap = true;
        // Pushed only to read back the inherited style with these changes applied, and popped at
        // once so that it does not reach other elements.
        cx.push_text_style(refinement);
        style_ = cx.text_style();
        cx.pop_text_style();
        rem_ = cx.rem_size();
        system_ = cx.text_system();
        cache_ = cx.text_cache();
        // Drops the layouts and widths of an earlier pass and keeps one cap per label, which the
        // index loops rely on.
        caps_.assign(labels.size(), Cap{});
        // Makes the next measure() work again; without it the old size would stand beside emptied
        // caps.
        measured_ = false;
        if (system_) {
            // One run serves all labels; key_of() sets its length for each.
            runs_ = {uikit::TextRun{}};
            runs_.front().font = uikit::font_of(style_);
            runs_.front().color = style_.color;
            // A label no earlier frame laid out is shaped with the frame's other new texts.
            for (std::size_t i = 0; i < labels.size(); ++i) {
                caps_[i].key = key_of(labels[i]);
                if (cache_ == nullptr || !cache_->has_text(caps_[i].key)) uikit::expect_text(*system_, caps_[i].key);
            }
        }
        // The offered space is ignored, so the caps neither wrap nor shrink. The callback holds
        // `this`, so the node must stay alive while the engine may call it.
        return cx.engine().add_measured(layout_, [this](uikit::Size<std::optional<float>>, std::optional<float>) {
            measure();
            return size_;
        });
    }

    void prepaint(uikit::Bounds<float> bounds, uikit::PrepaintCx& cx) override {
        // Returns at once if the engine already asked for the size; otherwise the caps are
        // measured here, before their positions are needed.
        measure();
        for_each_cap(bounds, [&](const Cap& cap, uikit::Bounds<float>, uikit::Point<float> at) {
            // A layout kept from an earlier frame has had its glyphs drawn; one made in this
            // frame has not.
            if (!cap.layout || !cap.fresh) return;
            // Paragraphs stack downwards, each taking its line count times the line height; paint
            // repeats the same steps.
            float y = at.y;
            for (const uikit::WrappedLine& paragraph : cap.layout->paragraphs) {
                paragraph.prepare({at.x, y}, cap.layout->line_height, style_.align, cap.label_width, cx);
                y += cap.layout->line_height * static_cast<float>(paragraph.line_count());
            }
        });
    }

    void paint(uikit::Bounds<float> bounds, uikit::PaintCx& cx) override {
        for_each_cap(bounds, [&](const Cap& cap, uikit::Bounds<float> box, uikit::Point<float> at) {
            uikit::PaintCx::QuadParams quad;
            quad.bounds = box;
            quad.background = uikit::Fill(look.fill);
            quad.border_widths = uikit::Edges<float>::all(kCapBorder);
            quad.border_color = look.border;
            quad.corner_radii = uikit::Corners<float>::all(kCapRadius);
            // The quad goes first so that the label lies on top of it.
            cx.paint_quad(quad);
            // Without a text system there is no layout, and the cap is drawn blank.
            if (!cap.layout) return;
            float y = at.y;
            for (const uikit::WrappedLine& paragraph : cap.layout->paragraphs) {
                paragraph.paint({at.x, y}, cap.layout->line_height, style_.align, cap.label_width, cx);
                y += cap.layout->line_height * static_cast<float>(paragraph.line_count());
            }
        });
    }

private:
    struct Cap {
        uikit::TextLayoutCache::Key key;  // made once a frame, for the lookups and the layout
        std::shared_ptr<const uikit::TextLayout> layout;
        bool fresh = false;
        float label_width = 0;
        float label_height = 0;
        float width = 0;
    };

    // Relies on the runs, style and rem size that request_layout has stored.
    uikit::TextLayoutCache::Key key_of(const std::string& label) const {
        uikit::TextLayoutCache::Key key;
        key.text = label;
        key.runs = runs_;
        // The run's length is in bytes, as size() counts them, and covers the whole label.
        key.runs.front().len = label.size();
        key.font_size = style_.font_size;
        key.line_height = style_.line_height_px(rem_);
        return key;
    }

    // Padding plus border on one side: 7 px at 16 px to the rem.
    float side_inset() const { return kCapPaddingRem * rem_ + kCapBorder; }

    // Each label's layout and each cap's width, once a frame.
    void measure() {
        if (measured_) return;
        measured_ = true;
        const float edge = side_inset() + side_inset();
        float used = 0;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            Cap& cap = caps_[i];
            if (system_) {
                bool made_now = false;
                cap.layout = cache_ ? cache_->get(cap.key, &made_now) : nullptr;
                // Reached on a cache miss or when there is no cache. The new layout is stored for
                // later frames and marked as made now, so that prepaint prepares its glyphs.
                if (!cap.layout) {
                    cap.layout = uikit::layout_text(*system_, cap.key);
                    if (cache_) cache_->put(cap.key, cap.layout);
                    made_now = true;
                }
                cap.fresh = made_now;
                cap.label_width = cap.layout->size.width;
                cap.label_height = cap.layout->size.height;
            }
            // With an edge of 14, a label 7 px wide would need 21 and gets the minimum of 22, and
            // one 20 px wide gets 34. The two caps side by side use 22 + 2 + 34 = 58.
            cap.width = std::max(cap.label_width + edge, kCapMinWidth);
            used += cap.width + (i > 0 ? kCapGap : 0);
        }
        size_ = labels.empty() ? uikit::Size<float>{} : uikit::Size<float>{used, kCapHeight};
    }

    // `fn(cap, its box, its label's top left)` for each cap within `bounds`.
    template <typename Fn>
    void for_each_cap(uikit::Bounds<float> bounds, Fn&& fn) const {
        const float inset = side_inset();
        const float inner_width_edge = inset + inset;
        const float inner_height = std::max(0.0f, kCapHeight - (kCapBorder + kCapBorder));
        float pos = 0;
        for (const Cap& cap : caps_) {
            const uikit::Point<float> origin{bounds.origin.x + pos, bounds.origin.y + 0.0f};
            pos += cap.width + kCapGap;
            // The room left beside the label. In the 22 px cap with a 7 px label it is 8 - 7 = 1,
            // so the label starts at 7 + 0.5; a cap wider than the minimum has none left, apart
            // from rounding.
            const float free = std::max(0.0f, cap.width - inner_width_edge) - (0.0f + cap.label_width);
            const float across = inset + free / 2;
            // A label 12 px high within the inner 20 starts 1 + 4 = 5 px down.
            const float down = kCapBorder + (inner_height - cap.label_height) / 2;
            fn(cap, uikit::Bounds<float>{origin, {cap.width, kCapHeight}},
               uikit::Point<float>{origin.x + across, origin.y + down});
        }
    }

    uikit::LayoutStyle layout_;
    uikit::TextStyle style_;
    std::vector<uikit::TextRun> runs_;
    float rem_ = 16;
    // Neither is owned. Both are fetched again in each request_layout, and either may be null.
    uikit::TextSystem* system_ = nullptr;
    uikit::TextLayoutCache* cache_ = nullptr;
    std::vector<Cap> caps_;
    bool measured_ = false;
    uikit::Size<float> size_;
};

KeyCaps::KeyCaps(std::vector<std::string> labels, KeyCapLook look) : node_(std::make_unique<KeyCapsNode>()) {
    node_->labels = std::move(labels);
    node_->look = look;
}
// Defaulted here, where KeyCapsNode is complete: the header only declares it, and unique_ptr needs
// the full type to delete it.
KeyCaps::KeyCaps(KeyCaps&&) noexcept = default;
KeyCaps& KeyCaps::operator=(KeyCaps&&) noexcept = default;
KeyCaps::~KeyCaps() = default;

KeyCaps& KeyCaps::id(uikit::ElementId id) {
    // Needs the node, so the id has to be set before into_node().
    node_->id = std::move(id);
    return *this;
}

std::unique_ptr<uikit::ElementNode> KeyCaps::into_node() {
    // Leaves this object empty; the caller owns the node from here on.
    return std::move(node_);
}

}  // namespace quillon::app::ui::components
