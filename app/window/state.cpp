#include "app/window/state.h"
#include "app/window/dialogs/dialog_slot.h"

#include <time.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "app/browse/browse_record.h"
#include "app/browse/browser.h"
#include "app/browse/folder_size_tasks.h"
#include "app/browse/list_glue.h"
#include "app/browse/outline/outline.h"
#include "app/browse/tabs.h"
#include "app/browse/virtual_views/virtual_views.h"
#include "app/desktop/desktop_record.h"
#include "app/desktop/open_with.h"
#include "app/desktop/update.h"
#include "app/files/files_record.h"
#include "app/files/transfers.h"
#include "app/files/trash.h"
#include "app/places/git_status.h"
#include "app/places/path_details.h"
#include "app/places/places_record.h"
#include "app/places/storage/storage.h"
#include "app/places/workspaces.h"
#include "app/scan/navigation.h"
#include "app/scan/scan_tasks.h"
#include "app/scan/sorter.h"
#include "app/search/search.h"
#include "app/search/search_field_record.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/kept_aside.h"
#include "app/settings/keybindings.h"
#include "app/settings/session.h"
#include "app/settings/settings.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/settings_store.h"
#include "app/settings/shared_copy.h"
#include "app/settings/state_file.h"
#include "app/settings/theme.h"
#include "app/settings/tour/tour_record.h"
#include "app/startup/perf/perf.h"
#include "app/startup/perf/perf_runs.h"
#include "app/ui/components/text_input.h"
#include "app/ui/window/window_render.h"
#include "app/window/activation.h"
#include "app/window/area_services.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/geometry.h"
#include "app/window/hosts/ai_events.h"
#include "app/window/hosts/area_watch.h"
#include "app/window/hosts/assistant.h"
#include "app/window/hosts/browse_events.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_events.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/job_events.h"
#include "app/window/hosts/perf_host.h"
#include "app/window/hosts/places_events.h"
#include "app/window/hosts/places_file_effects.h"
#include "app/window/hosts/places_host.h"
#include "app/window/hosts/search_host.h"
#include "app/window/hosts/storage_host.h"
#include "app/window/hosts/tour_host.h"
#include "app/window/keys/key_routing.h"
#include "app/window/panes/outline_host.h"
#include "app/window/panes/view_ops.h"
#include "app/window/panes/virtual_view_runs.h"
#include "app/window/platform_record.h"
#include "app/window/quit.h"
#include "app/window/secondary/default_manager_window.h"
#include "app/window/secondary/ecosystem_window.h"
#include "app/window/startup_record.h"
#include "app/window/state_tasks.h"
#include "app/window/tips.h"
#include "app/window/window_callbacks.h"
#include "core/path.h"
#include "core/utf8.h"
#include "fs/trash_dir.h"
#include "linux/system.h"

namespace quillon::app::window {

namespace {

constexpr std::string_view kLog = "quillon::state";

namespace stdfs = std::filesystem;

settings::CopySection look_up(const settings::CopyCatalog& catalog, std::string_view section,
                              std::initializer_list<std::string_view> keys) {
    settings::CopySection out;
    for (std::string_view key : keys) out.emplace(std::string(key), settings::copy_text(catalog, section, key));
    return out;
}

// The warm-up results of the start-up record, each nothing when its thread delivered
// nothing.
struct WarmResults {
    std::optional<fs::TomlTable> state_document;
    bool state_delivered = false;
    std::optional<settings::icons::IconImages> icons;
    std::optional<scan::WarmListing> listing;
    std::optional<desktop::StartupProbe> probe;
};

// The result of one warm-up thread, or nothing when what it delivered was a failure,
// which is logged: the window then does that step itself.
template <typename T>
std::optional<T> join_warm_up(const std::shared_future<T>& delivered, std::string_view what) {
    try {
        return delivered.get();
    } catch (const std::exception& failure) {
        QLOG_WARN(kLog, "the {} warm-up failed: {}", what, failure.what());
    } catch (...) {
        QLOG_WARN(kLog, "the {} warm-up failed with an unknown exception", what);
    }
    return std::nullopt;
}

WarmResults join_warm_ups(StartupRecord& record) {
    WarmResults out;
    if (record.icons.valid()) out.icons = join_warm_up(record.icons, "icon");
    if (record.state_document.valid()) {
        if (auto document = join_warm_up(record.state_document, "state.toml")) {
            out.state_document = std::move(*document);
            out.state_delivered = true;
        }
    }
    if (record.sort_warm_up) out.listing = record.sort_warm_up->take();
    if (record.probe.valid()) out.probe = join_warm_up(record.probe, "installed programs");
    return out;
}

// The stored keys, read through the per-thread state cache.
struct StateKeys {
    std::vector<stdfs::path> copy_list;
    std::vector<places::Pin> pins;
    places::WorkspaceList workspaces;
    std::set<std::string> first_use;
    bool tour_finished = false;
};

StateKeys read_state_keys(const std::optional<stdfs::path>& state_path, std::optional<fs::TomlTable> document) {
    StateKeys keys;
    if (!state_path) return keys;
    settings::fill_state_cache(*state_path, std::move(document));
    auto value = [&](std::string_view key) { return settings::state_value(*state_path, key); };
    const auto copy_list = value("copy_list");
    keys.copy_list = files::read_copy_list(copy_list ? &*copy_list : nullptr);
    const auto pins = value("pins");
    keys.pins = places::load_pins(pins ? &*pins : nullptr, places::kMaxPins);
    const auto workspaces = value("workspaces");
    keys.workspaces = places::load_workspaces(workspaces ? &*workspaces : nullptr);
    const auto first_use = value("first_use");
    for (std::string& mark : settings::string_elements(first_use ? &*first_use : nullptr))
        keys.first_use.insert(std::move(mark));
    keys.tour_finished = app::settings::tour::tour_finished(*state_path);
    settings::clear_state_cache();
    return keys;
}

float clamp_share(float share) {
    return std::clamp(share, browse::kMinSplitShare, browse::kMaxSplitShare);
}

// The window's watch of its file-lists record, whose change redraws the window, and its
// subscription to the record's events, each run on the window's host for the file lists.
void hear_browse(QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
    w.chrome->browse_subscriptions = {
        hosts::redraw_on_change(cx, w.browse.handle()),
        hosts::hear_events<browse::BrowseEvent>(
            cx, w.browse.handle(),
            [](QuillonWindow& self, const browse::BrowseEvent& event, uikit::Ctx<QuillonWindow>& wcx) {
                hosts::on_browse_event(hosts::browse_host(self).ref(), event);
                if (self.take_redraw()) wcx.notify();
            }),
    };
}

// A label of the catalogue section, empty when it has none.
const std::string& label_in(const settings::CopySection& section, std::string_view key) {
    static const std::string missing;
    const auto found = section.find(key);
    return found == section.end() ? missing : found->second;
}

}  // namespace

LabelCache LabelCache::from(const settings::CopyCatalog& catalog) {
    LabelCache labels;
    labels.kinds = look_up(catalog, "kinds", {"directory", "file", "symlink", "unknown", "application_group"});
    for (std::size_t i = 0; i < kFileCategoryCount; ++i)
        labels.categories[i] = settings::copy_text(catalog, "categories", category_key(static_cast<FileCategory>(i)));
    labels.groups =
        look_up(catalog, "groups",
                {"today", "yesterday", "previous_7_days", "previous_30_days", "earlier", "no_date", "size_huge",
                 "size_large", "size_medium", "size_small", "size_empty", "size_unknown", "digit", "other"});
    labels.metadata = look_up(catalog, "metadata",
                              {"unknown", "just_now", "minutes_ago", "hours_ago", "yesterday", "days_ago", "bytes",
                               "kib", "mib", "gib", "tib", "am", "pm"});
    labels.drag = std::make_shared<const scan::DragLabels>(scan::DragLabels::from(catalog));
    return labels;
}

std::string name_initial_label(const LabelCache& labels, const GroupKey& group) {
    if (const auto* category = std::get_if<FileCategory>(&group))
        return labels.categories[static_cast<std::size_t>(*category)];
    const GroupLabel label = group_label(group);
    if (label.section.empty()) return label.letter;
    if (label.section == "kinds") return label_in(labels.kinds, label.key);
    return label_in(labels.groups, label.key);
}

UtcOffset utc_offset_from_seconds(std::int64_t seconds) {
    if (seconds > 93'599 || seconds < -93'599) return {};
    return {static_cast<std::int8_t>(seconds / 3600), static_cast<std::int8_t>((seconds % 3600) / 60),
            static_cast<std::int8_t>(seconds % 60)};
}

UtcOffset local_utc_offset_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr) return {};
    return utc_offset_from_seconds(local.tm_gmtoff);
}

// What the opening steps still hold until start() has used it: the start folder, the
// session, what the start-up's sort warm-up prepared for the first tab, the first
// listings, the tour's host, and whether devices and the default manager are checked.
struct QuillonWindow::Opening {
    std::optional<std::filesystem::path> start_folder;
    std::optional<settings::Session> session;
    std::optional<scan::WarmListing> warm_listing;
    std::optional<uikit::Receiver<scan::SortedListing>> first_listings;
    std::unique_ptr<hosts::WindowTourHost> tour_host;
    bool discover_devices = true;
    bool check_default_manager = true;
};

QuillonWindow::QuillonWindow() : opening_(std::make_unique<Opening>()) {}
QuillonWindow::QuillonWindow(QuillonWindow&&) noexcept = default;
QuillonWindow& QuillonWindow::operator=(QuillonWindow&&) noexcept = default;
QuillonWindow::~QuillonWindow() = default;

QuillonWindow QuillonWindow::create(uikit::Window& window, uikit::Ctx<QuillonWindow>& cx, settings::StartPaths paths) {
    uikit::App& app = cx.app();
    QuillonWindow w;
    w.self = scan::HostLink::of(app, cx.weak_handle());
    w.weak_self = cx.weak_handle();
    // The job board, watched by the window, with its events heard.
    w.make_job_board(app);
    hosts::hear_job_board(w, cx);
    w.browse = uikit::Owned<browse::BrowseRecord>::make(app, browse::BrowseRecord{});
    w.browse->search_effects = window_search_effects();
    w.places = uikit::Owned<places::PlacesRecord>::make(app, places::PlacesRecord{});
    w.places->effects = window_places_effects();
    // An update downloaded on its own shows its notice in every main window.
    desktop::set_update_notice([](uikit::App& a, const std::string& text) {
        for (const WindowRef& handle : main_windows(a)) show_update_notice(a, handle, text);
    });

    // 1. The opening instant and the root focus.
    startup::perf::perf_mark("window_open");
    w.platform->opened_at = app.now();
    w.focus = app.focus_handle();
    window.focus(w.focus);
    w.settings_page->focus = app.focus_handle();
    // The platform reports no touchpad scroll phases: swipes are cut by pauses.
    w.platform->swipe.gap_mode = true;
    // 6, made first: the title-bar search field and the settings filter, and the window's
    // subscriptions to their changes.
    w.search_field->input = ui::components::new_text_input(app);
    w.settings_page->search = ui::components::new_text_input(app);
    keys::subscribe_text_inputs(w, cx);

    if (paths.settings_file && paths.settings_file->empty()) paths.settings_file.reset();
    w.settings_path = paths.settings_file;
    w.opening_->discover_devices = paths.refresh_network_mounts;
    w.places->storage.sources = places::storage::default_storage_sources();
    w.opening_->check_default_manager = paths.run_window_start_step;
    w.home = paths.home.empty() ? stdfs::path("/") : paths.home;

    // 2. The start-up's record, when it was made for the same settings and start folder.
    std::optional<StartupRecord> record = take_startup_slot_for(paths.settings_file, paths.start_dir);

    // 3. The catalogue: the process's one parse, which start-up began on a thread of its own.
    w.catalog = settings::shared_copy_catalog();

    // 4. Settings: the start-up's, the process's shared record when it reads the same
    // file, or this file's own.
    std::optional<stdfs::path> set_aside;
    if (record) {
        w.settings = record->settings;
        set_aside = record->settings_set_aside;
    } else if (!w.settings_path) {
        w.settings = settings::Settings::defaults();
    } else if (settings::settings_store().path() && same_path(*settings::settings_store().path(), *w.settings_path)) {
        set_aside = settings::settings_store().window_opening();
        w.settings = settings::settings_store().settings();
    } else {
        settings::SettingsDocument document = settings::read_settings_document(*w.settings_path);
        set_aside = std::move(document.set_aside_copy);
        w.settings = std::move(document.settings);
    }
    w.theme = w.settings.theme;
    w.view_mode = w.settings.view;
    w.TabHost::view_options = settings::view_options_of(w.settings);
    w.hidden = w.settings.hidden;
    w.TabHost::folder_sizes = w.settings.folder_sizes;

    // 5. Key bindings.
    w.bindings = settings::effective_bindings(w.settings.keys);
    for (const std::string& warning : w.bindings.warnings) QLOG_WARN(kLog, "settings: {}", warning);
    commands::bind_keys(w.bindings, w.catalog, app);

    // 8. Labels.
    w.labels = LabelCache::from(w.catalog);

    // 9. The session: the start-up's, or read here, and restored when nothing decided the
    // folder.
    if (record) {
        w.opening_->session = std::move(record->session);
    } else if (const auto session_file = settings::session_path_for(w.settings_path)) {
        // Read also when not restored, so that a damaged file is kept aside and told
        // before this window's save at close replaces it.
        if (!paths.start_dir && w.settings.reopen_last_session)
            w.opening_->session = settings::restore_session(*session_file);
        else
            settings::check_session_file(*session_file);
    }
    if (record) w.opening_->start_folder = record->start_folder;
    if (paths.start_dir) w.opening_->start_folder = paths.start_dir;

    // 10. The warm-ups, and the probes of installed programs.
    WarmResults warm;
    if (record) warm = join_warm_ups(*record);
    std::optional<fs::TomlTable> document;
    if (warm.state_delivered)
        document = std::move(warm.state_document);
    else if (const auto state_file = w.state_path())
        document = settings::read_state_document(*state_file);
    // The first window takes the start-up's probe; later ones, and one whose probe thread
    // failed, probe here.
    desktop::StartupProbe probe = warm.probe ? std::move(*warm.probe) : desktop::probe_installed();
    w.desktop->code_editors = std::move(probe.code_editors);
    w.desktop->terminal_apps = std::move(probe.terminals);
    w.desktop->share_senders_available = probe.share_senders_available;
    w.desktop->services_available = probe.services_available;

    // 11. The local offset from UTC.
    w.platform->utc_offset = local_utc_offset_now();

    // 12. The keys of state.toml. The file operations' record is made here, as the entity
    // the window watches, and first filled with the copy list.
    StateKeys keys = read_state_keys(w.state_path(), std::move(document));
    w.files = uikit::Owned<files::FilesRecord>::make(app, files::FilesRecord{});
    hosts::hear_files(w, cx);
    w.files->copy_list.items = std::move(keys.copy_list);
    places::pin_store().adopt(w.state_path(), std::move(keys.pins));
    places::workspace_store().adopt(w.state_path(), std::move(keys.workspaces));
    w.tour->tips = settings::tour::TipMemory(
        std::move(keys.first_use), w.state_path(),
        [&app](std::function<void()> write) { app.background().spawn(std::move(write)).detach(); });
    w.tour->finished = keys.tour_finished;

    // 7. The first result line, once the session and state.toml were read: it also tells
    // each own file that was kept aside.
    w.status_message = settings::opening_result_line(w.catalog, set_aside);

    // 13 to 15. Icons.
    startup::perf::perf_mark("environment_before_icons");
    if (warm.icons && !warm.icons->empty()) {
        w.chrome->icons = std::move(*warm.icons);
    } else if (auto prepared = settings::icons::prepare_icons(w.theme == settings::Theme::dark)) {
        w.chrome->icons = std::move(*prepared);
    } else {
        QLOG_WARN(kLog, "icon preparation: {}", prepared.error().text);
    }
    startup::perf::perf_mark("icons");

    // 16, 17. The first tab: the warm-up's listing when it is of the folder to show.
    stdfs::path folder = w.home;
    if (w.opening_->start_folder)
        folder = *w.opening_->start_folder;
    else if (w.opening_->session)
        if (auto session_folder = settings::session_tab_path(*w.opening_->session, w.settings.reopen_last_tabs))
            folder = std::move(*session_folder);
    if (warm.listing && same_path(warm.listing->folder, folder)) {
        w.tab = browse::adopt_warm_listing(*warm.listing, app.now());
        w.opening_->first_listings = std::move(warm.listing->listings);
        w.opening_->warm_listing = std::move(warm.listing);
    } else {
        browse::NewTab made = browse::new_tab_browser(folder, app.now());
        w.tab = std::move(made.tab);
        w.opening_->first_listings = std::move(made.listings);
    }
    w.panes = {browse::Pane{{w.tab.id}, 0}};
    w.focused_pane = 0;
    w.split_share = 0.5f;

    // 18. Empty collections; the dialog slot empty.
    *w.modal = std::monostate{};

    // 19, 20. The assistant's record, an entity of its own that the assistant's tasks
    // update; the assistant's hub, watched by the window, and its status read once. The
    // tour comes later: an assistant on from the start offers no tour of its own.
    w.assistant = uikit::Owned<ai::AssistantRecord>::make(app, ai::AssistantRecord{});
    hosts::create_window_hub(w, window, cx);
    hosts::read_hub_status(w, cx);

    // 21. The value is whole.
    startup::perf::perf_mark("environment");
    hosts::WindowPerfHost perf_host(w, &window, cx);
    startup::perf::set_up_perf_runs(perf_host, window, startup::perf::read_perf_plan(startup::perf::process_env()),
                                    window_perf_link(cx.app(), cx.weak_handle()));
    return w;
}

void QuillonWindow::start(uikit::Window& window, uikit::Ctx<QuillonWindow>& cx) {
    uikit::App& app = cx.app();
    // The places' record: its changes redraw the window, its events are answered here.
    hosts::hear_places(*this, cx);

    // 23. The first listing: the folder task, then either what the warm-up prepared or a
    // new scan of the folder.
    if (opening_->first_listings) scan::spawn_folder_task(*this, std::move(*opening_->first_listings));
    opening_->first_listings.reset();
    if (opening_->warm_listing) {
        scan::WarmListing warm = std::move(*opening_->warm_listing);
        opening_->warm_listing.reset();
        if (warm.listing) take_sorted_listing(std::move(*warm.listing));
        for (fs::ScanMessage& message : warm.kept_messages) scan::handle_scan_message(*this, std::move(message));
        forget_folder_thumbnails(tab.folder);
        collect_children_in(tab.folder);
        if (warm.scan && !warm.scan_ended) scan::spawn_scan_receiver(*this, std::move(*warm.scan));
        // The watch the warm-up placed before reading: what was made since is in its events.
        scan::watch_shown_folder(*this, std::nullopt, std::move(warm.watch));
    } else {
        scan::rescan_folder(*this);
        refresh_git_status();
        reload_outline();
    }

    // 24. The session's layout.
    if (opening_->session) {
        split_share = settings.reopen_last_tabs ? clamp_share(opening_->session->share) : 0.5f;
        if (settings.reopen_last_tabs) {
            browse::restore_session_tabs(hosts::browse_host(*this).ref(), *opening_->session);
        } else if (auto folder = settings::session_tab_path(*opening_->session, false);
                   folder && !same_path(*folder, tab.folder)) {
            scan::navigate_to(*this, std::move(*folder));
        }
    }

    // The unfinished copies a run that ended abruptly left in the folders now shown.
    files::sweep_left_copies(app::window::hosts::files_host(*this).ref(), app);

    // 25. Drives, volumes and network places.
    if (opening_->discover_devices) {
        hosts::WindowStorageHost storage(*this, cx);
        places::storage::start_storage_watches(storage);
    }
    // 26. The trash: its status, and the watch of the home trash once that folder exists.
    files::refresh_trash_status(app::window::hosts::files_host(*this).ref());
    // 27, 28. The window's own tasks and callbacks, and its holds on the assistant's and
    // the file lists' records.
    start_window_state_tasks(*this, window, cx);
    hosts::hear_assistant(*this, cx);
    hear_browse(*this, cx);
    observe_window_bounds(window, cx);
    register_should_close(window, cx);
    // 29. Pins and the copy list, checked in the background.
    places::check_pins(hosts::places_host(*this, cx).ref());
    files::check_copy_list(app::window::hosts::files_host(*this).ref());

    // 30. The desktop's animation preference, read once in the background.
    app.background()
        .spawn([] {
            (void)settings::desktop_animations_enabled(
                [](std::string_view program, std::span<const std::string_view> args) {
                    return quillon_linux::run_capture(std::string(program),
                                                      std::vector<std::string>(args.begin(), args.end()));
                });
        })
        .detach();

    // 31. The default file manager, asked once per process.
    if (opening_->check_default_manager && !settings.default_manager_asked)
        window::secondary::start_default_manager_check(*this, cx);

    // 32. The guided tour, offered while it is not finished and no dialog is open.
    opening_->tour_host = std::make_unique<hosts::WindowTourHost>(*this);
    tour->guide = std::make_unique<settings::tour::GuidedTour>(*opening_->tour_host,
                                                               hosts::window_tour_timers(app, cx.weak_handle()));
    if (!tour->finished && dialogs::slot_is_empty(*modal)) tour->guide->offer_main_tour();

    // 33. The activation observer.
    observe_window_activation(window, cx);

    opening_->session.reset();
    if (take_redraw()) cx.notify();
}

uikit::Element QuillonWindow::render(uikit::Window& window, uikit::Ctx<QuillonWindow>& cx) {
    return ui::window::render_window(*this, window, cx);
}

std::optional<stdfs::path> QuillonWindow::state_path() const {
    return settings::state_path_for(settings_path);
}

// ---- TabHost

std::string QuillonWindow::error_text(std::string_view key) {
    return settings::copy_text(catalog, "errors", key);
}
void QuillonWindow::tour_note_went_back() {
    if (tour->guide) tour->guide->note_action(settings::tour::TourAction::go_back);
}
bool QuillonWindow::leave_virtual_view() {
    return app::browse::virtual_views::leave_virtual_view(*this, *browse);
}
void QuillonWindow::close_outline() {
    panes::WindowOutlineHost host(*this);
    browse::outline::close_outline(host);
}
void QuillonWindow::reload_outline() {
    panes::WindowOutlineHost host(*this);
    browse::outline::reload_outline(host);
}
void QuillonWindow::reset_listing() {
    search::reset_results(tab);
}
void QuillonWindow::reset_scroll() {
    browse::reset_list_scroll(tab);
}
void QuillonWindow::scroll_to_row(std::size_t row) {
    browse::scroll_to_row(*this, view_mode, settings, row, uikit::ScrollStrategy::Nearest);
}
void QuillonWindow::leave_search() {
    hosts::WindowSearchHost host(*this);
    search::leave_search(host);
}
void QuillonWindow::cancel_search() {
    search::stop_search_engine(tab);
}
void QuillonWindow::clear_row_caches() {
    places->git.repository_folders.clear();
    // Reads still running for the old folder find their items no longer pending and are
    // dropped; the tags each tag's items were seen with stay.
    places->tag_cache.by_path.clear();
    places->tag_cache.pending.clear();
}
bool QuillonWindow::has_thumbnail(const stdfs::path& item) {
    return browse::thumbnails::cached_thumbnail(browse->thumbnail_cache, item) != nullptr;
}
void QuillonWindow::forget_folder_thumbnails(const stdfs::path& folder) {
    browse::thumbnails::forget_folder_thumbnails(browse->thumbnail_cache, folder);
}
void QuillonWindow::renew_size_token() {
    browse::folder_sizes::renew_cancel_token(browse->folder_size_state, tab.id);
}
void QuillonWindow::collect_children_in(const stdfs::path& folder) {
    browse::folder_sizes::collect_children_in(browse->folder_size_state, folder);
}
std::vector<std::pair<std::string, std::uint64_t>> QuillonWindow::counted_sizes_in(const stdfs::path& folder) {
    return browse::folder_sizes::counted_sizes_in(browse->folder_size_state, folder);
}
void QuillonWindow::refresh_git_status() {
    places::refresh_git_status(app::window::hosts::places_host(*this).ref());
}
bool QuillonWindow::is_focused_tab() {
    return browse::focused_tab_is_current(hosts::browse_host(*this).ref());
}
stdfs::path QuillonWindow::trash_files_dir() {
    return fs::trash_files_dir(home);
}
std::vector<stdfs::path> QuillonWindow::network_share_mounts() {
    return places::storage::network_share_mounts(places->storage);
}
std::string QuillonWindow::folder_display_name() {
    std::vector<browse::PlaceVolume> volumes;
    volumes.reserve(places->storage.drives.size());
    for (const places::storage::DriveInfo& drive : places->storage.drives) volumes.push_back({drive.label, drive.path});
    return browse::folder_display_name(tab.folder, volumes, settings.aliases);
}
std::int32_t QuillonWindow::utc_offset_seconds() {
    return platform->utc_offset.total_seconds();
}
void QuillonWindow::note_resort_sent() {
    if (platform->perf) ++platform->perf->sort_calls_total;
}
void QuillonWindow::take_sorted_listing(scan::SortedListing listing) {
    static const browse::OutlineSteps outline{
        [](browse::BrowseHost& browse) { browse::outline::outline_rows_refreshed(browse.outline_host()); },
        [](browse::BrowseHost& browse, const std::string& folder) {
            browse::outline::expand_outline_folder(browse.outline_host(), folder);
        }};
    browse::apply_sorted_listing(hosts::browse_host(*this).ref(), std::move(listing), outline);
}

// ---- Tab title

std::string tab_title(const QuillonWindow& window, std::uint64_t tab_id) {
    const scan::TabState* found = nullptr;
    if (window.tab.id == tab_id)
        found = &window.tab;
    else if (auto it = std::ranges::find(window.other_tabs, tab_id, &scan::TabState::id); it != window.other_tabs.end())
        found = &*it;
    if (!found) return {};
    if (auto view = window.browse->virtual_views.find(tab_id); view != window.browse->virtual_views.end())
        return browse::virtual_view_label(view->second, browse::PlaceTexts::from(window.catalog));
    // The Trash's items live in a folder named "files": the tab is titled as the place.
    if (same_path(found->folder, fs::trash_files_dir(window.home)))
        return settings::copy_text(window.catalog, "places", "trash");
    std::string_view path = found->folder.native();
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!name.empty() && name != "." && name != "..") return lossy_utf8(name);
    return lossy_utf8(found->folder.native());
}

// ---- What the areas below the window ask of those above them.

browse::SearchEffects window_search_effects() {
    browse::SearchEffects effects;
    effects.listing_stored = [](browse::BrowseHost& browse, const scan::SortedListing& listing) {
        search::apply_listing_to_filter(browse.search_host(), listing);
    };
    effects.end_search = [](browse::BrowseHost& browse) { search::end_search_for_reveal(browse.search_host()); };
    effects.show_query = [](browse::BrowseHost& browse, std::string_view text) {
        search::load_search_field(browse.search_host(), text);
    };
    return effects;
}

std::span<const places::PathDetails> shown_view_details(const QuillonWindow& w) {
    const auto fields = w.browse->virtual_view_fields.find(w.tab.id);
    if (fields == w.browse->virtual_view_fields.end() || !fields->second.view_details) return {};
    return *fields->second.view_details;
}

places::PlacesEffects window_places_effects() {
    places::PlacesEffects effects;
    effects.reload_view = [](places::PlacesHost& host, const places::VirtualView& view) {
        hosts::WindowPlacesHost& window = hosts::window_host(host);
        if (window.context()) panes::reload_virtual_view(window.window(), view, *window.context());
    };
    effects.shown_view = [](places::PlacesHost& host, std::uint64_t tab_id) -> const places::VirtualView* {
        const QuillonWindow& w = hosts::window_host(host).window();
        const auto found = w.browse->virtual_views.find(tab_id);
        return found == w.browse->virtual_views.end() ? nullptr : &found->second;
    };
    effects.view_to_change = [](places::PlacesHost& host, std::uint64_t tab_id) -> places::VirtualView* {
        QuillonWindow& w = hosts::window_host(host).window();
        const auto found = w.browse->virtual_views.find(tab_id);
        return found == w.browse->virtual_views.end() ? nullptr : &found->second;
    };
    effects.set_view = [](places::PlacesHost& host, std::uint64_t tab_id, const places::VirtualView& view) {
        hosts::window_host(host).window().browse->virtual_views[tab_id] = view;
    };
    effects.select_after_reload = [](places::PlacesHost& host, std::filesystem::path path, std::size_t index) {
        QuillonWindow& w = hosts::window_host(host).window();
        w.browse->virtual_view_fields[w.tab.id].pending_view_selection =
            browse::PendingViewSelection::select(std::move(path), index);
    };
    effects.shown_details = [](places::PlacesHost& host) -> std::span<const places::PathDetails> {
        return shown_view_details(hosts::window_host(host).window());
    };
    hosts::add_places_file_effects(effects);
    return effects;
}

startup::perf::PerfLink window_perf_link(uikit::App& app, uikit::WeakHandle<QuillonWindow> weak) {
    return [owner = &app, weak = std::move(weak)](uikit::Window* window,
                                                  const std::function<void(startup::perf::PerfHost&)>& fn) {
        auto strong = weak.upgrade();
        if (!strong) return false;
        owner->update(*strong, [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
            hosts::WindowPerfHost host(w, window, cx);
            fn(host);
        });
        return true;
    };
}

}  // namespace quillon::app::window
