/*
 * Computes animation values as pure functions of progress, with no clock or stored state of their
 * own. AnimationSpec::eased turns raw progress into eased progress, which the style functions turn
 * into opacities, offsets, sizes and colours. Some clamp their input through clamp01; the others
 * extrapolate outside [0, 1], so their callers must keep t in range. The shimmer functions weigh
 * characters by distance from a moving centre, and ShimmerHighlights walks the text with those
 * weights, yielding just the lit ones.
 */
#include "app/settings/animation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/utf8.h"

namespace quillon::app::settings {
namespace {

constexpr double kTau = 2 * std::numbers::pi;

double clamp01(double t) {
    return std::clamp(t, 0.0, 1.0);
}

// The share still to go: 1 at t = 0, 0.0625 at 0.5 and 0 at 1. Callers use it for the remaining
// offset and its complement for opacity.
double quart(double t) {
    return std::pow(1 - t, 4);
}

}  // namespace

double ease_out_quint(double t) {
    return 1 - std::pow(1 - t, 5);
}

double linear(double t) {
    return t;
}

// Averaging s with its cube stays within [−1, 1] but lingers nearer the midpoint than a plain
// sine. Between 0.4 and 0.8 it gives 0.6 at t = 0, 0.8 at 0.25 and 0.4 at 0.75.
double pulse_between(double min, double max, double t) {
    const double s = std::sin(kTau * t);
    const double b = (s + s * s * s) / 2;
    return min + (max - min) * (b + 1) / 2;
}

double AnimationSpec::eased(double t) const {
    switch (curve) {
        case Curve::linear:
            return linear(t);
        case Curve::ease_out_quint:
            return ease_out_quint(t);
        case Curve::pulse:
            return pulse_between(pulse_min, pulse_max, t);
    }
    // Reached just for a value outside the enumerators; progress then passes through unchanged.
    return t;
}

double fade(double t) {
    return t;
}

double fade_out(double t, bool showing) {
    return showing ? t : 1 - t;
}

FadeOffset fade_and_rise(double t, double distance) {
    return {t, distance * (1 - t)};
}

FadeOffset quart_rise_10(double t) {
    const double q = quart(t);
    return {1 - q, 10 * q};
}

FadeOffset quart_drop_8(double t) {
    const double q = quart(t);
    return {1 - q, -8 * q};
}

double quart_fade(double t) {
    return 1 - quart(t);
}

double cubic_fade_in(double t) {
    return 1 - std::pow(1 - clamp01(t), 3);
}

FadeOffset cubic_fade_in_settle(double t) {
    const double rest = std::pow(1 - clamp01(t), 3);
    return {1 - rest, 3 * rest};
}

double cubic_fade_out(double t) {
    return std::pow(1 - clamp01(t), 3);
}

double dim(double t) {
    return 1 - 0.55 * t;
}

double lift_fade(double t) {
    return 0.4 + 0.6 * t;
}

OpacitySize settle(double t) {
    return {0.35 + 0.65 * t, (0.88 + 0.12 * t) * 72};
}

Rgba ring_fade(const Rgba& color, double t) {
    Rgba out = color;
    out.a = static_cast<float>(color.a * t);
    return out;
}

double width_between(double a, double b, double t) {
    return a + (b - a) * t;
}

double slide_left(double a, double b, double step, double t) {
    return (a + (b - a) * t) * step + 2;
}

double slide_top(double a, double b, double step, double t) {
    return (a + (b - a) * t) * step;
}

double slide_margin(double a, double b, bool forward, double t) {
    return forward ? a + (b - a) * t : b + (a - b) * t;
}

double lift(double a, double b, double lift_px, double t) {
    return -(a + (b - a) * t) * lift_px;
}

// In a wide window the offset goes from 6 to 20, in a narrow one from −distance to 0; `distance`
// is ignored when wide.
FadeOffset panel_rise(double t, bool narrow, double distance) {
    const double q = quart(t);
    const double base = narrow ? 0 : 20;
    const double d = narrow ? distance : 14;
    return {1 - q, base - q * d};
}

double sweep(double t) {
    return 1.3 * t - 0.3;
}

RingBurst ring_burst(double t) {
    return {0.85 * (1 - t), 7 * t};
}

// The peaks are 0.9125 at c = 0.25 and 0.7375 at 0.75, with 0 at the start, middle and end.
double glow(double t) {
    const double c = clamp01(t);
    const double s = std::sin(kTau * c);
    return (1 - 0.35 * c) * s * s;
}

// Runs from 0.55 up to 1 at t = 0.5 and back, so a repeat joins without a jump.
double breathe_sine(double t) {
    return 0.55 + 0.45 * (0.5 - 0.5 * std::cos(kTau * t));
}

double breathe_triangle(double t) {
    return 0.55 + 0.45 * (1 - std::abs(2 * t - 1));
}

IconTransform spin(double t) {
    return {1, kTau * t, 1};
}

// One full turn that slows down: halfway through, 0.9375 of it is done.
IconTransform spin_once(double t) {
    return {1, kTau * (1 - quart(t)), 1};
}

IconTransform wobble(double t) {
    return {0.85 + 0.15 * std::cos(kTau * t), 0.07 * std::sin(kTau * t), 1};
}

IconTransform pop(double t) {
    return {1, 0, 1 + 0.35 * std::sin(std::numbers::pi * t)};
}

IconTransform icon_swap(double t, bool set) {
    if (set) return {t, 0, 0.75 + 0.25 * t};
    return {1 - t, 0, 1};
}

Rgba colour_shift(const Rgba& from, const Rgba& to, double t) {
    auto lerp = [t](float a, float b) { return static_cast<float>(a + (b - a) * t); };
    return {lerp(from.r, to.r), lerp(from.g, to.g), lerp(from.b, to.b), lerp(from.a, to.a)};
}

// b is the share of the base colour: it falls from 1 to 0 by c = 0.22, then returns to 1 on a
// cubic ease-in-out. At c = 0.61, v is 0.5 and b is 0.5, giving 0.275 without emphasis.
double flash_factor(double t, bool emphasis) {
    const double c = clamp01(t);
    double b;
    if (c < 0.22) {
        const double u = 1 - c / 0.22;
        b = u * u * u;
    } else {
        const double v = clamp01((c - 0.22) / 0.78);
        b = v < 0.5 ? 4 * v * v * v : 1 - std::pow(2 - 2 * v, 3) / 2;
    }
    const double k = emphasis ? 0.75 : 0.55;
    return k * (1 - b);
}

Rgba flash_colour(const Rgba& base, const Rgba& highlight, double t, bool emphasis) {
    return colour_shift(base, highlight, flash_factor(t, emphasis));
}

double shimmer_weight_chip(std::size_t index, std::size_t count, double t) {
    const double n = static_cast<double>(count);
    const double w = std::max(0.25 * n, 1.5);
    // The centre runs from 2.5 widths before the text to 2.5 widths past it. For 20 characters w
    // is 5 and it moves from −12.5 to 32.5; at both ends the weight is below the 0.01 cutoff, so a
    // looping sweep starts and stops unlit.
    const double centre = (5 * w + n) * t - 2.5 * w;
    const double d = (static_cast<double>(index) - centre) / w;
    return std::exp(-d * d);
}

double shimmer_weight_message(std::size_t index, std::size_t count, double t) {
    const double centre = (static_cast<double>(count) + 15) * t - 7.5;
    const double d = (static_cast<double>(index) - centre) / 3;
    return 0.7 * std::exp(-d * d);
}

Rgba shimmer_colour(const Rgba& base, const Rgba& highlight, double weight) {
    if (weight <= 0.01) return base;
    return colour_shift(base, highlight, weight);
}

ShimmerHighlights::ShimmerHighlights(std::string_view text, double t, const Rgba& base, const Rgba& highlight,
                                     Band band)
    : text_(text), t_(t), base_(base), highlight_(highlight), band_(band) {
    // Characters are counted first because the band's width and path depend on the total. Both
    // decoding loops need a length of at least 1 to move on.
    for (std::size_t at = 0; at < text.size(); ++count_) at += decode_utf8(text, at).length;
}

// Steps to the next lit character or sets done_. The iterator points into its range, so the range
// must outlive it.
void ShimmerHighlights::iterator::advance() {
    const ShimmerHighlights& r = *range_;
    while (offset_ < r.text_.size()) {
        const std::size_t start = offset_;
        // Counted for unlit characters too, so the index stays the position in the text.
        const std::size_t index = index_++;
        offset_ += decode_utf8(r.text_, start).length;
        const double weight = r.band_ == Band::wide ? shimmer_weight_chip(index, r.count_, r.t_)
                                                    : shimmer_weight_message(index, r.count_, r.t_);
        // The same cutoff as in shimmer_colour; change them together, or characters in the base
        // colour would be yielded or lit ones lost.
        if (weight <= 0.01) continue;
        current_ = ShimmerHighlight{start, offset_, uikit::to_hsla(shimmer_colour(r.base_, r.highlight_, weight))};
        done_ = false;
        return;
    }
    done_ = true;
}

ShimmerHighlights shimmer_highlights(std::string_view text, double t, const Rgba& base, const Rgba& highlight) {
    return ShimmerHighlights(text, t, base, highlight, ShimmerHighlights::Band::wide);
}

ShimmerHighlights fixed_shimmer_highlights(std::string_view text, double t, const Rgba& base, const Rgba& highlight) {
    return ShimmerHighlights(text, t, base, highlight, ShimmerHighlights::Band::narrow);
}

double crossfade_opacity(int layer, int state, double t) {
    return layer == state ? t : 1 - t;
}

double appear_progress(std::chrono::steady_clock::duration elapsed) {
    // A negative elapsed time counts as 0. At 75 ms, t is 0.5 and the result 0.875.
    const double seconds = std::max(0.0, std::chrono::duration<double>(elapsed).count());
    const double t = std::min(seconds / 0.15, 1.0);
    return 1 - std::pow(1 - t, 3);
}

}  // namespace quillon::app::settings
