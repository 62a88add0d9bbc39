#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "uikit/base/color.h"

// The maths of the window's animations: easing curves and, for each animator family, the
// style values it gives at eased progress t. They sit with the settings, below every area
// and view that animates; attaching them to elements is the views'.
namespace quillon::app::settings {

using uikit::Rgba;

// ---- Curves: raw progress in [0, 1] to eased progress.

// 1 − (1 − t)^5: the curve of most short transitions.
double ease_out_quint(double t);
double linear(double t);
// A breathing curve between `min` and `max` that starts at their midpoint.
double pulse_between(double min, double max, double t);

// An animation description: how long, whether it loops, and its curve.
enum class Curve : std::uint8_t { linear, ease_out_quint, pulse };
struct AnimationSpec {
    std::chrono::milliseconds duration{0};
    bool repeat = false;
    Curve curve = Curve::linear;
    double pulse_min = 0;  // the bounds of Curve::pulse
    double pulse_max = 1;

    double eased(double t) const;
};

// ---- Animator families. t is the eased progress; distances are logical pixels.

struct FadeOffset {
    double opacity = 1;
    double offset = 0;  // a top margin, a top offset or a bottom offset, as the family says
};

double fade(double t);
// opacity t while the element is being shown, 1 − t while it is being hidden.
double fade_out(double t, bool showing);
// opacity t; top margin `distance` × (1 − t) (the families rise 4, 8 and 10).
FadeOffset fade_and_rise(double t, double distance);
// q = (1 − t)^4: opacity 1 − q; top margin 10 × q.
FadeOffset quart_rise_10(double t);
// q = (1 − t)^4: opacity 1 − q; top margin −8 × q (enters from above).
FadeOffset quart_drop_8(double t);
double quart_fade(double t);
double cubic_fade_in(double t);
// as cubic_fade_in, with a top offset of 3 × (1 − c)^3.
FadeOffset cubic_fade_in_settle(double t);
double cubic_fade_out(double t);
double dim(double t);
double lift_fade(double t);

struct OpacitySize {
    double opacity = 1;
    double size = 0;
};
// opacity 0.35 + 0.65 t; the 72 px tile scaled from 0.88 to 1.
OpacitySize settle(double t);

// The captured colour with its alpha scaled by t.
Rgba ring_fade(const Rgba& color, double t);
// a + (b − a) × t: widths, slots, margins.
double width_between(double a, double b, double t);
// left offset (a + (b − a) × t) × step + 2.
double slide_left(double a, double b, double step, double t);
// top offset (a + (b − a) × t) × step.
double slide_top(double a, double b, double step, double t);
// left margin from a to b, or from b to a when `forward` is false.
double slide_margin(double a, double b, bool forward, double t);
// top margin −(a + (b − a) × t) × lift.
double lift(double a, double b, double lift_px, double t);
// q = (1 − t)^4: opacity 1 − q; bottom offset 0 − q × `distance` in a narrow window,
// 20 − q × 14 otherwise.
FadeOffset panel_rise(double t, bool narrow, double distance);
// The sweeping bar's left edge as a fraction of its parent's width: −0.3 to 1.
double sweep(double t);

struct RingBurst {
    double opacity = 0;
    double outset = 0;  // every offset is −outset
};
RingBurst ring_burst(double t);

// Two pulses, the second weaker: (1 − 0.35 c) × sin²(2πc).
double glow(double t);
double breathe_sine(double t);
double breathe_triangle(double t);

struct IconTransform {
    double opacity = 1;
    double rotation = 0;  // radians
    double scale = 1;
};
IconTransform spin(double t);
IconTransform spin_once(double t);
IconTransform wobble(double t);
IconTransform pop(double t);
// the icon fading in and growing while `set`, fading out at full size otherwise.
IconTransform icon_swap(double t, bool set);

// The RGB channels and the alpha, each lerped from the first colour to the second.
Rgba colour_shift(const Rgba& from, const Rgba& to, double t);

// The highlight share of the result line's flash: rises over the first 22 % to 0.75
// (`emphasis`) or 0.55 and decays to 0 over the rest.
double flash_factor(double t, bool emphasis);
Rgba flash_colour(const Rgba& base, const Rgba& highlight, double t, bool emphasis);

// The weight e of character `index` of `count` in a moving shimmer band.
double shimmer_weight_chip(std::size_t index, std::size_t count, double t);
double shimmer_weight_message(std::size_t index, std::size_t count, double t);
// The colour of a shimmering character: the base colour unless e > 0.01.
Rgba shimmer_colour(const Rgba& base, const Rgba& highlight, double weight);

// One character lit by a shimmer: its bytes in the text, [start, end), and its colour.
struct ShimmerHighlight {
    std::size_t start = 0;
    std::size_t end = 0;
    uikit::Hsla color;
    friend bool operator==(const ShimmerHighlight&, const ShimmerHighlight&) = default;
};

// The characters a shimmer band lights in one frame, in text order, made one at a time
// as the caller steps through them; characters outside the band are passed over. The
// text must outlive the range.
class ShimmerHighlights {
public:
    enum class Band : std::uint8_t { wide, narrow };

    ShimmerHighlights(std::string_view text, double t, const Rgba& base, const Rgba& highlight, Band band);

    class iterator {
    public:
        using value_type = ShimmerHighlight;
        using difference_type = std::ptrdiff_t;

        iterator() = default;
        const ShimmerHighlight& operator*() const { return current_; }
        const ShimmerHighlight* operator->() const { return &current_; }
        iterator& operator++() {
            advance();
            return *this;
        }
        void operator++(int) { advance(); }
        friend bool operator==(const iterator& it, std::default_sentinel_t) { return it.done_; }

    private:
        friend class ShimmerHighlights;
        explicit iterator(const ShimmerHighlights* range) : range_(range) { advance(); }
        void advance();

        const ShimmerHighlights* range_ = nullptr;
        std::size_t offset_ = 0;  // the byte where the next character starts
        std::size_t index_ = 0;   // that character's index
        ShimmerHighlight current_;
        bool done_ = true;
    };

    iterator begin() const { return iterator(this); }
    std::default_sentinel_t end() const { return {}; }

private:
    std::string_view text_;
    std::size_t count_ = 0;  // characters in the text
    double t_ = 0;
    Rgba base_;
    Rgba highlight_;
    Band band_ = Band::wide;
};

// The wide band (a quarter of the text wide, at least 1.5 characters), as the assistant's
// indexing chip sweeps it; t is the progress of one sweep.
ShimmerHighlights shimmer_highlights(std::string_view text, double t, const Rgba& base, const Rgba& highlight);
// The narrow band of fixed width and softer peak, as the chat's thinking text sweeps it.
ShimmerHighlights fixed_shimmer_highlights(std::string_view text, double t, const Rgba& base, const Rgba& highlight);

// Cross-fade: layer `layer` fades in when it is the chosen `state`, out otherwise.
double crossfade_opacity(int layer, int state, double t);

// The appear progress of a card shown at `started`: 1 − (1 − min(elapsed / 0.15 s, 1))^3.
double appear_progress(std::chrono::steady_clock::duration elapsed);

}  // namespace quillon::app::settings
