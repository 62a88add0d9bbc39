#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quillon::uikit {

// Names an element across frames: a name alone, a name with a number, or a name with a key.
struct ElementId {
    std::string name;
    std::variant<std::monostate, std::uint64_t, std::string> key;

    ElementId(const char* n) : name(n) {}
    ElementId(std::string_view n) : name(n) {}
    ElementId(std::string_view n, std::uint64_t k) : name(n), key(k) {}
    ElementId(std::string_view n, std::string k) : name(n), key(std::move(k)) {}

    friend bool operator==(const ElementId&, const ElementId&) = default;
    friend auto operator<=>(const ElementId&, const ElementId&) = default;
};

}  // namespace quillon::uikit
