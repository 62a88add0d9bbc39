/*
 * Decides which application opens an item, starts it, and reads or changes the desktop's defaults.
 * An item's file name leads to an extension and then to a kind, and either can select an
 * application from the settings; the disk is asked just whether that application still exists.
 * Launching splits on the application's own extension: a desktop entry is parsed and its Exec line
 * expanded, anything else is run directly with the file as argument. MIME look-ups and process
 * starts are delegated to quillon_linux, with its errors reduced to their text.
 */
#include "app/desktop/open_with.h"

#include <algorithm>
#include <system_error>

#include "core/ascii.h"
#include "core/categories.h"
#include "core/sys/read_file.h"
#include "core/utf8.h"
#include "linux/default_apps.h"
#include "linux/desktop_entry.h"
#include "linux/desktop_launch.h"
#include "linux/exec.h"
#include "linux/mime_glob.h"

namespace quillon::app::desktop {
namespace {

namespace stdfs = std::filesystem;

// Both tables are indexed by the numeric value of AppKind, so their order must match the enum:
// AppKind::pdf is 4 and selects "pdf" and "application/pdf". code_editor and text share
// "text/plain", so a system default set for that type shows up under both.
constexpr std::array<std::string_view, 8> kKindKeys = {"code_editor", "text",  "markdown", "image",
                                                       "pdf",         "video", "audio",    "archive"};
constexpr std::array<std::string_view, 8> kKindMimeTypes = {"text/plain", "text/plain",      "text/markdown",
                                                            "image/png",  "application/pdf", "video/mp4",
                                                            "audio/mpeg", "application/zip"};

constexpr std::string_view kSystemChoiceKept = "the desktop kept its previous choice";

// The text after the last dot of the file name, as it is written.
std::optional<std::string> raw_extension(const stdfs::path& path) {
    // A path ending in a slash has no file name and so no extension.
    if (!path.has_filename()) return std::nullopt;
    const std::string name = path.filename().native();
    const std::optional<std::string_view> extension = name_extension(name);
    if (!extension || extension->empty() || !is_valid_utf8(*extension)) return std::nullopt;
    // The view points into the local name, so a copy has to be returned.
    return std::string(*extension);
}

// The error_code overload keeps a failed look-up from throwing. Symbolic links are followed, so a
// link whose target is gone counts as missing.
bool file_exists(const stdfs::path& path) {
    std::error_code error;
    return stdfs::exists(stdfs::status(path, error));
}

// The Exec value with " %f" added when it takes no file once "%%" is set aside.
std::string exec_with_file_code(std::string exec) {
    // "%%" stands for a literal percent sign and must not combine with the next letter. "run
    // 50%%f" is searched as "run 50f", holds no file code and becomes "run 50%%f %f", while "view
    // %U" stays as it is.
    std::string without_percents;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec.compare(i, 2, "%%") == 0) {
            ++i;
            continue;
        }
        without_percents += exec[i];
    }
    const bool takes_file =
        std::ranges::any_of(std::array<std::string_view, 4>{"%f", "%F", "%u", "%U"},
                            [&](std::string_view code) { return without_percents.find(code) != std::string::npos; });
    if (!takes_file) exec += " %f";
    return exec;
}

// The entry is read afresh from disk at each launch, whereas desktop_app_name goes through a
// cache.
std::expected<void, std::string> launch_desktop_entry(const stdfs::path& app, const stdfs::path& file) {
    std::expected<std::string, SystemError> text = read_file(app);
    if (!text) return std::unexpected(text.error().text);
    if (!is_valid_utf8(*text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
    const std::optional<quillon_linux::DesktopEntry> entry = quillon_linux::parse_desktop_entry(*text);
    if (!entry) return std::unexpected(std::string("not an application"));
    // A line without a word names no program, whatever file code would be added to it.
    std::vector<quillon_linux::LaunchCommand> commands;
    // An Exec of blanks would otherwise gain " %f", making the opened file itself the first word
    // of the command. With the check, the launcher receives an empty list instead.
    if (entry->exec.find_first_not_of(" \t") != std::string::npos) {
        const stdfs::path files[] = {file};
        commands = quillon_linux::expand_exec_line(exec_with_file_code(entry->exec), files);
    }
    if (auto started = quillon_linux::launch_desktop_app(commands); !started)
        return std::unexpected(started.error().text);
    return {};
}

}  // namespace

std::optional<AppKind> app_kind_at(std::uint8_t index) {
    if (index >= kAppKinds.size()) return std::nullopt;
    return kAppKinds[index];
}

std::string_view app_kind_key(AppKind kind) {
    return kKindKeys[static_cast<std::size_t>(kind)];
}

std::string_view kind_mime_type(AppKind kind) {
    return kKindMimeTypes[static_cast<std::size_t>(kind)];
}

std::map<AppKind, std::optional<stdfs::path>> system_default_apps() {
    std::map<AppKind, std::optional<stdfs::path>> apps;
    // A kind without a default is stored as an empty optional, so the map holds a key for each of
    // the eight kinds.
    for (AppKind kind : kAppKinds) apps[kind] = quillon_linux::default_app_for_mime(kind_mime_type(kind));
    return apps;
}

std::optional<std::string> lower_extension(const stdfs::path& path) {
    std::optional<std::string> extension = raw_extension(path);
    if (!extension) return std::nullopt;
    return ascii_lower(*extension);
}

// The comparison uses the extension as written, so "x.DESKTOP" is treated as a program. A missing
// extension compares unequal.
bool is_desktop_entry(const stdfs::path& app) {
    return raw_extension(app) == "desktop";
}

std::string desktop_app_name(const stdfs::path& app) {
    if (std::optional<quillon_linux::DesktopEntry> entry = quillon_linux::load_desktop_entry_cached(app))
        return entry->name;
    if (!app.has_filename()) return lossy_utf8(app.native());
    return lossy_utf8(app.stem().native());
}

std::optional<AppKind> item_app_kind(const stdfs::path& item) {
    if (!item.has_filename()) return std::nullopt;
    // These extensions are settled before the category look-up, whose categories have no case here
    // for markdown, plain text or PDF. Since the extension is lower-cased, "NOTES.MD" gives
    // markdown.
    if (const std::optional<std::string> extension = lower_extension(item)) {
        if (*extension == "md" || *extension == "markdown") return AppKind::markdown;
        if (*extension == "txt" || *extension == "text") return AppKind::text;
        if (*extension == "pdf") return AppKind::pdf;
    }
    // The name is classed as a file's without asking the disk, so the item need not exist.
    switch (category_of(item.filename().native(), EntryKind::file)) {
        case FileCategory::image:
            return AppKind::image;
        case FileCategory::video:
            return AppKind::video;
        case FileCategory::audio:
            return AppKind::audio;
        case FileCategory::code:
            return AppKind::code_editor;
        case FileCategory::archive:
            return AppKind::archive;
        default:
            return std::nullopt;
    }
}

std::optional<stdfs::path> app_chosen_for(const settings::Settings& settings, const stdfs::path& item) {
    if (const std::optional<std::string> extension = lower_extension(item)) {
        // An entry for the extension has three outcomes. An empty value ends the search with none,
        // which hands the item to the desktop's default; an existing application is returned; one
        // whose file is gone falls through to the kind. If the choice for "md" was uninstalled,
        // the "markdown" entry in default_apps is tried next.
        if (const auto it = settings.default_types.find(*extension); it != settings.default_types.end()) {
            if (!it->second) return std::nullopt;
            if (file_exists(*it->second)) return stdfs::path(*it->second);
        }
    }
    const std::optional<AppKind> kind = item_app_kind(item);
    if (!kind) return std::nullopt;
    const auto it = settings.default_apps.find(std::string(app_kind_key(*kind)));
    if (it == settings.default_apps.end() || !file_exists(it->second)) return std::nullopt;
    return stdfs::path(it->second);
}

// Success means that the start worked; nothing here waits for the program or sees its exit status.
std::expected<void, std::string> launch_with_app(const stdfs::path& app, const stdfs::path& file) {
    if (is_desktop_entry(app)) return launch_desktop_entry(app, file);
    if (auto started = quillon_linux::spawn_detached(app.native(), {file.native()}); !started)
        return std::unexpected(started.error().text);
    return {};
}

std::expected<void, std::string> set_system_default_app(std::string_view mime_type, const stdfs::path& app) {
    if (auto set = quillon_linux::set_default_app(app, mime_type); !set) return std::unexpected(set.error().text);
    const std::optional<stdfs::path> now = quillon_linux::default_app_for_mime(mime_type);
    // Just the file names are compared, because the same entry may be found in another
    // applications directory than the one passed in. Two entries called "viewer.desktop" in
    // different directories thus count as the same application.
    if (!now || now->filename() != app.filename()) return std::unexpected(std::string(kSystemChoiceKept));
    return {};
}

std::vector<stdfs::path> open_with_lookup(const std::vector<stdfs::path>& items) {
    if (items.empty()) return {};
    // The first item alone decides the list; further items of other types do not narrow it.
    const std::optional<std::string> mime_type = quillon_linux::guess_mime_type(items.front());
    if (!mime_type) return {};
    return quillon_linux::desktop_files_for_mime(*mime_type);
}

}  // namespace quillon::app::desktop
