/*
 * Collects facts about the system and formats them, with the settings, into a short text report.
 * Gathering reads the environment and system files, while formatting works from the facts passed
 * in, so a report can be produced from made-up facts too. A fact that could not be read does not
 * stop the report; it is left blank or replaced by a placeholder.
 */
#include "app/settings/logging/diagnostics.h"

#include <filesystem>
#include <string_view>

#include <fmt/format.h>

#include "app/settings/logging/logger.h"
#include "core/ascii.h"
#include "core/path.h"
#include "core/sys/environment.h"
#include "core/sys/read_file.h"
#include "core/utf8.h"

namespace quillon::app::settings::logging {
namespace {

namespace stdfs = std::filesystem;

std::optional<std::string> utf8_env(const char* name) {
    auto value = env_value(name);
    // A value that is not valid UTF-8 is treated as unset, so the report shows "-" for it.
    if (!value || !is_valid_utf8(*value)) return std::nullopt;
    return value;
}

constexpr const char* build_profile() {
#ifdef NDEBUG
    return "release";
#else
    return "debug";
#endif
}

constexpr const char* architecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "x86";
#elif defined(__riscv)
    return "riscv64";
#else
    return "unknown";
#endif
}

}  // namespace

SystemFacts gather_system_facts() {
    SystemFacts facts;
    if (auto text = read_file("/etc/os-release")) facts.os_release = std::move(*text);
    if (auto text = read_file("/proc/sys/kernel/osrelease")) facts.kernel_release = std::move(*text);
    facts.appimage = env_value("APPIMAGE").has_value();
    std::error_code ignored;
    // The overload with an error code gives an empty path on failure instead of throwing.
    facts.executable = stdfs::read_symlink("/proc/self/exe", ignored).string();
    facts.lang = utf8_env("LANG");
    facts.desktop = utf8_env("XDG_CURRENT_DESKTOP");
    facts.session = utf8_env("XDG_SESSION_TYPE");
    facts.wayland = env_value("WAYLAND_DISPLAY").has_value();
    facts.x11 = env_value("DISPLAY").has_value();
    return facts;
}

std::string os_pretty_name(const std::optional<std::string>& os_release) {
    if (!os_release) return "Linux";
    std::string_view rest = *os_release;
    // Walks the text line by line and returns at the first PRETTY_NAME line; a missing file or a
    // text without that line gives "Linux".
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        if (line.starts_with("PRETTY_NAME=")) {
            // "PRETTY_NAME=" is 12 characters long. A carriage return has to go before the quotes,
            // since it would otherwise hide the closing one.
            std::string_view value = line.substr(12);
            if (value.ends_with('\r')) value.remove_suffix(1);
            while (value.starts_with('"')) value.remove_prefix(1);
            while (value.ends_with('"')) value.remove_suffix(1);
            return std::string(value);
        }
        // The last line may lack a newline. Without this break, npos + 1 would wrap to 0, nothing
        // would be removed and the loop would never end.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return "Linux";
}

std::string install_kind(std::string_view executable) {
    // The system directories are tested first, so a path such as /usr/build/app is still a system
    // package.
    if (path_within(executable, "/usr") || path_within(executable, "/opt")) return "system package";
    // Whole path components are compared: /home/me/build/app is a development build, while
    // /home/me/builds/app is portable.
    for (const auto& part : stdfs::path(executable))
        if (part == "target" || part == "build") return "development build";
    return "portable";
}

std::string format_diagnostics(const SystemFacts& facts, const DiagnosticsSettings& settings, bool debug) {
    // The AppImage mark wins over the path, and then no path is printed. Otherwise the path goes
    // through redact_home before it enters the report.
    const std::string install = facts.appimage ? std::string("AppImage")
                                               : fmt::format("{} ({})", install_kind(facts.executable),
                                                             redact_home(lossy_utf8(facts.executable)));
    const auto word = [](const std::optional<std::string>& value) { return value ? *value : std::string("-"); };
    const auto chosen = [](const std::optional<std::string>& value) { return value ? *value : std::string("auto"); };
    // Arguments fill the braces by position, so a new field needs its place in both lists. The
    // kernel text is trimmed because the proc file ends in a newline, which would break the line.
    return fmt::format(
        "Quillon {} ({}, linux-{})\n"
        "system: {}, kernel {}\n"
        "install: {}\n"
        "locale: {}\n"
        "desktop: {} session={} wayland={} x11={}\n"
        "settings: view={} sort={} hidden={} enter={} scope={} icons={} editor={} terminal={} auto_update={} "
        "debug={}",
        QUILLON_VERSION, build_profile(), architecture(), os_pretty_name(facts.os_release),
        facts.kernel_release ? trim(*facts.kernel_release) : std::string_view(), install, word(facts.lang),
        word(facts.desktop), word(facts.session), facts.wayland, facts.x11, settings.view, settings.sort,
        settings.hidden, settings.enter, settings.scope, settings.icons, chosen(settings.editor),
        chosen(settings.terminal), settings.auto_update, debug);
}

std::string diagnostics_report(const DiagnosticsSettings& settings) {
    // Debug logging is read at the time of the call, so the report shows its current state.
    return format_diagnostics(gather_system_facts(), settings, debug_logging());
}

}  // namespace quillon::app::settings::logging
