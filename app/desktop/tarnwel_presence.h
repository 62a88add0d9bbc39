#pragma once

#include <string>
#include <variant>

// Whether the maker's sibling application is installed, as a main window keeps it.
namespace quillon::app::desktop {

struct TarnwelAbsent {
    bool operator==(const TarnwelAbsent&) const = default;
};
struct TarnwelPresentVersionUnknown {
    bool operator==(const TarnwelPresentVersionUnknown&) const = default;
};
struct TarnwelPresent {
    std::string version;
    bool operator==(const TarnwelPresent&) const = default;
};
using TarnwelPresence = std::variant<TarnwelAbsent, TarnwelPresentVersionUnknown, TarnwelPresent>;

}  // namespace quillon::app::desktop
