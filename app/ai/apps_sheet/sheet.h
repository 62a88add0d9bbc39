#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ai/apps/catalog.h"
#include "ai/apps/overlay_file.h"
#include "app/ai/apps_sheet/files.h"
#include "app/ai/apps_sheet/sheet_host.h"
#include "app/ai/hub/web_icon.h"
#include "uikit/assets/assets.h"
#include "uikit/element/hover_pause.h"
#include "uikit/element/list.h"

// The apps sheet: for one kind of file, the applications of the catalogue (the built-in
// list with the user's overlay over it) with the installed ones and their icons, and the
// review of the assistant's suggested changes, whose chosen rows are kept in the overlay.
// The sheet lives in the window's dialog slot; its slow work runs as the tasks of
// tasks.h, which find it there again when they end.
namespace quillon::app::ai::apps_sheet {

using SharedImage = std::shared_ptr<const uikit::Image>;

// One suggested change in the review, with whether the user keeps it.
struct AppReviewRow {
    ::quillon::ai::AppChange change;
    bool selected = true;
};

struct AppsSheet {
    // Which opening this is: every opening takes a new number, and a task's result goes
    // only into the sheet whose number it carries.
    std::uint64_t sheet_id = 0;
    std::optional<std::size_t> saved_count;  // changes kept by the last save
    std::string ext;                         // the kind: lower case, without the dot
    std::vector<::quillon::ai::App> apps;    // in display order
    std::vector<AppReviewRow> review_rows;
    std::optional<std::filesystem::path> icons_dir;
    std::optional<std::string> note;                            // what the last check with the assistant said
    std::optional<std::string> error;                           // why the last save failed
    InstalledApps installed;                                    // installed desktop entries for the file's type
    std::unordered_map<std::string, SharedImage> system_icons;  // theme icons, by entry key
    std::unordered_map<std::string, SharedImage> web_icons;     // site icons, by app name key
    std::unordered_set<std::string> icon_tries;                 // name keys already asked for
    uikit::HoverPause hover_gate;
    uikit::ScrollHandle body_scroll;
    bool reviewing = false;
    bool icons_loading = false;
    bool icons_allowed = false;  // site icons may be fetched: privacy mode is off
    bool asking = false;
    bool applying = false;
};

// A new opening's number, from a counter of the whole process; never 0.
std::uint64_t next_apps_sheet_id();

// The apps sheet the dialog slot holds when it is the opening numbered `sheet_id`.
AppsSheet* own_apps_sheet(SheetHost& host, std::uint64_t sheet_id);

// The kind of the file at `path`, as the catalogue lists kinds: the final name's text
// after its last ".", read with invalid bytes replaced and lower-cased in full. None for
// a path without a final name, for "..", and for a name whose only "." comes first
// (".bashrc"); "notes." gives the empty kind.
std::optional<std::string> apps_kind_of(const std::filesystem::path& path);

// Opens the sheet for the kind of `file`, replacing whatever the dialog slot held, and
// starts the lookup of the installed applications. A file without a kind opens nothing
// and says so in the result line.
void open_apps_sheet(SheetHost& host, const std::filesystem::path& file);

// The apps the sheet shows: in the review, the added apps and the replacements of the
// updated ones (removals show none); otherwise its list. Pointers into the sheet.
std::vector<const ::quillon::ai::App*> apps_on_view(const AppsSheet& sheet);

// The icon the sheet shows for the app named `name`: the theme icon of its installed
// entry, else its site icon, else none.
SharedImage app_icon(const AppsSheet& sheet, std::string_view name);

// Apps on view that the sheet has no icon for at all, and those without a theme icon;
// both in the order of apps_on_view.
std::vector<const ::quillon::ai::App*> apps_without_icon(const AppsSheet& sheet);
std::vector<const ::quillon::ai::App*> apps_without_system_icon(const AppsSheet& sheet);

// The (name key, website) requests for `candidates`, in order; unless `forced`, apps
// whose key was already asked for are left out.
std::vector<hub::AppSite> icon_request_items(std::span<const ::quillon::ai::App* const> candidates,
                                             const std::unordered_set<std::string>& icon_tries, bool forced);

// Starts a site icon download for the open sheet when one is due: never in privacy mode
// (which it reads again each time), without the hub's fetcher, while one runs, or when
// nothing is to be asked. Forced, it asks for every app on view without a theme icon;
// otherwise for those without any icon that were not asked for yet.
void load_app_icons(SheetHost& host, bool forced);

// The sheet's confirm, given the sheet the dialog host took out of the slot. Outside the
// review, or while a save runs, the sheet closes. In the review: with no row chosen, the
// list comes back; without a place for the overlay, the sheet stays with the error; else
// the chosen changes are saved in the background while the sheet shows it is applying.
void apply_app_changes(SheetHost& host, AppsSheet sheet);

// The kind's name: "Free", "Freemium", "Open source" or "Paid".
std::string kind_label(::quillon::ai::AppKind kind, const settings::CopyCatalog& catalog);

// The lines that say what an update changes: its link's host, its kind and its license,
// each only when it differs.
std::vector<std::string> app_change_lines(const ::quillon::ai::App& current, const ::quillon::ai::App& replacement,
                                          const settings::CopyCatalog& catalog);

// The positions of `apps` in display order, each app's installed entry looked up once.
struct ListedApp {
    std::size_t position = 0;
    std::string key;                                 // the name key
    std::optional<std::filesystem::path> installed;  // the matched desktop entry
    SharedImage icon;
};
std::vector<ListedApp> listed_apps(const AppsSheet& sheet);

// The waiting line's "Review": back to the suggestions left with "Back", their selection
// as it was.
void start_apps_review(SheetHost& host);

}  // namespace quillon::app::ai::apps_sheet
