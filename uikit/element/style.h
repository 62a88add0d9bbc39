/*
 * Gathers an element's layout, decoration and text settings into one plain `Style` value and gives
 * elements a chainable way to fill it in. The builder methods write straight into the `Style` that
 * the element's `style()` hands out, so where two calls touch the same field the later one wins.
 * Text settings are kept as a refinement, in which an unset field means "inherit". During layout a
 * text element lays its refinement over the inherited `TextStyle`, and the complete result drives
 * shaping, wrapping and row height. A `StylePatch` offers the same builders over a `Style` held
 * elsewhere.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "uikit/base/color.h"
#include "uikit/base/geometry.h"
#include "uikit/base/length.h"
#include "uikit/layout/layout.h"
#include "uikit/scene/scene.h"

// How an element looks and is laid out. All lengths are logical px unless a unit says
// otherwise; colours are straight RGBA.
namespace quillon::uikit {

enum class CursorStyle : std::uint8_t {
    Arrow,
    PointingHand,
    IBeam,
    ResizeUpDown,
    ResizeLeftRight,
    ResizeUpLeftDownRight,
    ResizeUpRightDownLeft,
    ResizeColumn,
    OperationNotAllowed,
    OpenHand,
};

struct BoxShadow {
    Rgba color;
    Point<float> offset;
    float blur = 0;
    float spread = 0;
};

// Two stops along a line at `angle` degrees (180: top to bottom).
struct LinearGradient {
    float angle = 180;
    Rgba from;
    float from_position = 0;
    Rgba to;
    float to_position = 1;
};

using Fill = std::variant<Rgba, LinearGradient>;

enum class TextAlign : std::uint8_t { Left, Center, Right };

// Text style as an element sees it after inheritance; every text element has one.
struct TextStyle {
    std::string font_family = "Quillon Sans";
    std::vector<std::string> font_fallbacks;
    std::vector<std::pair<std::string, std::uint32_t>> font_features;
    float font_size = 16;               // logical px
    std::optional<Length> line_height;  // none: 1.3 times the size; a factor is `frac`
    float font_weight = 400;
    bool italic = false;
    Rgba color{0, 0, 0, 1};
    // Alignment is not part of the text layout's cache key: it only shifts rows when they are
    // painted or hit-tested. A row 120 px wide in a 200 px box moves right by 40 px when centred
    // and by 80 px when right-aligned.
    TextAlign align = TextAlign::Left;
    // On its own this makes the text node lay out without a width, so the text has one layout
    // however wide its box is. With `truncate` also set the width is kept, because the cut needs
    // it.
    bool nowrap = false;
    bool truncate = false;                  // one line, "…" at the end
    std::optional<std::size_t> line_clamp;  // at most this many lines, "…" on the last

    // Without a line height the result is rounded to whole px: size 16 gives 20.8, so 21. A `frac`
    // factor multiplies the font size and is not rounded: 1.5 at size 15 gives 22.5. Other units
    // resolve through `rem`, and the 1.3 default steps in if that yields no value.
    float line_height_px(float rem) const;
    // The text node compares its resolved style with the previous one to decide whether layouts it
    // has already found still hold. Being defaulted, the comparison takes in a newly added field
    // by itself.
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// What an element changes of the inherited text style.
struct TextStyleRefinement {
    // An unset field leaves the inherited value alone. A set one replaces it whole, lists
    // included: naming one fallback family or one feature drops the inherited list instead of
    // adding to it.
    std::optional<std::string> font_family;
    std::optional<std::vector<std::string>> font_fallbacks;
    std::optional<std::vector<std::pair<std::string, std::uint32_t>>> font_features;
    // A `frac` size is taken of the inherited size, so nested factors multiply: 1.25 over 16 gives
    // 20, and 0.5 inside that gives 10.
    std::optional<Length> font_size;
    // Passed on as a `Length`, not as px, so a factor follows the font size of whichever text
    // inherits it: `frac(1.5)` gives 24 px at size 16 and 30 px at size 20.
    std::optional<Length> line_height;
    std::optional<float> font_weight;
    std::optional<bool> italic;
    std::optional<Rgba> color;
    std::optional<TextAlign> align;
    std::optional<bool> nowrap;
    std::optional<bool> truncate;
    std::optional<std::size_t> line_clamp;

    // The text node skips pushing its refinement when this is true, so a field added above must be
    // tested here as well as copied in `apply`; otherwise a text that sets only that field would
    // lose it.
    bool is_empty() const {
        return !font_family && !font_fallbacks && !font_features && !font_size && !line_height && !font_weight &&
               !italic && !color && !align && !nowrap && !truncate && !line_clamp;
    }
    // `base` with this refinement over it; `rem` turns rem sizes into px.
    TextStyle apply(TextStyle base, float rem) const;
};

struct Style {
    // Border widths live in here, while the border's colour and line style are separate fields
    // below.
    LayoutStyle layout;
    std::optional<Fill> background;
    std::optional<Rgba> border_color;
    scene::BorderStyle border_style = scene::BorderStyle::Solid;
    Corners<float> corner_radii;
    std::vector<BoxShadow> shadows;
    float opacity = 1;
    std::optional<CursorStyle> cursor;
    // Holds changes only; the complete style exists once `apply` has laid them over the inherited
    // one.
    TextStyleRefinement text;
};

// The style builder methods shared by every styled element (and by `Style` itself, for
// refinements). Each changes the style and answers the element for chaining.
template <typename Self>
class StyleMethods {
public:
    Self& flex_row() {
        return set([](Style& s) { s.layout.direction = FlexDirection::Row; });
    }
    Self& flex_col() {
        return set([](Style& s) { s.layout.direction = FlexDirection::Column; });
    }
    Self& flex_wrap() {
        return set([](Style& s) { s.layout.wrap = FlexWrap::Wrap; });
    }
    Self& grow(float factor = 1) {
        return set([&](Style& s) { s.layout.grow = factor; });
    }
    Self& shrink(float factor = 1) {
        return set([&](Style& s) { s.layout.shrink = factor; });
    }
    Self& shrink_0() { return shrink(0); }
    Self& basis(Length l) {
        return set([&](Style& s) { s.layout.basis = l; });
    }
    // Grow and shrink from nothing; pair with min_w(0) or min_h(0) to go below the content.
    Self& flex_1() {
        // Overwrites all three flex factors, so a different share must be set afterwards:
        // `flex_1().grow(2)` keeps 2, while `grow(2).flex_1()` ends at 1. With a zero basis the
        // container's whole length is shared by the grow factors: in 300 px, factors 1 and 2 give
        // 100 and 200 px if no minimum size, padding or gap interferes.
        return set([](Style& s) {
            s.layout.grow = 1;
            s.layout.shrink = 1;
            s.layout.basis = px(0);
        });
    }
    Self& gap(Length l) {
        return set([&](Style& s) { s.layout.gap = {l, l}; });
    }
    // The width of the gap separates items standing side by side; the height, set by `gap_y`,
    // separates those above one another.
    Self& gap_x(Length l) {
        return set([&](Style& s) { s.layout.gap.width = l; });
    }
    Self& gap_y(Length l) {
        return set([&](Style& s) { s.layout.gap.height = l; });
    }
    Self& items_start() {
        return set([](Style& s) { s.layout.align_items = Align::Start; });
    }
    Self& items_center() {
        return set([](Style& s) { s.layout.align_items = Align::Center; });
    }
    Self& items_end() {
        return set([](Style& s) { s.layout.align_items = Align::End; });
    }
    Self& items_stretch() {
        return set([](Style& s) { s.layout.align_items = Align::Stretch; });
    }
    Self& self_align(Align a) {
        return set([&](Style& s) { s.layout.align_self = a; });
    }
    Self& justify_start() {
        return set([](Style& s) { s.layout.justify = Justify::Start; });
    }
    Self& justify_center() {
        return set([](Style& s) { s.layout.justify = Justify::Center; });
    }
    Self& justify_end() {
        return set([](Style& s) { s.layout.justify = Justify::End; });
    }
    Self& justify_between() {
        return set([](Style& s) { s.layout.justify = Justify::SpaceBetween; });
    }

    Self& w(Length l) {
        return set([&](Style& s) { s.layout.size.width = l; });
    }
    Self& h(Length l) {
        return set([&](Style& s) { s.layout.size.height = l; });
    }
    Self& size(Length l) {
        return set([&](Style& s) { s.layout.size = {l, l}; });
    }
    Self& size_full() { return size(frac(1)); }
    Self& min_w(Length l) {
        return set([&](Style& s) { s.layout.min_size.width = l; });
    }
    Self& min_h(Length l) {
        return set([&](Style& s) { s.layout.min_size.height = l; });
    }
    Self& max_w(Length l) {
        return set([&](Style& s) { s.layout.max_size.width = l; });
    }
    Self& max_h(Length l) {
        return set([&](Style& s) { s.layout.max_size.height = l; });
    }

    // Sets all four edges, so single edges come after it: `p(px(8)).pt(px(2))` leaves 2 at the top
    // and 8 elsewhere, while the reverse order gives 8 all round. `m`, `inset` and `border` work
    // the same way.
    Self& p(Length l) {
        return set([&](Style& s) { s.layout.padding = Edges<Length>::all(l); });
    }
    Self& pt(Length l) {
        return set([&](Style& s) { s.layout.padding.top = l; });
    }
    Self& pr(Length l) {
        return set([&](Style& s) { s.layout.padding.right = l; });
    }
    Self& pb(Length l) {
        return set([&](Style& s) { s.layout.padding.bottom = l; });
    }
    Self& pl(Length l) {
        return set([&](Style& s) { s.layout.padding.left = l; });
    }
    Self& padding_x(Length l) { return pl(l).pr(l); }
    Self& padding_y(Length l) { return pt(l).pb(l); }
    Self& m(Length l) {
        return set([&](Style& s) { s.layout.margin = Edges<Length>::all(l); });
    }
    Self& mt(Length l) {
        return set([&](Style& s) { s.layout.margin.top = l; });
    }
    Self& mr(Length l) {
        return set([&](Style& s) { s.layout.margin.right = l; });
    }
    Self& mb(Length l) {
        return set([&](Style& s) { s.layout.margin.bottom = l; });
    }
    Self& ml(Length l) {
        return set([&](Style& s) { s.layout.margin.left = l; });
    }

    Self& relative() {
        return set([](Style& s) { s.layout.position = Position::Relative; });
    }
    Self& absolute() {
        return set([](Style& s) { s.layout.position = Position::Absolute; });
    }
    // Absolute, over the parent's whole box (see `LayoutStyle::covers_parent`).
    Self& cover_parent() {
        // A later `relative()` or `absolute()` changes the position but leaves `covers_parent`
        // set.
        return set([](Style& s) {
            s.layout.position = Position::Absolute;
            s.layout.covers_parent = true;
        });
    }
    Self& top(Length l) {
        return set([&](Style& s) { s.layout.inset.top = l; });
    }
    Self& right(Length l) {
        return set([&](Style& s) { s.layout.inset.right = l; });
    }
    Self& bottom(Length l) {
        return set([&](Style& s) { s.layout.inset.bottom = l; });
    }
    Self& left(Length l) {
        return set([&](Style& s) { s.layout.inset.left = l; });
    }
    Self& inset(Length l) {
        return set([&](Style& s) { s.layout.inset = Edges<Length>::all(l); });
    }

    Self& overflow_hidden() {
        return set([](Style& s) { s.layout.overflow = {Overflow::Hidden, Overflow::Hidden}; });
    }
    Self& overflow_x_hidden() {
        return set([](Style& s) { s.layout.overflow.x = Overflow::Hidden; });
    }
    Self& overflow_y_hidden() {
        return set([](Style& s) { s.layout.overflow.y = Overflow::Hidden; });
    }

    // Colour and gradient share one field, so an element has a single fill and the last `bg` call
    // decides it.
    Self& bg(Rgba color) {
        return set([&](Style& s) { s.background = color; });
    }
    Self& bg(LinearGradient gradient) {
        return set([&](Style& s) { s.background = gradient; });
    }
    // Changes the layout's border widths only; the colour comes from `border_color`.
    Self& border(float width) {
        return set([&](Style& s) { s.layout.border = Edges<float>::all(width); });
    }
    Self& border_t(float width) {
        return set([&](Style& s) { s.layout.border.top = width; });
    }
    Self& border_r(float width) {
        return set([&](Style& s) { s.layout.border.right = width; });
    }
    Self& border_b(float width) {
        return set([&](Style& s) { s.layout.border.bottom = width; });
    }
    Self& border_l(float width) {
        return set([&](Style& s) { s.layout.border.left = width; });
    }
    Self& border_color(Rgba color) {
        return set([&](Style& s) { s.border_color = color; });
    }
    Self& border_dashed() {
        return set([](Style& s) { s.border_style = scene::BorderStyle::Dashed; });
    }
    // 9999 makes a pill or a circle.
    Self& rounded(float radius) {
        return set([&](Style& s) { s.corner_radii = Corners<float>::all(radius); });
    }
    Self& rounded_corners(Corners<float> radii) {
        return set([&](Style& s) { s.corner_radii = radii; });
    }
    // Replaces the whole list, so several shadows must be given in one call.
    Self& shadow(std::vector<BoxShadow> shadows) {
        return set([&](Style& s) { s.shadows = std::move(shadows); });
    }
    Self& opacity(float value) {
        return set([&](Style& s) { s.opacity = value; });
    }
    Self& cursor(CursorStyle c) {
        return set([&](Style& s) { s.cursor = c; });
    }

    // Text style, inherited by the text inside.
    Self& font_family(std::string family) {
        return set([&](Style& s) { s.text.font_family = std::move(family); });
    }
    Self& font_fallbacks(std::vector<std::string> families) {
        return set([&](Style& s) { s.text.font_fallbacks = std::move(families); });
    }
    Self& font_features(std::vector<std::pair<std::string, std::uint32_t>> features) {
        return set([&](Style& s) { s.text.font_features = std::move(features); });
    }
    Self& text_size(Length l) {
        return set([&](Style& s) { s.text.font_size = l; });
    }
    // px or rem, or a factor of the size as `frac`.
    Self& line_height(Length l) {
        return set([&](Style& s) { s.text.line_height = l; });
    }
    Self& font_weight(float weight) {
        return set([&](Style& s) { s.text.font_weight = weight; });
    }
    // Can only turn italics on; undoing an inherited italic takes writing `false` to the
    // refinement's field directly.
    Self& italic() {
        return set([](Style& s) { s.text.italic = true; });
    }
    // A text with a colour of its own keeps it at paint time, even if an element around it changes
    // the inherited colour; without one, its runs in the inherited colour follow the change.
    Self& text_color(Rgba color) {
        return set([&](Style& s) { s.text.color = color; });
    }
    Self& text_align(TextAlign align) {
        return set([&](Style& s) { s.text.align = align; });
    }
    Self& whitespace_nowrap() {
        return set([](Style& s) { s.text.nowrap = true; });
    }
    Self& truncate() {
        // Both flags go together: `nowrap` asks for a single line, and `truncate` makes the text
        // node keep the box width that the line is cut to.
        return set([](Style& s) {
            s.text.nowrap = true;
            s.text.truncate = true;
        });
    }
    // Leaves `nowrap` alone, since the text has to wrap to fill the permitted lines.
    Self& line_clamp(std::size_t lines) {
        return set([&](Style& s) { s.text.line_clamp = lines; });
    }

private:
    // `Self` must derive from `StyleMethods<Self>` for the cast to be valid, and offer a `style()`
    // that this base can call. `f` has to run exactly once and before returning: the builders
    // capture their parameters by reference, and some move strings or vectors out of them, so a
    // stored `f` would dangle and a second run would write emptied values.
    template <typename F>
    Self& set(F&& f) {
        Self& self = *static_cast<Self*>(this);
        f(self.style());
        return self;
    }
};

// A style patch: refinements (hover, pressed, keyboard focus) are built on one of these.
struct StylePatch : StyleMethods<StylePatch> {
    // Keeps a plain pointer and owns nothing, so the `Style` must outlive the patch. Copies of a
    // patch write to the same `Style`.
    explicit StylePatch(Style& s) : target(&s) {}
    Style& style() { return *target; }
    Style* target;
};

}  // namespace quillon::uikit
