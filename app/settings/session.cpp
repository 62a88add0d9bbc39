/*
 * Saves the open panes and tabs as a TOML document and rebuilds them from it. Reading goes from
 * read_session_document, which yields a table only for a readable, valid file, to restore_panes
 * for each pane, dropping what no longer exists and fitting the indices to what is left. Both
 * restore_session and check_session_file can mark a path as unreadable, and write_session refuses
 * a marked path, so one of them has to run before the first save for that protection to work.
 */
#include "app/settings/session.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "app/settings/kept_aside.h"
#include "app/settings/state_file.h"
#include "core/log.h"
#include "core/path.h"
#include "core/utf8.h"
#include "fs/own_files.h"

namespace quillon::app::settings {
namespace {

constexpr std::string_view kLog = "quillon::session";

// A non-negative integer, else 0, then at most `count` - 1.
std::size_t clamped_index(const fs::TomlValue* value, std::size_t count) {
    // With 3 entries, 7 becomes 2, while -1, a float or a missing value becomes 0. A count of 0 is
    // handled apart because count - 1 would wrap round to a huge number.
    std::int64_t index = 0;
    if (value) {
        if (const std::int64_t* number = value->get_if<std::int64_t>(); number && *number >= 0) index = *number;
    }
    const std::size_t highest = count == 0 ? 0 : count - 1;
    return std::min(static_cast<std::size_t>(index), highest);
}

const fs::TomlValue* member(const fs::TomlTable& table, std::string_view key) {
    const auto found = table.find(key);
    return found == table.end() ? nullptr : &found->second;
}

std::optional<std::filesystem::path> tab_folder(const std::string& text) {
    auto path = path_from_state_text(text);
    if (!path) return std::nullopt;
    struct stat info {};
    // stat follows symbolic links, so a link to a folder counts as a folder. A failure of whatever
    // kind drops the tab.
    if (::stat(path->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return path;
}

// The file's table, read as the settings file is: one that cannot be read is marked so
// that no save replaces it, and one that is not UTF-8 TOML is kept aside, emptied, and
// noted for the next window to tell; one that could not be kept is marked as well.
std::optional<fs::TomlTable> read_session_document(const std::filesystem::path& path, const SetAsideFile& set_aside) {
    const auto bytes = fs::read_file_with_retry(path);
    if (!bytes) {
        QLOG_WARN(kLog, "session load {}: {}", shown(path), bytes.error().text);
        fs::note_unreadable_file(path);
        return std::nullopt;
    }
    // With no contents there is nothing to judge, and a mark set on the path earlier stays.
    if (!*bytes) return std::nullopt;
    // The mark goes as soon as bytes arrive, before they are parsed; the branch below sets it
    // again when the contents are damaged and no copy could be kept.
    fs::clear_unreadable_file(path);
    const std::string& text = **bytes;
    // An empty file is valid UTF-8 and a valid, empty TOML document. The file emptied below
    // therefore reads as a session without panes next time and is not set aside again.
    if (is_valid_utf8(text)) {
        if (auto table = fs::parse_toml(text)) return std::move(*table);
    }
    // An empty function is accepted and counts as a copy that could not be kept.
    const auto kept = set_aside ? set_aside(path, text) : std::nullopt;
    if (!kept) {
        QLOG_WARN(kLog,
                  "session parse {}: invalid UTF-8 or TOML, and no copy could be kept, so the file is left as it is",
                  shown(path));
        fs::note_unreadable_file(path);
        return std::nullopt;
    }
    QLOG_WARN(kLog, "session parse {}: invalid UTF-8 or TOML; kept it as {}", shown(path), shown(*kept));
    // Emptied at once: a window opened before this one saves its session would otherwise
    // keep a second copy and tell it again.
    if (auto emptied = fs::write_file_atomically(path, ""); !emptied)
        QLOG_WARN(kLog, "session save {}: {}", shown(path), emptied.error().text);
    note_kept_aside(KeptAsideFile::session, *kept);
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> session_path_for(const std::optional<std::filesystem::path>& settings) {
    return own_file_beside_settings(settings, "session.toml");
}

std::optional<SessionPane> restore_panes(const fs::TomlValue& element) {
    const fs::TomlTable* table = element.get_if<fs::TomlTable>();
    if (!table || table->empty()) return std::nullopt;
    const fs::TomlValue* tabs = member(*table, "tabs");
    const fs::TomlArray* list = tabs ? tabs->get_if<fs::TomlArray>() : nullptr;
    if (!list) return std::nullopt;

    SessionPane pane;
    for (const fs::TomlValue& tab : *list) {
        const std::string* text = tab.get_if<std::string>();
        if (!text) continue;
        if (auto folder = tab_folder(*text)) pane.tabs.push_back(std::move(*folder));
    }
    // A pane whose folders have all gone is dropped whole, so a restored pane has at least one
    // tab.
    if (pane.tabs.empty()) return std::nullopt;
    // The index is fitted to the tabs kept, not to those stored: with three stored, one dropped
    // and an active index of 2, the result is 1.
    pane.active = clamped_index(member(*table, "active"), pane.tabs.size());
    return pane;
}

std::optional<Session> restore_session(const std::filesystem::path& path, const SetAsideFile& set_aside) {
    const auto document = read_session_document(path, set_aside);
    if (!document) return std::nullopt;
    const fs::TomlValue* panes = member(*document, "panes");
    const fs::TomlArray* list = panes ? panes->get_if<fs::TomlArray>() : nullptr;
    if (!list) return std::nullopt;

    Session session;
    for (const fs::TomlValue& element : *list) {
        // The limit counts restored panes, not elements read, so a third element can still fill
        // the place of a dropped one.
        if (session.panes.size() == 2) break;
        if (auto pane = restore_panes(element)) session.panes.push_back(std::move(*pane));
    }
    if (session.panes.empty()) return std::nullopt;
    // This must follow the loop, because the limit for the focus is the number of panes that
    // survived.
    session.focused = clamped_index(member(*document, "focused"), session.panes.size());
    const fs::TomlValue* share = member(*document, "share");
    // Only a TOML float is taken; an integer such as 1 leaves the divider at 0.5.
    const double* fraction = share ? share->get_if<double>() : nullptr;
    session.share = fraction ? static_cast<float>(*fraction) : 0.5f;
    return session;
}

void check_session_file(const std::filesystem::path& path, const SetAsideFile& set_aside) {
    (void)read_session_document(path, set_aside);
}

std::optional<std::filesystem::path> session_tab_path(const Session& session, bool reopen_all_tabs) {
    // Both indices are checked against their lists, so a session without panes, or one with an
    // index out of range, gives nothing instead of reading past the end.
    const std::size_t pane_index = reopen_all_tabs ? 0 : session.focused;
    if (pane_index >= session.panes.size()) return std::nullopt;
    const SessionPane& pane = session.panes[pane_index];
    const std::size_t tab_index = reopen_all_tabs ? 0 : pane.active;
    if (tab_index >= pane.tabs.size()) return std::nullopt;
    return pane.tabs[tab_index];
}

fs::TomlTable session_document(const Session& session) {
    fs::TomlArray panes;
    for (const SessionPane& pane : session.panes) {
        fs::TomlArray tabs;
        for (const std::filesystem::path& folder : pane.tabs) tabs.emplace_back(path_to_state_text(folder));
        panes.emplace_back(fs::TomlTable{{"tabs", std::move(tabs)}, {"active", pane.active}});
    }
    // The share goes out as a double because restore_session accepts no other type for it.
    return fs::TomlTable{
        {"panes", std::move(panes)},
        {"focused", session.focused},
        {"share", static_cast<double>(session.share)},
    };
}

void write_session(const std::filesystem::path& path, const Session& session) {
    // The lambda runs at once and gathers the refusal, a failed conversion to text and a failed
    // write into one result, so a single log line below serves them all. The caller gets no
    // answer.
    const auto written = [&]() -> std::expected<void, SystemError> {
        if (fs::is_unreadable_file(path))
            return std::unexpected(SystemError::make(ErrorKind::PermissionDenied, std::string(session_left_as_is)));
        auto text = fs::write_toml(session_document(session));
        if (!text) return std::unexpected(SystemError::make(ErrorKind::InvalidInput, text.error().message));
        return fs::write_file_atomically(path, *text);
    }();
    if (!written) {
        QLOG_WARN(kLog, "session save {}: {}", shown(path), written.error().text);
    }
}

}  // namespace quillon::app::settings
