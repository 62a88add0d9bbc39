#include "app/settings/animation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "core/ascii.h"
#include "core/sys/environment.h"
#include "core/sys/read_file.h"
#include "core/utf8.h"
#include "linux/system.h"

namespace quillon::app::settings {
namespace {

constexpr double kTau = 2 * std::numbers::pi;

double clamp01(double t) {
    return std::clamp(t, 0.0, 1.0);
}

double quart(double t) {
    return std::pow(1 - t, 4);
}

// A floating-point number filling the whole text, as the desktop writes them ("0", "0.0",
// "+1", "1e-1").
std::optional<double> parse_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::atomic<bool> animations_off{false};

double ease_out_quint(double t) {
    return 1 - std::pow(1 - t, 5);
}

double linear(double t) {
    return t;
}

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

double glow(double t) {
    const double c = clamp01(t);
    const double s = std::sin(kTau * c);
    return (1 - 0.35 * c) * s * s;
}

double breathe_sine(double t) {
    return 0.55 + 0.45 * (0.5 - 0.5 * std::cos(kTau * t));
}

double breathe_triangle(double t) {
    return 0.55 + 0.45 * (1 - std::abs(2 * t - 1));
}

IconTransform spin(double t) {
    return {1, kTau * t, 1};
}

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
    for (std::size_t at = 0; at < text.size(); ++count_) at += decode_utf8(text, at).length;
}

void ShimmerHighlights::iterator::advance() {
    const ShimmerHighlights& r = *range_;
    while (offset_ < r.text_.size()) {
        const std::size_t start = offset_;
        const std::size_t index = index_++;
        offset_ += decode_utf8(r.text_, start).length;
        const double weight = r.band_ == Band::wide ? shimmer_weight_chip(index, r.count_, r.t_)
                                                    : shimmer_weight_message(index, r.count_, r.t_);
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
    const double seconds = std::max(0.0, std::chrono::duration<double>(elapsed).count());
    const double t = std::min(seconds / 0.15, 1.0);
    return 1 - std::pow(1 - t, 3);
}

namespace {

AnimationSource source_of_names(const std::vector<std::string>& desktop_names) {
    for (const std::string& name : desktop_names)
        if (name == "kde") return AnimationSource::kdeglobals;
    return AnimationSource::gsettings;
}

bool allowed_by(AnimationSource source, const std::function<std::optional<std::string>()>& read_kdeglobals,
                const std::function<std::optional<std::string>()>& run_gsettings) {
    if (source == AnimationSource::kdeglobals) {
        const std::optional<std::string> text = read_kdeglobals();
        return kde_animations_enabled(text ? std::optional<std::string_view>(*text) : std::nullopt);
    }
    return gnome_animations_enabled(run_gsettings());
}

}  // namespace

AnimationSource animation_source(std::string_view current_desktop) {
    return source_of_names(quillon_linux::desktop_names(current_desktop));
}

bool kde_animations_enabled(std::optional<std::string_view> kdeglobals) {
    if (!kdeglobals) return true;
    constexpr std::string_view factor = "AnimationDurationFactor=";
    bool in_kde = false;
    std::string_view rest = *kdeglobals;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = trim(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.starts_with('[')) {
            in_kde = line == "[KDE]";
        } else if (in_kde && line.starts_with(factor)) {
            const std::optional<double> value = parse_number(trim(line.substr(factor.size())));
            return !(value && *value == 0);
        }
    }
    return true;
}

bool gnome_animations_enabled(const std::optional<std::string>& gsettings_output) {
    return !(gsettings_output && trim(*gsettings_output) == "false");
}

bool animations_allowed(std::string_view current_desktop,
                        const std::function<std::optional<std::string>()>& read_kdeglobals,
                        const std::function<std::optional<std::string>()>& run_gsettings) {
    return allowed_by(animation_source(current_desktop), read_kdeglobals, run_gsettings);
}

bool desktop_animations_enabled(const ProgramRunner& runner) {
    auto read_kdeglobals = []() -> std::optional<std::string> {
        std::filesystem::path config;
        if (const auto xdg = env_value("XDG_CONFIG_HOME"); xdg && !xdg->empty()) {
            config = *xdg;
        } else if (const auto home = env_value("HOME"); home && !home->empty()) {
            config = std::filesystem::path(*home) / ".config";
        } else {
            return std::nullopt;
        }
        auto text = read_file(config / "kdeglobals");
        if (!text) return std::nullopt;
        return std::move(*text);
    };
    auto run_gsettings = [&runner]() -> std::optional<std::string> {
        static constexpr std::string_view args[] = {"get", "org.gnome.desktop.interface", "enable-animations"};
        if (!runner) return std::nullopt;
        return runner("gsettings", args);
    };
    const bool allowed =
        allowed_by(source_of_names(quillon_linux::current_desktop_names()), read_kdeglobals, run_gsettings);
    animations_off.store(!allowed);
    return allowed;
}

}  // namespace quillon::app::settings
