#pragma once

#include <optional>

namespace quillon::uikit {

// A style length: logical pixels, rems of the window, a fraction of the parent, or auto.
struct Length {
    enum class Unit { Px, Rem, Fraction, Auto };
    Unit unit = Unit::Auto;
    float value = 0;
    friend bool operator==(const Length&, const Length&) = default;

    // Pixels for this length, or none for auto (and for a fraction of an unknown parent).
    std::optional<float> resolve(float rem_size, std::optional<float> parent) const {
        switch (unit) {
            case Unit::Px:
                return value;
            case Unit::Rem:
                return value * rem_size;
            case Unit::Fraction:
                if (!parent) return std::nullopt;
                return value * *parent;
            case Unit::Auto:
                return std::nullopt;
        }
        return std::nullopt;
    }
};

inline Length px(float v) {
    return {Length::Unit::Px, v};
}
inline Length rem(float v) {
    return {Length::Unit::Rem, v};
}
inline Length frac(float v) {
    return {Length::Unit::Fraction, v};
}
inline Length pct(float v) {
    return {Length::Unit::Fraction, v / 100};
}
inline Length auto_() {
    return {};
}

}  // namespace quillon::uikit
