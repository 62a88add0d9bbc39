#include "app/files/undo_restore.h"

#include <string_view>
#include <utility>
#include <variant>

#include "app/places/pins.h"
#include "app/places/places.h"
#include "app/places/tag_cache.h"
#include "app/places/workspace_view.h"
#include "app/settings/setting_update.h"
#include "app/settings/settings_ops.h"
#include "app/window/state.h"

namespace quillon::app::files {

namespace {

using window::QuillonWindow;
using WindowCx = uikit::Ctx<QuillonWindow>;

// The own choice a type had when it followed the system's default: the word settings.toml
// keeps for it, and the step records it in the same way.
constexpr std::string_view kSystemChoice = "system";

struct Restorer {
    QuillonWindow& w;
    WindowCx& cx;

    void operator()(restore::PlaceAlias& r) const {
        if (!r.alias && !places::alias_of(w.settings.aliases, r.place)) return;
        places::set_place_alias(w, r.place, std::move(r.alias));
        w.redraw();
    }
    void operator()(restore::PinList& r) const { places::restore_pins(std::move(r.pins), cx); }
    void operator()(restore::WorkspaceList& r) const {
        places::apply_restored_workspaces(w, places::WorkspaceList{std::move(r.workspaces), r.next_id}, cx);
    }
    void operator()(const restore::SettingValues& r) const {
        // In order: when one setting appears twice, its last value is the one that stays.
        for (const settings::SettingChoice& value : r.values) settings::apply_setting(w, value, cx);
    }
    void operator()(const restore::ItemTags& r) const {
        for (const ItemTagChange& item : r.items)
            places::set_cached_tags(w.row_data.tag_cache, item.path, item.tags_before);
        w.redraw();
    }
    void operator()(const restore::TypeDefaultApp& r) const {
        if (!r.app && !w.settings.default_types.contains(r.key)) return;
        // Applied to the window's record and to the shared one: nothing is moved out.
        settings::save_settings(w, [&](settings::Settings& settings) {
            if (!r.app)
                settings.default_types.erase(r.key);
            else if (*r.app == kSystemChoice)
                settings.default_types[r.key] = std::nullopt;
            else
                settings.default_types[r.key] = *r.app;
        });
        w.redraw();
    }
};

}  // namespace

void apply_undo_restore(QuillonWindow& w, UndoRestore restore, WindowCx& cx) {
    std::visit(Restorer{w, cx}, restore.kind);
}

}  // namespace quillon::app::files
