#include "app/ui/apps_sheet/rows_in_view.h"

#include <algorithm>
#include <utility>

#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::apps_sheet {
namespace {

// The column as one leaf of its whole height; prepaint builds the rows that show.
class RowsInViewNode final : public uikit::CustomElement {
public:
    RowsInViewNode(std::vector<float> tops, ShownRowFn row, float margin)
        : tops_(std::move(tops)), row_(std::move(row)), margin_(margin) {}

    void prepaint(uikit::Bounds<float> bounds, uikit::PrepaintCx& cx) override {
        shown_.clear();
        // What shows: the content mask (the scrolling box) within the window.
        const uikit::Bounds<float> mask = cx.content_mask();
        const float window_bottom = cx.window().viewport_size().height;
        const float from = std::max(mask.origin.y, 0.0f) - bounds.origin.y;
        const float to = std::min(mask.bottom(), window_bottom) - bounds.origin.y;
        const float beyond = std::max(to - from, 0.0f) * margin_;
        const ShownRows rows = shown_rows(tops_, from - beyond, to + beyond);
        shown_.reserve(rows.end - rows.first);
        for (std::size_t i = rows.first; i < rows.end; ++i) {
            uikit::Element e = row_(i);
            if (!e) continue;
            cx.layout_and_prepaint(e, {bounds.origin.x, bounds.origin.y + tops_[i]},
                                   {bounds.size.width, tops_[i + 1] - tops_[i]});
            shown_.push_back(std::move(e));
        }
    }

    void paint(uikit::Bounds<float>, uikit::PaintCx& cx) override {
        for (uikit::Element& e : shown_) cx.paint(e);
    }

private:
    std::vector<float> tops_;  // one more than the rows: the last is the column's height
    ShownRowFn row_;
    float margin_ = 0;
    std::vector<uikit::Element> shown_;
};

}  // namespace

ShownRows shown_rows(const std::vector<float>& tops, float from, float to) {
    if (tops.size() < 2 || !(from < to)) return {};
    const std::size_t count = tops.size() - 1;
    // The first row whose bottom lies below `from`, and the first whose top is at `to` or past it.
    const auto first = std::upper_bound(tops.begin() + 1, tops.end(), from) - (tops.begin() + 1);
    const auto end = std::lower_bound(tops.begin(), tops.end() - 1, to) - tops.begin();
    const auto f = static_cast<std::size_t>(first);
    const auto e = std::min(static_cast<std::size_t>(end), count);
    if (f >= e) return {};
    return {f, e};
}

uikit::Element rows_in_view(uikit::ElementId id, std::vector<float> heights, ShownRowFn row, float margin) {
    std::vector<float> tops;
    tops.reserve(heights.size() + 1);
    float y = 0;
    tops.push_back(y);
    for (const float h : heights) tops.push_back(y += std::max(h, 0.0f));
    auto node = std::make_unique<RowsInViewNode>(std::move(tops), std::move(row), margin);
    node->id = std::move(id);
    node->style.layout.size.width = uikit::frac(1);
    node->style.layout.size.height = uikit::px(y);
    node->style.layout.shrink = 0;
    return uikit::Element(std::move(node));
}

}  // namespace quillon::app::ui::apps_sheet
