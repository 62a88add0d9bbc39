#pragma once

#include <optional>
#include <string_view>

namespace quillon_linux {

// A read-only view of an environment block ("NAME=value" strings up to a null
// pointer). The default view reads the process's own environment at each lookup;
// functions that consult the environment take one so tests can hand them another.
class EnvironmentView {
public:
    EnvironmentView() = default;
    // `block` must outlive the view.
    explicit EnvironmentView(const char* const* block) : block_(block) {}

    // The value of `name`; an empty value is present.
    std::optional<std::string_view> get(std::string_view name) const;

    // The block itself, for walking every entry.
    const char* const* block() const;

private:
    const char* const* block_ = nullptr;  // null: the process's environment
};

}  // namespace quillon_linux
