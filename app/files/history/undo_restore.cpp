#include "app/files/history/undo_restore.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/desktop/open_with.h"
#include "app/files/files_events.h"
#include "app/files/files_host.h"
#include "app/places/pins.h"
#include "app/places/tag_cache.h"
#include "app/places/workspaces.h"
#include "app/settings/aliases.h"
#include "linux/default_apps.h"
#include "linux/tags.h"

namespace quillon::app::files::history {

namespace stdfs = std::filesystem;

namespace {

// The own choice a type had when it followed the system's default: the word settings.toml
// keeps for it, and the step records it in the same way.
constexpr std::string_view kSystemChoice = "system";

// Reads the items' tags on the background executor and shows them, each unless its list
// changed meanwhile (a later change or undo shows its own).
uikit::Task<void> read_back_tags(FilesLink link, std::vector<ShownTags> shown) {
    std::vector<stdfs::path> paths;
    for (const ShownTags& item : shown) paths.push_back(item.path);
    // Awaited through a named task: GCC destroys temporaries of an awaited expression twice.
    auto job = link.app().background().spawn([paths = std::move(paths)] {
        std::vector<std::vector<places::ItemTag>> read;
        read.reserve(paths.size());
        for (const stdfs::path& path : paths) {
            auto tags = quillon_linux::read_tags(path);
            read.push_back(tags ? std::move(*tags) : std::vector<places::ItemTag>{});
        }
        return read;
    });
    std::vector<std::vector<places::ItemTag>> read = co_await job;
    (void)emit_to_window(link, FilesEvent{files_event::TagsReadBack{std::move(shown), std::move(read)}});
}

struct Restorer {
    FilesHost& host;

    void operator()(undo::restore::PlaceAlias& r) const {
        if (!r.alias && !settings::alias_of(host.settings().aliases, r.place)) return;
        host.set_place_alias(r.place, std::move(r.alias));
        host.redraw();
    }
    void operator()(undo::restore::PinList& r) const { host.restore_pins(std::move(r.pins)); }
    void operator()(undo::restore::WorkspaceList& r) const {
        host.restore_workspaces(places::WorkspaceList{std::move(r.workspaces), r.next_id});
    }
    void operator()(const undo::restore::SettingValues& r) const {
        // In order: when one setting appears twice, its last value is the one that stays.
        for (const settings::SettingChoice& value : r.values) host.apply_setting(value);
    }
    void operator()(const undo::restore::ItemTags& r) const {
        // Shown at once as the undo meant them, then as the items carry them: a write that
        // failed leaves an item with the tags it had.
        std::vector<ShownTags> shown;
        for (const undo::ItemTagChange& item : r.items) {
            places::set_cached_tags(host.tag_cache(), item.path, item.tags_before);
            shown.push_back({item.path, places::cached_tags(host.tag_cache(), item.path)});
        }
        host.redraw();
        if (shown.empty() || !host.tabs().self.is_valid()) return;
        uikit::App& app = host.app();
        uikit::Task<void> task = read_back_tags(host.link(), std::move(shown));
        task.start_on(app.foreground());
        task.detach();
    }
    void operator()(const undo::restore::TypeDefaultApp& r) const {
        if (r.system_type) {
            // The desktop's choice as it is now, whether or not the undo could change it.
            const std::optional<stdfs::path> now = quillon_linux::default_app_for_mime(*r.system_type);
            for (desktop::AppKind kind : desktop::kAppKinds)
                if (desktop::kind_mime_type(kind) == *r.system_type) host.set_system_default_app(kind, now);
            host.redraw();
        }
        if (!r.key || (!r.app && !host.settings().default_types.contains(*r.key))) return;
        const std::string& key = *r.key;
        // Applied to the window's record and to the shared one: nothing is moved out.
        host.save_settings([&](settings::Settings& settings) {
            if (!r.app)
                settings.default_types.erase(key);
            else if (*r.app == kSystemChoice)
                settings.default_types[key] = std::nullopt;
            else
                settings.default_types[key] = *r.app;
        });
        host.redraw();
    }
};

}  // namespace

void show_read_back_tags(FilesHost& host, const std::vector<ShownTags>& shown,
                         const std::vector<std::vector<places::ItemTag>>& read) {
    places::TagCache& cache = host.tag_cache();
    bool changed = false;
    for (std::size_t i = 0; i < shown.size() && i < read.size(); ++i) {
        if (places::cached_tags(cache, shown[i].path) != shown[i].tags) continue;
        places::set_cached_tags(cache, shown[i].path, read[i]);
        changed = changed || places::cached_tags(cache, shown[i].path) != shown[i].tags;
    }
    if (changed) host.redraw();
}

void apply_undo_restore(FilesHost& host, undo::UndoRestore restore) {
    std::visit(Restorer{host}, restore.kind);
}

}  // namespace quillon::app::files::history
