#include "app/files/undo_restore.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/desktop/desktop_record.h"
#include "app/desktop/open_with.h"
#include "app/places/pins.h"
#include "app/places/places.h"
#include "app/places/places_record.h"
#include "app/places/tag_cache.h"
#include "app/places/workspace_view.h"
#include "app/places/workspaces.h"
#include "app/settings/aliases.h"
#include "app/settings/settings_ops.h"
#include "app/window/hosts/places_host.h"
#include "app/window/state.h"
#include "app/window/window_settings.h"
#include "linux/default_apps.h"
#include "linux/tags.h"

namespace quillon::app::files {

namespace stdfs = std::filesystem;

namespace {

using window::QuillonWindow;
using WindowCx = uikit::Ctx<QuillonWindow>;

// The own choice a type had when it followed the system's default: the word settings.toml
// keeps for it, and the step records it in the same way.
constexpr std::string_view kSystemChoice = "system";

// An item whose tags an undo put back, and the list it was shown with then.
struct ShownTags {
    stdfs::path path;
    std::vector<places::ItemTag> tags;
};

// Reads the items' tags on the background executor and shows them, each unless its list
// changed meanwhile (a later change or undo shows its own).
uikit::Task<void> read_back_tags(uikit::App& app, uikit::WeakHandle<QuillonWindow> weak, std::vector<ShownTags> shown) {
    std::vector<stdfs::path> paths;
    for (const ShownTags& item : shown) paths.push_back(item.path);
    // Awaited through a named task: GCC destroys temporaries of an awaited expression twice.
    auto job = app.background().spawn([paths = std::move(paths)] {
        std::vector<std::vector<places::ItemTag>> read;
        read.reserve(paths.size());
        for (const stdfs::path& path : paths) {
            auto tags = quillon_linux::read_tags(path);
            read.push_back(tags ? std::move(*tags) : std::vector<places::ItemTag>{});
        }
        return read;
    });
    std::vector<std::vector<places::ItemTag>> read = co_await job;
    auto strong = weak.upgrade();
    if (!strong) co_return;
    app.update(*strong, [&](QuillonWindow& w, WindowCx& cx) {
        places::TagCache& cache = w.places->tag_cache;
        bool changed = false;
        for (std::size_t i = 0; i < shown.size() && i < read.size(); ++i) {
            if (places::cached_tags(cache, shown[i].path) != shown[i].tags) continue;
            places::set_cached_tags(cache, shown[i].path, read[i]);
            changed = changed || places::cached_tags(cache, shown[i].path) != shown[i].tags;
        }
        if (changed) cx.notify();
    });
}

struct Restorer {
    QuillonWindow& w;
    WindowCx& cx;

    void operator()(undo::restore::PlaceAlias& r) const {
        if (!r.alias && !settings::alias_of(w.settings.aliases, r.place)) return;
        places::set_place_alias(app::window::hosts::places_host(w).ref(), r.place, std::move(r.alias));
        w.redraw();
    }
    void operator()(undo::restore::PinList& r) const {
        places::restore_pins(app::window::hosts::places_host(w, cx).ref(), std::move(r.pins));
    }
    void operator()(undo::restore::WorkspaceList& r) const {
        places::apply_restored_workspaces(w, places::WorkspaceList{std::move(r.workspaces), r.next_id}, cx);
    }
    void operator()(const undo::restore::SettingValues& r) const {
        // In order: when one setting appears twice, its last value is the one that stays.
        for (const settings::SettingChoice& value : r.values) window::apply_setting(w, value, cx);
    }
    void operator()(const undo::restore::ItemTags& r) const {
        // Shown at once as the undo meant them, then as the items carry them: a write that
        // failed leaves an item with the tags it had.
        std::vector<ShownTags> shown;
        for (const undo::ItemTagChange& item : r.items) {
            places::set_cached_tags(w.places->tag_cache, item.path, item.tags_before);
            shown.push_back({item.path, places::cached_tags(w.places->tag_cache, item.path)});
        }
        w.redraw();
        if (shown.empty() || !w.self.is_valid()) return;
        uikit::App& app = cx.app();
        uikit::Task<void> task = read_back_tags(app, w.weak_self, std::move(shown));
        task.start_on(app.foreground());
        task.detach();
    }
    void operator()(const undo::restore::TypeDefaultApp& r) const {
        if (r.system_type) {
            // The desktop's choice as it is now, whether or not the undo could change it.
            const std::optional<stdfs::path> now = quillon_linux::default_app_for_mime(*r.system_type);
            for (desktop::AppKind kind : desktop::kAppKinds)
                if (desktop::kind_mime_type(kind) == *r.system_type) w.desktop->system_default_apps[kind] = now;
            w.redraw();
        }
        if (!r.key || (!r.app && !w.settings.default_types.contains(*r.key))) return;
        const std::string& key = *r.key;
        // Applied to the window's record and to the shared one: nothing is moved out.
        settings::save_settings(w, [&](settings::Settings& settings) {
            if (!r.app)
                settings.default_types.erase(key);
            else if (*r.app == kSystemChoice)
                settings.default_types[key] = std::nullopt;
            else
                settings.default_types[key] = *r.app;
        });
        w.redraw();
    }
};

}  // namespace

void apply_undo_restore(QuillonWindow& w, undo::UndoRestore restore, WindowCx& cx) {
    std::visit(Restorer{w, cx}, restore.kind);
}

}  // namespace quillon::app::files
