#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The sidebar's pins: folders and items the user keeps at hand.
namespace quillon::app::places {

// A pinned path with the name the user gave it, if any.
struct Pin {
    std::filesystem::path path;
    std::optional<std::string> label;

    bool operator==(const Pin&) const = default;
};

// A window keeps at most this many pins.
inline constexpr std::size_t kMaxPins = 30;

}  // namespace quillon::app::places
