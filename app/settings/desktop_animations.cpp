/*
 * Finds out whether the desktop wants animations and records the opposite in a process-wide flag.
 * The desktop names choose one source, the kdeglobals file or the gsettings program, and only that
 * one is consulted. A missing file, a failed program or an unreadable value counts as permission,
 * so only a clear "off" disables animations.
 */
#include "app/settings/desktop_animations.h"

#include <charconv>
#include <filesystem>
#include <vector>

#include "core/ascii.h"
#include "core/sys/environment.h"
#include "core/sys/read_file.h"
#include "linux/system.h"

namespace quillon::app::settings {
namespace {

// A floating-point number filling the whole text, as the desktop writes them ("0", "0.0",
// "+1", "1e-1").
std::optional<double> parse_number(std::string_view text) {
    // std::from_chars does not accept a leading plus sign, so it is removed first.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters: "0x" gives no number instead of 0, and so leaves
    // animations on.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

AnimationSource source_of_names(const std::vector<std::string>& desktop_names) {
    // The comparison is exact, so it relies on the names arriving in lower case.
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

// Starts as false, so views animate until the desktop's answer has been stored.
std::atomic<bool> animations_off{false};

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
        // Moves past the newline, or to the end when the last line has none, so every pass
        // shortens `rest` and the loop ends.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.starts_with('[')) {
            // Any other header leaves the section, so the same key elsewhere in the file has no
            // effect.
            in_kde = line == "[KDE]";
        } else if (in_kde && line.starts_with(factor)) {
            const std::optional<double> value = parse_number(trim(line.substr(factor.size())));
            // The first factor line decides, and later ones are not read. "0.0" parses to 0 and
            // answers false; "0.5" and "abc" both answer true.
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
        // An XDG_CONFIG_HOME that is set but empty counts as unset and falls back to HOME.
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
        // Calling an empty std::function would throw, so a missing runner is treated like a failed
        // program.
        if (!runner) return std::nullopt;
        return runner("gsettings", args);
    };
    const bool allowed =
        allowed_by(source_of_names(quillon_linux::current_desktop_names()), read_kdeglobals, run_gsettings);
    animations_off.store(!allowed);
    return allowed;
}

}  // namespace quillon::app::settings
