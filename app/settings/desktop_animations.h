#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Whether the desktop asks for animations; the views that animate (animation.h) honour it.
namespace quillon::app::settings {

// Set once by desktop_animations_enabled; the views that honour it draw their resting state.
extern std::atomic<bool> animations_off;

// Runs a helper program without a shell and answers its standard output, or nothing
// when it could not run or failed. The window wires it to the time-limited runner.
using ProgramRunner =
    std::function<std::optional<std::string>(std::string_view program, std::span<const std::string_view> args)>;

// Where the desktop keeps its answer.
enum class AnimationSource : std::uint8_t { kdeglobals, gsettings };
// KDE when any ':'-separated part of XDG_CURRENT_DESKTOP is "kde" in any letter case.
AnimationSource animation_source(std::string_view current_desktop);
// The "[KDE]" section's first AnimationDurationFactor= line: 0 turns animations off.
bool kde_animations_enabled(std::optional<std::string_view> kdeglobals);
// gsettings printing "false" turns animations off; any other output or a failure does not.
bool gnome_animations_enabled(const std::optional<std::string>& gsettings_output);

// The whole decision: reads the kdeglobals text or runs gsettings only when needed.
bool animations_allowed(std::string_view current_desktop,
                        const std::function<std::optional<std::string>()>& read_kdeglobals,
                        const std::function<std::optional<std::string>()>& run_gsettings);

// Asks the desktop (environment, kdeglobals, gsettings through `runner`) and stores the
// opposite in animations_off; answers whether animations are allowed. Runs once, on a
// background thread.
bool desktop_animations_enabled(const ProgramRunner& runner);

}  // namespace quillon::app::settings
