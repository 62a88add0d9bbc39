/*
 * Opens the apps sheet for a file's type and carries it through icon loading, review and saving.
 * Opening merges the user's overlay into the catalogue, shows the sheet at once and leaves the
 * lookup of installed apps to a task. Slow work is handed to tasks as requests that own copies of
 * what they need and carry the sheet's number, by which a result can be matched to the sheet that
 * asked. The flags `icons_loading` and `applying` are set before their task starts and keep a
 * second one from starting. Display helpers read the sheet and return pointers into it or ordered
 * copies.
 */
#include "app/ai/apps_sheet/sheet.h"

#include <atomic>
#include <utility>
#include <variant>

#include "ai/apps/name_key.h"
#include "app/ai/apps_sheet/tasks.h"
#include "app/ai/hub/ai_text.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/settings_changes.h"
#include "app/settings/copy.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "fs/own_files.h"

namespace quillon::app::ai::apps_sheet {
namespace {

namespace stdfs = std::filesystem;
using ::quillon::ai::App;
using ::quillon::ai::AppCatalog;
using ::quillon::ai::AppChange;
using ::quillon::ai::AppKind;

// What the sheet takes from the assistant's settings when it opens.
struct SheetPlaces {
    // On until the hub says otherwise, so a missing hub leaves web icons disallowed.
    bool privacy = true;
    std::optional<stdfs::path> overlay;
    std::optional<stdfs::path> icons_dir;
};

// Without the assistant there is no setting to read: nothing is fetched and nothing kept.
SheetPlaces sheet_places(SheetHost& host) {
    SheetPlaces places;
    hub::HubHandle* handle = host.hub();
    if (!handle) return places;
    host.app().update(*handle, [&](hub::AiHub& hub, hub::HubCx&) {
        places.privacy = hub::privacy_mode_on(hub);
        places.overlay = apps_overlay_path(hub);
        places.icons_dir = app_icons_folder(hub);
    });
    return places;
}

// The user's overlay, or an empty one when there is none or it cannot be read as text;
// the sheet opens all the same and says nothing (a save then reports the broken file).
AppCatalog read_overlay(const std::optional<stdfs::path>& path) {
    if (!path) return {};
    const auto text = fs::read_file_with_retry(*path);
    // Two layers are checked before the text is used: whether the read succeeded, and whether it
    // gave any text.
    if (!text || !*text || !is_valid_utf8(**text)) return {};
    return ::quillon::ai::parse_apps_catalog(**text);
}

void put_back(SheetHost& host, AppsSheet sheet) {
    host.show_sheet(std::move(sheet));
    host.redraw();
}

bool has_system_icon(const AppsSheet& sheet, const App& app) {
    const auto entry = find_app_by_key(sheet.installed, app.name);
    return entry && sheet.system_icons.contains(entry->first);
}

}  // namespace

std::uint64_t next_apps_sheet_id() {
    static std::atomic<std::uint64_t> last{0};
    // Numbers start at 1, so the 0 of a default snapshot names no sheet. Relaxed order is enough,
    // since the counter guards no other data and only has to give distinct values.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Tasks name their sheet by number because the open sheet may have changed while they ran; null
// means the result has nowhere to go.
AppsSheet* own_apps_sheet(SheetHost& host, std::uint64_t sheet_id) {
    AppsSheet* sheet = host.open_sheet();
    return sheet && sheet->sheet_id == sheet_id ? sheet : nullptr;
}

std::optional<std::string> apps_kind_of(const stdfs::path& path) {
    const std::string name = path.filename().native();
    // The name ".." has its last dot at position 1 and would otherwise pass the check below with
    // an empty kind.
    if (name.empty() || name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    // A dot at position 0 marks a hidden file, not a type: ".profile" has no kind, while
    // "photo.PNG" gives "png" and "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    // File names on this platform are bytes that need not be UTF-8, so the ending is made valid
    // text before it is lower-cased.
    return unicode::to_lower_full(lossy_utf8(std::string_view(name).substr(dot + 1)));
}

void open_apps_sheet(SheetHost& host, const stdfs::path& file) {
    host.clear_slot();
    std::optional<std::string> ext = apps_kind_of(file);
    if (!ext) {
        host.set_echo(std::string(settings::copy_text(host.catalog(), "ai", "apps_no_type")));
        host.redraw();
        return;
    }
    SheetPlaces places = sheet_places(host);
    // The overlay is read afresh at each opening, so changes saved earlier show up without any
    // cache to invalidate.
    const AppCatalog merged = ::quillon::ai::apply_apps_refresh(read_overlay(places.overlay));

    AppsSheet sheet;
    sheet.sheet_id = next_apps_sheet_id();
    sheet.ext = std::move(*ext);
    sheet.apps = ::quillon::ai::apps_for_type(merged.app, sheet.ext);
    sheet.icons_dir = std::move(places.icons_dir);
    sheet.icons_allowed = !places.privacy;

    // Filled before the sheet is moved into the host below; after that move the local `sheet` must
    // not be read.
    InstalledAppsRequest lookup;
    lookup.sheet_id = sheet.sheet_id;
    lookup.file = file;
    lookup.app_names.reserve(sheet.apps.size());
    for (const App& app : sheet.apps) lookup.app_names.push_back(app.name);
    lookup.icons_dir = sheet.icons_dir;

    // The sheet is in place before its task starts, so the result has a sheet with the right
    // number to land in.
    put_back(host, std::move(sheet));
    start_installed_apps_task(host.link(), std::move(lookup));
}

// The pointers lead into the sheet's own vectors and go stale once `apps` or `review_rows` is
// changed or the sheet is moved away. During a review an update is shown as its replacement, and
// removals are left out.
std::vector<const App*> apps_on_view(const AppsSheet& sheet) {
    std::vector<const App*> out;
    if (!sheet.reviewing) {
        out.reserve(sheet.apps.size());
        for (const App& app : sheet.apps) out.push_back(&app);
        return out;
    }
    for (const AppReviewRow& row : sheet.review_rows) {
        if (const auto* added = std::get_if<::quillon::ai::app_change::Added>(&row.change))
            out.push_back(&added->app);
        else if (const auto* updated = std::get_if<::quillon::ai::app_change::Updated>(&row.change))
            out.push_back(&updated->replacement);
    }
    return out;
}

SharedImage app_icon(const AppsSheet& sheet, std::string_view name) {
    // The desktop entry is matched loosely but the web icon by exact key. An installed app without
    // a system icon falls through to the web icon.
    if (const auto entry = find_app_by_key(sheet.installed, name))
        if (const auto found = sheet.system_icons.find(entry->first); found != sheet.system_icons.end())
            return found->second;
    if (const auto found = sheet.web_icons.find(::quillon::ai::app_name_key(name)); found != sheet.web_icons.end())
        return found->second;
    return nullptr;
}

std::vector<const App*> apps_without_icon(const AppsSheet& sheet) {
    std::vector<const App*> out = apps_on_view(sheet);
    std::erase_if(out, [&](const App* app) { return app_icon(sheet, app->name) != nullptr; });
    return out;
}

// Unlike apps_without_icon, this keeps apps that already have a web icon, so a forced load can
// fetch those again.
std::vector<const App*> apps_without_system_icon(const AppsSheet& sheet) {
    std::vector<const App*> out = apps_on_view(sheet);
    std::erase_if(out, [&](const App* app) { return has_system_icon(sheet, *app); });
    return out;
}

std::vector<hub::AppSite> icon_request_items(std::span<const App* const> candidates,
                                             const std::unordered_set<std::string>& icon_tries, bool forced) {
    std::vector<hub::AppSite> items;
    items.reserve(candidates.size());
    for (const App* app : candidates) {
        std::string key = ::quillon::ai::app_name_key(app->name);
        // With "foo" among the tries, an ordinary load skips that app and a forced one asks for it
        // again.
        if (!forced && icon_tries.contains(key)) continue;
        items.push_back({std::move(key), app->url});
    }
    return items;
}

void load_app_icons(SheetHost& host, bool forced) {
    AppsSheet* sheet = host.open_sheet();
    if (!sheet) return;
    // Stays true without a hub, which ends the call below before anything is fetched.
    bool privacy = true;
    ai::hub::IconFetcher client;
    if (hub::HubHandle* handle = host.hub()) {
        host.app().update(*handle, [&](hub::AiHub& hub, hub::HubCx&) {
            privacy = hub::privacy_mode_on(hub);
            client = hub.http_client;
        });
    }
    // The two flags are opposites when in step, so equal values mean the setting changed since the
    // sheet last read it. This is brought up to date even when no fetch follows.
    if (sheet->icons_allowed == privacy) {
        sheet->icons_allowed = !privacy;
        host.redraw();
    }
    if (privacy || sheet->icons_loading || !client) return;

    const std::vector<const App*> candidates = forced ? apps_without_system_icon(*sheet) : apps_without_icon(*sheet);
    // The candidates point into the sheet; the items copy keys and links out of it, so the request
    // does not depend on the sheet staying open.
    std::vector<hub::AppSite> items = icon_request_items(candidates, sheet->icon_tries, forced);
    if (items.empty()) return;

    sheet->icons_loading = true;
    AppIconsRequest request;
    request.sheet_id = sheet->sheet_id;
    request.items = std::move(items);
    request.icons_dir = sheet->icons_dir;
    // The closure owns its fetcher, so the task can call it after this function has returned.
    request.fetch = [client = std::move(client)](std::vector<hub::AppSite> sites) {
        return client(sites, hub::SiteIconWorker(hub::web_icon_worker));
    };
    request.forced = forced;
    host.redraw();
    start_app_icons_task(host.link(), std::move(request));
}

// The sheet arrives by value, so a path that wants it to stay open must hand it back with
// put_back. The first path below does not, and the sheet stays closed.
void apply_app_changes(SheetHost& host, AppsSheet sheet) {
    if (!sheet.reviewing || sheet.applying) {
        // Closed; a save that runs still ends, and says so in the result line.
        host.focus_window();
        host.redraw();
        return;
    }
    std::vector<AppChange> changes;
    for (const AppReviewRow& row : sheet.review_rows)
        if (row.selected) changes.push_back(row.change);
    if (changes.empty()) {
        // Applying with nothing selected just leaves the review. The rows are kept, so
        // start_apps_review can show them again.
        sheet.reviewing = false;
        put_back(host, std::move(sheet));
        return;
    }
    std::optional<stdfs::path> overlay;
    if (hub::HubHandle* handle = host.hub())
        overlay = host.app().update(*handle, [](hub::AiHub& hub, hub::HubCx&) { return apps_overlay_path(hub); });
    if (!overlay) {
        // The review and its selection go back unchanged along with the error, so the user can try
        // again.
        sheet.error = settings::copy_text(host.catalog(), "ai", "apps_no_place");
        put_back(host, std::move(sheet));
        return;
    }
    // Set before the sheet is shown again: from then on selection changes, a new check and a
    // second save are refused.
    sheet.applying = true;
    sheet.error.reset();
    AppsSaveRequest request;
    request.sheet_id = sheet.sheet_id;
    request.overlay = std::move(*overlay);
    request.changes = std::move(changes);
    // Copied rather than moved, because the sheet itself goes back on view with its kind still
    // needed.
    request.ext = sheet.ext;
    put_back(host, std::move(sheet));
    start_apps_save_task(host.link(), std::move(request));
}

std::string kind_label(AppKind kind, const settings::CopyCatalog& catalog) {
    switch (kind) {
        case AppKind::Free:
            return hub::ai_text(catalog, "apps_free");
        case AppKind::Freemium:
            return hub::ai_text(catalog, "apps_freemium");
        case AppKind::OpenSource:
            return hub::ai_text(catalog, "apps_open_source");
        case AppKind::Paid:
            return hub::ai_text(catalog, "apps_paid");
    }
    // Reached only by a value outside the four kinds, which is labelled as free.
    return hub::ai_text(catalog, "apps_free");
}

// Gives one line for each of link, kind and license that differs. The description is not compared,
// so an update that merely adds one yields no lines.
std::vector<std::string> app_change_lines(const App& current, const App& replacement,
                                          const settings::CopyCatalog& catalog) {
    std::vector<std::string> lines;
    auto from_to = [&](std::string_view key, std::string_view from, std::string_view to) {
        std::string text = hub::ai_text(catalog, key);
        text = settings::fill_placeholder(text, "{from}", from);
        lines.push_back(settings::fill_placeholder(text, "{to}", to));
    };
    // The whole links are compared, but the line shows what link_host makes of them.
    if (current.url != replacement.url)
        from_to("apps_changed_link", ::quillon::ai::link_host(current.url), ::quillon::ai::link_host(replacement.url));
    if (current.kind != replacement.kind)
        from_to("apps_changed_kind", kind_label(current.kind, catalog), kind_label(replacement.kind, catalog));
    if (current.license != replacement.license) {
        // Stands in for a missing license on either side, so gaining or losing one still reads as
        // a change from something to something.
        const std::string none = hub::ai_text(catalog, "apps_changed_no_license");
        from_to("apps_changed_license", current.license.value_or(none), replacement.license.value_or(none));
    }
    return lines;
}

std::vector<ListedApp> listed_apps(const AppsSheet& sheet) {
    std::vector<ListedApp> listed;
    std::vector<AppOrderKey> order;
    listed.reserve(sheet.apps.size());
    order.reserve(sheet.apps.size());
    for (std::size_t i = 0; i < sheet.apps.size(); ++i) {
        const App& app = sheet.apps[i];
        ListedApp item;
        item.position = i;
        item.key = ::quillon::ai::app_name_key(app.name);
        // The key is worked out once and serves both this loose match and the exact web icon
        // lookup below.
        if (auto entry = find_app_by_name_key(sheet.installed, item.key)) {
            item.installed = std::move(entry->second);
            if (auto icon = sheet.system_icons.find(entry->first); icon != sheet.system_icons.end())
                item.icon = icon->second;
        }
        if (!item.icon)
            if (auto icon = sheet.web_icons.find(item.key); icon != sheet.web_icons.end()) item.icon = icon->second;
        // One order key per app, at the app's index in `sheet.apps`. Working them out here spares
        // the sort a map scan and a lower-casing at each comparison.
        order.push_back(app_order_key(app, item.installed.has_value()));
        listed.push_back(std::move(item));
    }
    std::ranges::stable_sort(listed, [&](const ListedApp& a, const ListedApp& b) {
        // `order` is not sorted along with `listed`, so it is indexed by the stored position: an
        // app that was third keeps position 2 and finds its key at order[2] wherever it has moved.
        return app_display_order(order[a.position], order[b.position]);
    });
    return listed;
}

void start_apps_review(SheetHost& host) {
    AppsSheet* sheet = host.open_sheet();
    // Rows outlive a review that was left without applying; with none kept there is nothing to
    // show and the list stays.
    if (!sheet || sheet->review_rows.empty()) return;
    sheet->reviewing = true;
    host.redraw();
}

}  // namespace quillon::app::ai::apps_sheet
