/*
 * Turns the settings file into a Settings value and back, and answers questions about values in
 * memory. The two readers, load_settings and read_settings_document, share settings_document and
 * parse_settings, which judges entries one by one so that a bad one does not spoil the rest.
 * settings_table writes the keys parse_settings looks up, so the two must change together.
 * read_settings_document can mark a path as unreadable and write_settings refuses a marked path,
 * so that read has to come before a save.
 */
#include "app/settings/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>

#include "app/settings/logging/diagnostics.h"
#include "app/settings/start_paths.h"
#include "app/settings/state_file.h"
#include "core/ascii.h"
#include "core/log.h"
#include "core/path.h"
#include "core/sys/read_file.h"
#include "core/utf8.h"
#include "fs/own_files.h"

namespace quillon::app::settings {
namespace {

namespace stdfs = std::filesystem;
using fs::TomlArray;
using fs::TomlTable;
using fs::TomlValue;

constexpr std::string_view kLog = "quillon::settings";

// The pointer looks into `table` and is good only while that table lives unchanged.
const TomlValue* find(const TomlTable& table, std::string_view key) {
    const auto it = table.find(key);
    return it == table.end() ? nullptr : &it->second;
}

// A missing key and a value of another type both give null, so the callers treat them alike.
const std::string* string_at(const TomlTable& table, std::string_view key) {
    const TomlValue* value = find(table, key);
    return value ? value->get_if<std::string>() : nullptr;
}

// A missing key, a value that is not a string or an unknown word leaves the field as it was, which
// in parse_settings means the default. "Dark" is unknown, since words match case-sensitively.
template <class E>
void read_word(const TomlTable& table, std::string_view key, E& field) {
    if (const std::string* text = string_at(table, key))
        if (auto value = setting_from_word<E>(*text)) field = *value;
}

// Only a TOML boolean counts; the number 1 or the string "true" leaves the field alone.
void read_flag(const TomlTable& table, std::string_view key, bool& field) {
    if (const TomlValue* value = find(table, key))
        if (const bool* flag = value->get_if<bool>()) field = *flag;
}

// An empty string is stored as a text that is set, which differs from a field without a value.
void read_text(const TomlTable& table, std::string_view key, std::optional<std::string>& field) {
    if (const std::string* text = string_at(table, key)) field = *text;
}

// An integer or a finite, non-negative float rounded half away from zero, capped at
// 65535; nothing for anything else.
std::optional<std::uint16_t> read_extent(const TomlValue* value) {
    // Examples: 2.5 gives 3, 70000 gives 65535, and -1 or a string gives nothing.
    if (!value) return std::nullopt;
    constexpr std::int64_t cap = std::numeric_limits<std::uint16_t>::max();
    if (const std::int64_t* number = value->get_if<std::int64_t>()) {
        if (*number < 0) return std::nullopt;
        // The cap has to come before the narrowing, which would turn 65536 into 0.
        return static_cast<std::uint16_t>(std::min(*number, cap));
    }
    if (const double* number = value->get_if<double>()) {
        if (!std::isfinite(*number) || *number < 0) return std::nullopt;
        const double rounded = std::round(*number);
        // The comparison is made between doubles, so a value like 1e300 takes the cap and is not
        // converted to an integer that cannot hold it, which would be undefined behaviour.
        return static_cast<std::uint16_t>(rounded >= static_cast<double>(cap) ? cap
                                                                              : static_cast<std::int64_t>(rounded));
    }
    return std::nullopt;
}

// Both number types are taken, because `x = 100` is an integer in TOML and `x = 100.5` a float.
// Negative values pass here, unlike in read_extent.
std::optional<float> read_coordinate(const TomlValue* value) {
    if (!value) return std::nullopt;
    float converted;
    if (const std::int64_t* number = value->get_if<std::int64_t>())
        converted = static_cast<float>(*number);
    else if (const double* number = value->get_if<double>(); number && std::isfinite(*number))
        converted = static_cast<float>(*number);
    else
        return std::nullopt;
    // A finite double beyond the range of float would become an endless window.
    if (!std::isfinite(converted)) return std::nullopt;
    return converted;
}

std::optional<WindowGeometry> read_window(const TomlValue* value) {
    const TomlTable* table = value ? value->get_if<TomlTable>() : nullptr;
    if (!table) return std::nullopt;
    const auto x = read_coordinate(find(*table, "x"));
    const auto y = read_coordinate(find(*table, "y"));
    const auto width = read_coordinate(find(*table, "width"));
    const auto height = read_coordinate(find(*table, "height"));
    // The geometry is kept whole or not at all: one missing coordinate, or a width of 99, discards
    // the other values too.
    if (!x || !y || !width || !height || *width < 100.0f || *height < 100.0f) return std::nullopt;
    WindowGeometry geometry{*x, *y, *width, *height, WindowState::windowed};
    // The window starts out as windowed, so a missing or unknown state needs no branch of its own.
    if (const std::string* state = string_at(*table, "state")) {
        if (*state == "maximized") geometry.state = WindowState::maximized;
        if (*state == "fullscreen") geometry.state = WindowState::fullscreen;
    }
    return geometry;
}

std::vector<TagEntry> read_tags(const TomlValue* value) {
    std::vector<TagEntry> tags;
    const TomlArray* array = value ? value->get_if<TomlArray>() : nullptr;
    if (!array) return tags;
    for (const TomlValue& element : *array) {
        const TomlTable* table = element.get_if<TomlTable>();
        const std::string* name = table ? string_at(*table, "name") : nullptr;
        // The name is the one part a tag cannot do without. An unknown colour falls back to none
        // and a negative use count to 0, and the tag is still kept.
        if (!name) continue;
        TagEntry tag{*name, TagColor::none, 0};
        if (const std::string* color = string_at(*table, "color"))
            tag.color = tag_color_from_name(*color).value_or(TagColor::none);
        if (const TomlValue* used = find(*table, "used"))
            if (const std::int64_t* number = used->get_if<std::int64_t>())
                tag.used = *number < 0 ? 0 : static_cast<std::uint64_t>(*number);
        tags.push_back(std::move(tag));
    }
    return tags;
}

// Entries whose value is not a string are left out one by one, and the rest of the table is still
// used.
std::map<std::string, std::string> read_string_map(const TomlValue* value) {
    std::map<std::string, std::string> out;
    if (const TomlTable* table = value ? value->get_if<TomlTable>() : nullptr)
        for (const auto& [key, entry] : *table)
            if (const std::string* text = entry.get_if<std::string>()) out.emplace(key, *text);
    return out;
}

TomlArray string_array(const std::vector<std::string>& texts) {
    TomlArray array;
    array.reserve(texts.size());
    for (const std::string& text : texts) array.emplace_back(text);
    return array;
}

// Reads a whole file once; nothing when it does not exist.
std::expected<std::optional<std::string>, SystemError> read_once(const stdfs::path& path) {
    auto bytes = read_file(path);
    if (bytes) return std::optional<std::string>(std::move(*bytes));
    // Only a file that does not exist counts as absent. Other failures, such as a denied
    // permission, go back as errors, so the caller can log them.
    if (bytes.error().kind == ErrorKind::NotFound) return std::optional<std::string>();
    return std::unexpected(std::move(bytes.error()));
}

// The file's bytes as its TOML document. Both readers hold to this one rule: bytes that
// are not UTF-8, or not a TOML document, make no settings and the defaults are used.
std::expected<TomlTable, std::string> settings_document(std::string_view bytes) {
    if (!is_valid_utf8(bytes)) return std::unexpected("the file is not UTF-8 text");
    auto document = fs::parse_toml(bytes);
    if (!document) return std::unexpected(std::move(document.error().message));
    return std::move(*document);
}

}  // namespace

// The enumerators' numbers index the arrays with no bounds check, so the order of the names must
// follow the enumerations. A new enumerator needs a name here before a value of it reaches this
// function.
logging::DiagnosticsSettings diagnostics_settings(const Settings& settings) {
    static constexpr std::string_view views[] = {"Compact", "Details", "Preview", "Grid"};
    static constexpr std::string_view sorts[] = {"Name", "Modified", "Created", "Size", "Kind"};
    static constexpr std::string_view hidden[] = {"Hide", "Show", "Only"};
    static constexpr std::string_view enter[] = {"Rename", "Open"};
    static constexpr std::string_view scopes[] = {"Folder", "Subfolders", "Home"};
    static constexpr std::string_view icons[] = {"Flat", "Glass"};
    logging::DiagnosticsSettings out;
    out.view = views[static_cast<std::size_t>(settings.view)];
    out.sort = sorts[static_cast<std::size_t>(settings.sort)];
    out.hidden = hidden[static_cast<std::size_t>(settings.hidden)];
    out.enter = enter[static_cast<std::size_t>(settings.enter_key)];
    out.scope = scopes[static_cast<std::size_t>(settings.search_scope)];
    out.icons = icons[static_cast<std::size_t>(settings.icon_style)];
    out.editor = settings.editor;
    out.terminal = settings.terminal;
    out.auto_update = settings.auto_update;
    return out;
}

// Only values that Settings holds are filled in. The live fields for the default file manager, the
// AI privacy mode and the AI knowledge default stay at the struct's own initial values until
// someone else sets them.
LiveSettingValues LiveSettingValues::of(const Settings& settings) {
    LiveSettingValues live;
    live.theme = settings.theme;
    live.view = settings.view;
    live.sort = settings.sort;
    live.sort_descending = settings.sort_descending;
    live.folders_first = settings.folders_first;
    live.hidden = settings.hidden;
    return live;
}

// Tells whether `choice` names the value already in force. What the window can hold apart from the
// settings is read from `live`, the rest from `settings`.
bool setting_has_value(const Settings& settings, const LiveSettingValues& live, const SettingChoice& choice) {
    // An enumeration gives its number and a bool gives 0 or 1, so either can be compared with the
    // choice's value byte.
    const auto byte = [](auto value) { return static_cast<std::uint8_t>(value); };
    const auto place_listed = [&choice](const std::vector<std::string>& places) {
        // The range is tested before the cast, so place_key is only asked about places below
        // standard_place_count; a value beyond that counts as not listed.
        if (choice.value >= standard_place_count) return false;
        const std::string_view key = place_key(static_cast<StandardPlace>(choice.value));
        return std::find(places.begin(), places.end(), key) != places.end();
    };
    const auto text_is = [&choice](const std::optional<std::string>& field) {
        // No text matches only a field without a value. A field holding an empty string does not
        // equal a choice without text.
        if (!field) return !choice.text.has_value();
        return choice.text && *choice.text == *field;
    };
    std::uint8_t current = 0;
    // Settings with a plain value store it in `current` for the comparison at the end; places,
    // texts and the default file manager have rules of their own and return directly.
    switch (choice.setting) {
        case SettingId::theme:
            current = byte(live.theme);
            break;
        case SettingId::view:
            current = byte(live.view);
            break;
        case SettingId::sort:
            current = byte(live.sort);
            break;
        case SettingId::sort_direction:
            current = byte(live.sort_descending);
            break;
        case SettingId::folders_first:
            current = byte(live.folders_first);
            break;
        case SettingId::hidden:
            current = byte(live.hidden);
            break;
        case SettingId::git_status:
            current = byte(settings.git_status);
            break;
        case SettingId::folder_sizes:
            current = byte(settings.folder_sizes);
            break;
        case SettingId::info_key:
            current = byte(settings.info_key);
            break;
        case SettingId::striped_rows:
            current = byte(settings.striped_rows);
            break;
        case SettingId::auto_update:
            current = byte(settings.auto_update);
            break;
        case SettingId::swipe_navigation:
            current = byte(settings.swipe_navigation);
            break;
        case SettingId::reopen_last_session:
            current = byte(settings.reopen_last_session);
            break;
        case SettingId::reopen_last_tabs:
            current = byte(settings.reopen_last_tabs);
            break;
        case SettingId::debug_mode:
            current = byte(settings.debug_mode);
            break;
        case SettingId::icon_style:
            current = byte(settings.icon_style);
            break;
        case SettingId::time_format:
            current = byte(settings.time_format);
            break;
        case SettingId::sidebar_place:
            // The list names the hidden places, so a place is on when it is not listed. For a
            // listed place and a choice of off, the negation gives false, which equals `on`, and
            // the answer is true.
            return !place_listed(settings.hidden_places) == choice.on;
        case SettingId::dock_menu:
            current = byte(settings.dock_menu);
            break;
        case SettingId::dock_pins:
            current = byte(settings.dock_pins);
            break;
        case SettingId::dock_place:
            // This list names the places shown, the reverse of the sidebar's, so there is no
            // negation.
            return place_listed(settings.dock_places) == choice.on;
        case SettingId::search_scope:
            current = byte(settings.search_scope);
            break;
        case SettingId::enter_key:
            current = byte(settings.enter_key);
            break;
        case SettingId::editor:
            return text_is(settings.editor);
        case SettingId::terminal:
            return text_is(settings.terminal);
        case SettingId::terminal_shell:
            return text_is(settings.terminal_shell);
        case SettingId::default_file_manager:
            // A live value of 2 equals no choice, not even a choice of 2.
            return live.default_file_manager != 2 && live.default_file_manager == choice.value;
        case SettingId::ai_enabled:
            current = byte(settings.ai_enabled);
            break;
        case SettingId::ai_privacy_mode:
            current = live.ai_privacy_mode;
            break;
        case SettingId::ai_knowledge_default:
            current = live.ai_knowledge_default;
            break;
        default:
            return false;
    }
    return current == choice.value;
}

// The values are gathered in a fresh Settings and moved into `out` at the end. Nothing `out` held
// before survives, so a key missing from the document returns to its default instead of keeping an
// earlier value.
void parse_settings(Settings& out, const TomlTable& doc) {
    Settings s;
    read_word(doc, "theme", s.theme);
    read_word(doc, "view", s.view);
    // This must come before `icon_size`, whose grid entry then wins when both keys are present. A
    // string other than "small" or "large" gives 64. settings_table writes only `icon_size`, so a
    // save carries the size over to that key.
    if (const std::string* grid = string_at(doc, "grid_size"))
        s.icon_size.grid = *grid == "small" ? 48 : *grid == "large" ? 96 : 64;
    // The entries are named by the view mode words. A size that is not an integer from 0 to 65535
    // is skipped, and that mode keeps the size it has.
    if (const TomlValue* value = find(doc, "icon_size"))
        if (const TomlTable* sizes = value->get_if<TomlTable>())
            for (const ViewMode mode : {ViewMode::compact, ViewMode::details, ViewMode::preview, ViewMode::grid})
                if (const TomlValue* entry = find(*sizes, setting_word(mode)))
                    if (const std::int64_t* size = entry->get_if<std::int64_t>(); size && *size >= 0 && *size <= 65535)
                        snap_icon_size(s.icon_size, mode, *size);
    if (const std::string* word = string_at(doc, "sort"))
        if (auto key = sort_key_from_word(*word)) s.sort = *key;
    // Without a valid direction the sort key decides, so `sort` has to be read first: "size" alone
    // sorts descending, "name" alone ascending.
    const std::string* direction = string_at(doc, "sort_direction");
    if (direction && (*direction == "ascending" || *direction == "descending"))
        s.sort_descending = *direction == "descending";
    else
        s.sort_descending = s.sort == SortKey::modified || s.sort == SortKey::created || s.sort == SortKey::size;
    if (const std::string* word = string_at(doc, "group"))
        if (auto mode = group_mode_from_word(*word)) s.group = *mode;
    read_flag(doc, "folders_first", s.folders_first);
    // Another word than these two leaves the default order.
    if (const std::string* order = string_at(doc, "name_order")) {
        if (*order == "natural") s.natural_names = true;
        if (*order == "native") s.natural_names = false;
    }
    read_word(doc, "search_scope", s.search_scope);
    read_word(doc, "enter_key", s.enter_key);
    read_text(doc, "editor", s.editor);
    read_text(doc, "terminal", s.terminal);
    read_text(doc, "terminal_shell", s.terminal_shell);
    // A valid `hidden` settles the matter: with "hide", a `show_hidden` of true is not looked at.
    // The flag counts only when `hidden` is missing or not a known word.
    const std::string* hidden = string_at(doc, "hidden");
    if (auto mode = hidden ? setting_from_word<HiddenMode>(*hidden) : std::nullopt) {
        s.hidden = *mode;
    } else if (const TomlValue* show = find(doc, "show_hidden")) {
        // Only true has an effect; false leaves the default mode.
        if (const bool* flag = show->get_if<bool>(); flag && *flag) s.hidden = HiddenMode::show;
    }
    read_word(doc, "icon_style", s.icon_style);
    read_word(doc, "sidebar_mode", s.sidebar_mode);
    read_word(doc, "workspace_group", s.workspace_group);
    read_word(doc, "time_format", s.time_format);
    read_flag(doc, "striped_rows", s.striped_rows);
    read_flag(doc, "auto_update", s.auto_update);
    read_flag(doc, "swipe_navigation", s.swipe_navigation);
    read_flag(doc, "reopen_last_session", s.reopen_last_session);
    read_flag(doc, "reopen_last_tabs", s.reopen_last_tabs);
    read_flag(doc, "debug_mode", s.debug_mode);
    read_flag(doc, "ai_enabled", s.ai_enabled);
    s.sidebar_width = read_extent(find(doc, "sidebar_width"));
    s.terminal_height = read_extent(find(doc, "terminal_height"));
    // A quality outside 1 to 100 is ignored, not moved to the nearest limit, so 0 and 101 both
    // leave the default.
    if (const TomlValue* value = find(doc, "convert_quality"))
        if (const std::int64_t* quality = value->get_if<std::int64_t>(); quality && *quality >= 1 && *quality <= 100)
            s.convert_quality = static_cast<std::uint8_t>(*quality);
    // Widths are judged one at a time, and a column whose width cannot be used is left out. The
    // names are not checked here, so an unknown column is kept and written back.
    if (const TomlValue* value = find(doc, "column_widths"))
        if (const TomlTable* widths = value->get_if<TomlTable>())
            for (const auto& [name, entry] : *widths)
                if (auto width = read_extent(&entry)) s.column_widths.emplace(name, *width);
    s.window = read_window(find(doc, "window"));
    s.hidden_places = string_elements(find(doc, "hidden_places"));
    read_flag(doc, "dock_menu", s.dock_menu);
    read_flag(doc, "dock_pins", s.dock_pins);
    // The key's presence matters: without `dock_places` the default list stays, while an empty
    // array replaces it. Assigning without this test would lose the default.
    if (const TomlValue* dock = find(doc, "dock_places")) s.dock_places = string_elements(dock);
    s.collapsed_sections = string_elements(find(doc, "collapsed_sections"));
    s.recent_servers = string_elements(find(doc, "recent_servers"));
    // The entries at the front are kept. The test is needed because resize on a shorter list would
    // pad it with empty names.
    if (s.recent_servers.size() > max_recent_servers) s.recent_servers.resize(max_recent_servers);
    read_text(doc, "compress_format", s.compress_format);
    read_text(doc, "compress_level", s.compress_level);
    s.tags = read_tags(find(doc, "tags"));
    s.aliases = read_string_map(find(doc, "aliases"));
    s.default_apps = read_string_map(find(doc, "default_apps"));
    // The table is byte-ordered, so of two keys equal after lower-casing the later wins.
    for (auto& [extension, app] : read_string_map(find(doc, "default_types")))
        s.default_types[quillon::ascii_lower(extension)] =
            app == "system" ? std::nullopt : std::optional<std::string>(app);
    read_flag(doc, "git_status", s.git_status);
    read_flag(doc, "folder_sizes", s.folder_sizes);
    read_flag(doc, "default_manager_asked", s.default_manager_asked);
    read_word(doc, "info_key", s.info_key);
    // A single string is shorthand for a list of one key, and an array gives the whole list. A
    // value of another type makes no entry for its action, while an empty array makes one without
    // keys.
    if (const TomlValue* value = find(doc, "keys"))
        if (const TomlTable* keys = value->get_if<TomlTable>())
            for (const auto& [action, entry] : *keys) {
                if (const std::string* key = entry.get_if<std::string>())
                    s.keys[action] = {*key};
                else if (entry.get_if<TomlArray>())
                    s.keys[action] = string_elements(&entry);
            }
    out = std::move(s);
}

// A field without a value is left out, since TOML has no null, and parse_settings reads the
// missing key as not set.
TomlTable settings_table(const Settings& s) {
    TomlTable t;
    t["theme"] = setting_word(s.theme);
    t["view"] = setting_word(s.view);
    t["icon_size"] = TomlTable{{"compact", s.icon_size.compact},
                               {"details", s.icon_size.details},
                               {"preview", s.icon_size.preview},
                               {"grid", s.icon_size.grid}};
    t["sort"] = sort_key_word(s.sort);
    t["sort_direction"] = s.sort_descending ? "descending" : "ascending";
    t["group"] = group_mode_word(s.group);
    t["folders_first"] = s.folders_first;
    t["name_order"] = s.natural_names ? "natural" : "native";
    t["hidden"] = setting_word(s.hidden);
    t["striped_rows"] = s.striped_rows;
    t["auto_update"] = s.auto_update;
    t["swipe_navigation"] = s.swipe_navigation;
    t["reopen_last_session"] = s.reopen_last_session;
    t["reopen_last_tabs"] = s.reopen_last_tabs;
    t["debug_mode"] = s.debug_mode;
    t["ai_enabled"] = s.ai_enabled;
    t["icon_style"] = setting_word(s.icon_style);
    t["workspace_group"] = setting_word(s.workspace_group);
    t["sidebar_mode"] = setting_word(s.sidebar_mode);
    t["time_format"] = setting_word(s.time_format);
    if (s.sidebar_width) t["sidebar_width"] = *s.sidebar_width;
    if (s.terminal_height) t["terminal_height"] = *s.terminal_height;
    if (s.convert_quality) t["convert_quality"] = *s.convert_quality;
    if (!s.column_widths.empty()) {
        TomlTable widths;
        for (const auto& [name, width] : s.column_widths) widths.emplace(name, width);
        t["column_widths"] = std::move(widths);
    }
    // Widening a float to double loses nothing, so read_coordinate gets the same numbers back.
    if (s.window)
        t["window"] = TomlTable{{"x", static_cast<double>(s.window->x)},
                                {"y", static_cast<double>(s.window->y)},
                                {"width", static_cast<double>(s.window->width)},
                                {"height", static_cast<double>(s.window->height)},
                                {"state", setting_word(s.window->state)}};
    t["hidden_places"] = string_array(s.hidden_places);
    t["dock_menu"] = s.dock_menu;
    t["dock_pins"] = s.dock_pins;
    // This is written even when empty: with the key missing, the next read would bring the default
    // places back.
    t["dock_places"] = string_array(s.dock_places);
    t["collapsed_sections"] = string_array(s.collapsed_sections);
    TomlArray tags;
    for (const TagEntry& tag : s.tags) {
        // TOML integers are signed, so the count is capped at the largest signed 64-bit value.
        // Without the cap a larger count would turn negative in the cast, and read_tags would read
        // it back as 0.
        constexpr std::uint64_t most = std::numeric_limits<std::int64_t>::max();
        tags.emplace_back(TomlTable{{"name", tag.name},
                                    {"color", tag_color_name(tag.color)},
                                    {"used", static_cast<std::int64_t>(std::min(tag.used, most))}});
    }
    t["tags"] = std::move(tags);
    t["recent_servers"] = string_array(s.recent_servers);
    if (s.compress_format) t["compress_format"] = *s.compress_format;
    if (s.compress_level) t["compress_level"] = *s.compress_level;
    t["enter_key"] = setting_word(s.enter_key);
    if (s.editor) t["editor"] = *s.editor;
    if (s.terminal_shell) t["terminal_shell"] = *s.terminal_shell;
    if (s.terminal) t["terminal"] = *s.terminal;
    t["search_scope"] = setting_word(s.search_scope);
    TomlTable aliases(s.aliases.begin(), s.aliases.end());
    t["aliases"] = std::move(aliases);
    t["info_key"] = setting_word(s.info_key);
    t["git_status"] = s.git_status;
    t["folder_sizes"] = s.folder_sizes;
    t["default_manager_asked"] = s.default_manager_asked;
    TomlTable apps(s.default_apps.begin(), s.default_apps.end());
    t["default_apps"] = std::move(apps);
    TomlTable types;
    // An extension without an app is written as the word "system", which parse_settings turns back
    // into no app, so the entry itself survives the round trip.
    for (const auto& [extension, app] : s.default_types) types.emplace(extension, app ? *app : std::string("system"));
    t["default_types"] = std::move(types);
    // The table is left out when there are no entries. When present, it holds arrays, also for an
    // action that was read from a single string.
    if (!s.keys.empty()) {
        TomlTable keys;
        for (const auto& [action, list] : s.keys) keys.emplace(action, string_array(list));
        t["keys"] = std::move(keys);
    }
    return t;
}

// The defaults are set first, so each early return below leaves `out` complete. This reader logs
// what goes wrong but neither marks the path nor keeps a copy, so it does not affect later saves.
void load_settings(Settings& out, const stdfs::path& path) {
    out = Settings::defaults();
    const auto bytes = read_once(path);
    if (!bytes) {
        QLOG_WARN(kLog, "settings load {}: {}", shown(path), bytes.error().text);
        return;
    }
    // A missing file is the normal state before a first save, so nothing is logged.
    if (!*bytes) return;
    auto document = settings_document(**bytes);
    if (!document) {
        QLOG_WARN(kLog, "settings parse {}: {}", shown(path), document.error());
        return;
    }
    parse_settings(out, *document);
}

// The settings in the result stay at their initial values on each early return, and
// `set_aside_copy` tells the caller whether damaged contents were copied. The damaged file itself
// is not emptied here.
SettingsDocument read_settings_document(const stdfs::path& path, const SetAsideFile& set_aside) {
    SettingsDocument result;
    const auto bytes = fs::read_file_with_retry(path);
    if (!bytes) {
        QLOG_WARN(kLog, "settings load {}: {}", shown(path), bytes.error().text);
        // This mark is what write_settings looks for. Without it, a save of the defaults now in
        // use would replace contents that nobody has been able to read.
        fs::note_unreadable_file(path);
        return result;
    }
    if (!*bytes) return result;
    // Once the bytes have been read, an earlier mark no longer applies and saving is allowed
    // again. This has to precede the parsing, because the branch without a copy sets the mark
    // anew.
    fs::clear_unreadable_file(path);
    const std::string& text = **bytes;
    auto document = settings_document(text);
    if (!document) {
        QLOG_WARN(kLog, "settings parse {}: invalid UTF-8 or TOML", shown(path));
        // An empty function counts as a copy that could not be kept, so the path is marked below.
        result.set_aside_copy = set_aside ? set_aside(path, text) : std::nullopt;
        // Without a copy the file is the user's only one: no save may replace it.
        if (!result.set_aside_copy) {
            QLOG_WARN(kLog, "settings load {}: no copy could be kept, so the file is left as it is", shown(path));
            fs::note_unreadable_file(path);
        }
        return result;
    }
    parse_settings(result.settings, *document);
    return result;
}

// Failures and the refusal go back to the caller and are not logged here.
std::expected<void, SystemError> write_settings(const Settings& settings, const stdfs::path& path) {
    if (fs::is_unreadable_file(path))
        return std::unexpected(SystemError::make(ErrorKind::PermissionDenied, std::string(settings_left_as_is)));
    // The whole text is built before the file is touched, so settings that cannot be written as
    // TOML leave the existing file as it was.
    const auto text = fs::write_toml(settings_table(settings));
    if (!text) return std::unexpected(SystemError::make(ErrorKind::InvalidInput, text.error().message));
    return fs::write_file_atomically(path, *text);
}

}  // namespace quillon::app::settings
