#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

// Every file or folder name a model proposes passes through here before the program
// checks it against a folder: one canonical, visible, single-spaced name of at most 255
// bytes that is never a path, "." or "..".
namespace quillon::ai {

// Why a proposal was refused. Callers treat the three alike: the proposal is not used.
enum class PlanNameError : std::uint8_t {
    Empty,     // nothing usable is left
    Invalid,   // a path separator, or "." or ".."
    Rejected,  // the finished name is not a usable single name (only through the extension)
};

// The proposal as one safe name, followed by "." and `extension` when that is non-empty.
// The extension is used as given.
std::expected<std::string, PlanNameError> normalize_plan_name(std::string_view name, std::string_view extension = {});

// normalize_plan_name without the final "." and extension it added, so that the stem
// already fits 255 bytes together with that extension.
std::expected<std::string, PlanNameError> normalize_plan_stem(std::string_view name, std::string_view extension = {});

}  // namespace quillon::ai
