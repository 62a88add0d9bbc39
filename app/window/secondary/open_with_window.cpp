/*
 * Opens items in a chosen application and stores such choices per kind, per extension or for the
 * whole desktop. The row builders only describe menus: their entries carry a named command and its
 * payload. Slow work runs in background tasks that come back to the window through a weak handle.
 * The program's own choices live in settings.default_apps by kind and settings.default_types by
 * extension. A desktop change goes from ask_system_default, which fills the dialog slot, to
 * apply_system_default and then report_system_default, which also records the undo step.
 */
#include "app/window/secondary/open_with_window.h"

#include <algorithm>
#include <map>
#include <system_error>
#include <utility>

#include "app/desktop/desktop_record.h"
#include "app/files/files_record.h"
#include "app/files/undo/file_ops.h"
#include "app/settings/settings_ops.h"
#include "app/window/chrome_record.h"
#include "app/window/panes/view_ops.h"
#include "app/window/secondary/share_services_window.h"
#include "app/window/state.h"
#include "core/log.h"
#include "core/path.h"
#include "core/utf8.h"
#include "linux/default_apps.h"
#include "linux/mime_glob.h"
#include "uikit/platform/desktop.h"

namespace quillon::app::window::secondary {
namespace {

using desktop::app_kind_key;
using desktop::AppKind;
using desktop::desktop_app_name;
using desktop::kAppKinds;
using desktop::kind_mime_type;
using desktop::launch_with_app;
using desktop::lower_extension;
using desktop::open_with_lookup;
using desktop::set_system_default_app;

namespace stdfs = std::filesystem;
using window::commands::command_call;
namespace payload = window::commands::payload;
using window::QuillonWindow;
using window::commands::OverlayMenuItem;
using WindowCx = window::commands::MenuWindowCx;

constexpr std::string_view kLog = "quillon::open_with";

// Where the popup opens without the quick view's anchor: right of the sidebar, below the
// title bar and toolbar.
constexpr float kPopupLeftWithoutSidebar = 380;
// Added to the stored sidebar width: a width of 240 puts the popup at 160 + 240 = 400. Without a
// stored width, kPopupLeftWithoutSidebar is the whole left edge.
constexpr float kPopupLeftOfSidebar = 160;
constexpr float kPopupTop = 140;

std::string text(const QuillonWindow& w, std::string_view key) {
    return settings::copy_text(w.catalog, "open_with", key);
}

// A path that ends in a slash, such as "/a/b/", has no filename and gives an empty string. File
// names are plain bytes on Linux and need not be UTF-8, hence the lossy conversion before one is
// shown.
std::string shown_name(const stdfs::path& item) {
    return item.has_filename() ? lossy_utf8(item.filename().native()) : std::string();
}

std::string kind_label(const QuillonWindow& w, AppKind kind) {
    return text(w, app_kind_key(kind));
}

commands::OverlayMenuItem app_row(std::string label, const stdfs::path& app, window::commands::CommandCall command) {
    commands::OverlayMenuItem row = commands::OverlayMenuItem::entry(std::move(label), std::move(command));
    row.icon = window::commands::MenuImage{app, nullptr};
    return row;
}

// The application the extension's entry of `default_types` holds ("system" holds none).
std::optional<stdfs::path> extension_app(const settings::Settings& settings, const std::string& extension) {
    // A missing entry and an entry without a value both give no application here. Code that must
    // tell the two apart reads default_types itself, as report_system_default does.
    const auto it = settings.default_types.find(extension);
    if (it == settings.default_types.end() || !it->second) return std::nullopt;
    return stdfs::path(*it->second);
}

// The labels of the applications, each display name that two of them share followed by
// the folder that holds the desktop file.
std::vector<std::string> app_labels(const std::vector<stdfs::path>& apps) {
    // Names are counted in a first pass so that the second can mark every holder of a shared name,
    // the first one included. For the names A, B, A the counts are 2 and 1: both A labels gain a
    // folder and B stays bare. The labels keep the order of `apps`, and open_with_rows relies on
    // that when it indexes both with the same i.
    std::vector<std::string> names;
    std::map<std::string, std::size_t> counts;
    for (const stdfs::path& app : apps) {
        names.push_back(desktop_app_name(app));
        ++counts[names.back()];
    }
    for (std::size_t i = 0; i < apps.size(); ++i) {
        if (counts[names[i]] < 2) continue;
        const stdfs::path parent = apps[i].parent_path();
        names[i] += " (" + lossy_utf8(parent.filename().native()) + ")";
    }
    return names;
}

// A failed launch as text: the item goes to the status line, the reason only to the log.
struct LaunchFailure {
    std::string item;
    std::string reason;
};

void report_launch_failure(QuillonWindow& w, const LaunchFailure& failure) {
    QLOG_WARN(kLog, "open with: {}", failure.reason);
    w.status_message = settings::fill_placeholder(settings::copy_text(w.catalog, "errors", "external_open_failed"),
                                                  "{item}", failure.item);
    w.redraw();
}

// A failed change touches nothing but the status line. After a success the order counts: the
// extension's old choice is read before it is overwritten, and the status text is built before the
// undo step, which takes it along.
void report_system_default(QuillonWindow& w, const window::OpenWithSystem& request, const std::string& app_name,
                           const std::expected<void, std::string>& result) {
    if (!result) {
        w.status_message = settings::fill_placeholder(text(w, "system_failed"), "{reason}", result.error());
        w.redraw();
        return;
    }
    const stdfs::path app(request.app);
    // The cached default changes just for kinds whose MIME type is exactly the one that was set; a
    // type that stands for no kind leaves the cache as it is.
    for (AppKind kind : kAppKinds)
        if (kind_mime_type(kind) == request.mime_type) w.desktop->system_default_apps[kind] = app;
    // Has to be filled before save_settings below replaces the entry, or undo would bring back the
    // new value. No entry leaves it empty, an entry without an application gives "system", and an
    // entry with one gives its path.
    std::optional<std::string> own_before;
    if (request.extra) {
        if (const auto it = w.settings.default_types.find(*request.extra); it != w.settings.default_types.end())
            own_before = it->second.value_or("system");
        const std::string extension = *request.extra;
        // The entry is kept without a value instead of being erased: that is the "system" state,
        // distinct from an extension the settings say nothing about.
        settings::save_settings(w, [&](settings::Settings& s) { s.default_types[extension] = std::nullopt; });
    }
    w.status_message = settings::fill_placeholder(
        settings::fill_placeholder(text(w, "system_set"), "{kind}", request.kind_label), "{app}", app_name);
    // A step is recorded when there is an extension entry or an earlier desktop default to
    // restore. Requests built by ask_system_default carry an extension, so they record a step even
    // where the desktop had no default before.
    if (request.extra || request.previous) {
        std::optional<stdfs::path> previous;
        if (request.previous) previous = stdfs::path(*request.previous);
        files::undo::record_undo(w.files->undo_history,
                                 files::undo::UndoStep{files::undo::TypeDefaultApp{
                                     request.mime_type, std::move(previous), request.extra, std::move(own_before)}},
                                 w.status_message);
    }
    w.redraw();
}

}  // namespace

std::optional<stdfs::path> app_chosen_for(const QuillonWindow& w, const stdfs::path& item) {
    return desktop::app_chosen_for(w.settings, item);
}

namespace {

// Both overloads of open_with_app end here. The paths are taken by value because a coroutine keeps
// such parameters in its own frame; references to the caller's paths could dangle after the first
// suspension.
uikit::Task<void> open_with_task(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx, stdfs::path app,
                                 stdfs::path item) {
    // Made outside the co_await: g++ 12 destroys a lambda temporary of a co_await twice.
    auto launch = acx.background().spawn([app, item] { return launch_with_app(app, item); });
    std::expected<void, std::string> result = co_await std::move(launch);
    if (result) co_return;
    const LaunchFailure failure{shown_name(item), result.error()};
    (void)acx.update(weak, [&](QuillonWindow& w, WindowCx& wcx) {
        report_launch_failure(w, failure);
        wcx.notify();
    });
}

}  // namespace

void open_with_app(QuillonWindow&, const stdfs::path& app, const stdfs::path& item, WindowCx& cx) {
    cx.spawn([app, item](uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx) {
          return open_with_task(std::move(weak), acx, app, item);
      }).detach();
}

void open_with_app(QuillonWindow& w, const stdfs::path& app, const stdfs::path& item) {
    // Uses the weak handle the window keeps of itself in place of the one a WindowCx would supply;
    // the task and its failure report are the same.
    w.self.app()
        .spawn([weak = w.weak_self, app, item](uikit::AsyncCtx acx) { return open_with_task(weak, acx, app, item); })
        .detach();
}

void pick_open_with_app(QuillonWindow& w, const stdfs::path& item, WindowCx& cx) {
    uikit::PathPromptOptions options;
    options.files = true;
    options.dirs = true;
    options.multiple = false;
    options.prompt = text(w, "pick");
    cx.spawn([options = std::move(options), item](uikit::WeakHandle<QuillonWindow> weak,
                                                  uikit::AsyncCtx acx) -> uikit::Task<void> {
          auto prompt = acx.app().prompt_for_paths(options);
          uikit::PathPromptAnswer answer = co_await std::move(prompt);
          // The three tests go from the outside in: a failed prompt, a cancelled one, and an
          // answer with no paths. Only after them is front() valid, as it is undefined on an empty
          // vector.
          if (!answer || !*answer || (*answer)->empty()) co_return;
          const stdfs::path app = (*answer)->front();
          (void)acx.update(weak, [&](QuillonWindow& w, WindowCx& wcx) { open_with_app(w, app, item, wcx); });
      }).detach();
}

// Works out the type from the item and asks; nothing on the desktop changes yet. The request
// replaces whatever the dialog slot holds, unlike offer_default_manager, which gives way to an
// open dialog.
void ask_system_default(QuillonWindow& w, const stdfs::path& item, const stdfs::path& app) {
    const std::optional<std::string> extension = lower_extension(item);
    if (!extension) return;
    const std::optional<std::string> mime_type = quillon_linux::guess_mime_type(item);
    if (!mime_type) {
        w.status_message = open_with_text(w.catalog, "type_unknown", *extension);
        w.redraw();
        return;
    }
    // The request holds what the later steps read, so they need neither the item nor the selection
    // again. `previous` is looked up now, before the change, and stays empty when the desktop has
    // no default for the type; undo is built from it.
    window::OpenWithSystem request;
    request.kind_label = open_with_text(w.catalog, "type_kind", *extension);
    request.mime_type = *mime_type;
    request.app = app.native();
    if (std::optional<stdfs::path> previous = quillon_linux::default_app_for_mime(*mime_type))
        request.previous = previous->native();
    request.extra = *extension;
    *w.modal = std::move(request);
    w.redraw();
}

void apply_system_default(QuillonWindow&, window::OpenWithSystem request, WindowCx& cx) {
    // Taken before the next statement moves the request into the task.
    const std::string app_name = desktop_app_name(request.app);
    cx.spawn([request = std::move(request), app_name](uikit::WeakHandle<QuillonWindow> weak,
                                                      uikit::AsyncCtx acx) -> uikit::Task<void> {
          // The job copies just the type and the application. The request itself stays whole in
          // the task, since the report still needs its label, extension and previous default.
          auto change = acx.background().spawn(
              [mime_type = request.mime_type, app = request.app] { return set_system_default_app(mime_type, app); });
          std::expected<void, std::string> result = co_await std::move(change);
          (void)acx.update(weak, [&](QuillonWindow& w, WindowCx& wcx) {
              report_system_default(w, request, app_name, result);
              wcx.notify();
          });
      }).detach();
}

// Builds the chooser with the desktop's default as its first row, then a separator and the
// applications when there are any. Each choice sends set_kind_app with the kind as a number; a
// payload without a path stands for the first row.
void open_with_app_items(QuillonWindow& w, AppKind kind, uikit::Point<float> click, WindowCx& cx) {
    const auto index = static_cast<std::uint8_t>(kind);
    std::optional<stdfs::path> current;
    if (const auto it = w.settings.default_apps.find(std::string(app_kind_key(kind)));
        it != w.settings.default_apps.end())
        current = stdfs::path(it->second);

    // Three cases for the first label: a cached desktop default is named, an archive without one
    // gets its own wording, and other kinds say that there is none. The cache can hold an entry
    // without an application, so both the entry and its value are tested.
    std::string first_label;
    const auto cached = w.desktop->system_default_apps.find(kind);
    if (cached != w.desktop->system_default_apps.end() && cached->second)
        first_label = settings::fill_placeholder(text(w, "system_default"), "{app}", desktop_app_name(*cached->second));
    else if (kind == AppKind::archive)
        first_label = settings::fill_product_name(text(w, "archive_default"));
    else
        first_label = text(w, "system_default_none");

    std::vector<commands::OverlayMenuItem> rows;
    commands::OverlayMenuItem first = commands::OverlayMenuItem::entry(
        std::move(first_label),
        window::commands::command_call("set_kind_app", window::commands::payload::Choice{index, {}, std::nullopt}));
    // Checked exactly when the settings hold nothing for this kind. If they name an application
    // that is not among those found below, no row is checked at all.
    first.checked = !current;
    rows.push_back(std::move(first));
    const std::vector<stdfs::path> apps = quillon_linux::desktop_files_for_mime(kind_mime_type(kind));
    if (!apps.empty()) rows.push_back(commands::OverlayMenuItem::separator());
    for (const stdfs::path& app : apps) {
        commands::OverlayMenuItem row = commands::OverlayMenuItem::entry(
            desktop_app_name(app),
            window::commands::command_call("set_kind_app", window::commands::payload::Choice{index, {}, app.native()}));
        row.checked = current && same_path(*current, app);
        rows.push_back(std::move(row));
    }
    w.modal->clear();
    window::commands::open_overlay_menu(w, window::commands::overlay_menu_of(std::move(rows), click), cx);
    w.redraw();
}

void set_kind_app(QuillonWindow& w, AppKind kind, const std::optional<stdfs::path>& app) {
    const std::string key(app_kind_key(kind));
    // Going back to the desktop's default erases the key. open_with_app_items treats a key that is
    // present as a choice, so an empty value left behind would uncheck its first row.
    settings::save_settings(w, [&](settings::Settings& s) {
        if (app)
            s.default_apps[key] = app->native();
        else
            s.default_apps.erase(key);
    });
    std::string message = settings::fill_placeholder(
        settings::fill_product_name(text(w, app ? "chosen" : "system_again")), "{kind}", kind_label(w, kind));
    if (app) message = settings::fill_placeholder(message, "{app}", desktop_app_name(*app));
    w.status_message = std::move(message);
    w.redraw();
}

void show_open_with(QuillonWindow& w, WindowCx& cx) {
    const std::vector<stdfs::path> selected = window::panes::selected_paths(w);
    if (selected.size() != 1) return;
    const stdfs::path& item = selected.front();
    // With an error_code, is_directory does not throw and answers false on failure, so an item
    // that cannot be examined still gets the menu.
    std::error_code error;
    if (stdfs::is_directory(item, error)) return;
    // The quick view's anchor counts only if it was stored for this very item; one left from
    // another item is passed over and the place is computed from the sidebar.
    if (w.desktop->open_with_anchor && same_path(w.desktop->open_with_anchor->first, item)) {
        w.chrome->menu.anchor = w.desktop->open_with_anchor->second;
    } else {
        const float left = w.settings.sidebar_width
                               ? kPopupLeftOfSidebar + static_cast<float>(*w.settings.sidebar_width)
                               : kPopupLeftWithoutSidebar;
        w.chrome->menu.anchor = {left, kPopupTop};
    }
    // The anchor and the parent are not arguments of open_with_menu, so both have to stand in the
    // menu record before the call. Resetting the parent drops what an earlier menu left there.
    w.chrome->menu.parent.reset();
    open_with_menu(w, item, cx);
}

void open_with_menu(QuillonWindow& w, const stdfs::path& item, WindowCx& cx) {
    // The item travels as a list of one, which is why the row builders take a vector and look at
    // its front.
    open_async_menu<std::vector<stdfs::path>>(w, text(w, "heading"), {item}, open_with_lookup, open_with_rows, cx);
}

void open_type_app_menu(QuillonWindow& w, const stdfs::path& item, TypeMenu which, WindowCx& cx) {
    const std::optional<std::string> extension = lower_extension(item);
    if (!extension) return;
    // The two submenus share one lookup and differ in heading and rows: the always rows send the
    // choice itself, while the desktop rows lead to a confirmation first.
    const bool always = which == TypeMenu::always;
    std::string heading = open_with_text(w.catalog, always ? "type_always_heading" : "type_system_heading", *extension);
    open_async_menu<std::vector<stdfs::path>>(w, std::move(heading), {item}, open_with_lookup,
                                              always ? type_always_rows : type_system_rows, cx);
}

std::vector<commands::OverlayMenuItem> open_with_rows(const QuillonWindow& w, const std::vector<stdfs::path>& found,
                                                      const std::vector<stdfs::path>& items) {
    if (items.empty()) return {};
    const stdfs::path& item = items.front();
    std::vector<stdfs::path> apps = found;
    // The program's own choice goes to the front even if the lookup did not find it. Erasing it by
    // path beforehand keeps it from appearing twice: A, B, C with B chosen becomes B, A, C.
    if (const std::optional<stdfs::path> chosen = app_chosen_for(w, item)) {
        std::erase_if(apps, [&](const stdfs::path& app) { return same_path(app, *chosen); });
        apps.insert(apps.begin(), *chosen);
    }

    std::vector<commands::OverlayMenuItem> rows = {commands::OverlayMenuItem::heading(text(w, "heading"))};
    // Made after the reordering, so that labels[i] belongs to apps[i]. Row 0 gets the "first"
    // wording whether it is the chosen application or just the first one found. With no
    // applications the loop adds nothing, and the picker entry is still offered.
    std::vector<std::string> labels = app_labels(apps);
    for (std::size_t i = 0; i < apps.size(); ++i) {
        std::string label =
            i == 0 ? settings::fill_placeholder(text(w, "first"), "{app}", labels[i]) : std::move(labels[i]);
        rows.push_back(app_row(std::move(label), apps[i],
                               window::commands::command_call(
                                   "open_with_app", window::commands::payload::Named{apps[i].native(), {item}})));
    }
    rows.push_back(commands::OverlayMenuItem::separator());
    rows.push_back(commands::OverlayMenuItem::entry(
        text(w, "other"),
        window::commands::command_call("pick_open_with_app", window::commands::payload::Items{{item}})));

    const std::optional<std::string> extension = lower_extension(item);
    // Choices per type are stored under the extension, so without one the menu ends at the picker
    // entry.
    if (!extension) return rows;
    rows.push_back(commands::OverlayMenuItem::separator());
    // The first payload field tells the submenus apart: false here for the always list, true in
    // the next entry for the desktop's default.
    rows.push_back(commands::OverlayMenuItem::entry(
        open_with_text(w.catalog, "type_always", *extension),
        window::commands::command_call("pick_type_app", window::commands::payload::Choice{false, {item}})));
    rows.push_back(commands::OverlayMenuItem::entry(
        open_with_text(w.catalog, "type_system", *extension),
        window::commands::command_call("pick_type_app", window::commands::payload::Choice{true, {item}})));
    // Shown only while the extension holds an application; a missing or "system" entry has nothing
    // to stop. The command is the one type_always_rows sends for a choice, here without a path.
    if (const std::optional<stdfs::path> own = extension_app(w.settings, *extension)) {
        std::string label = settings::fill_placeholder(open_with_text(w.catalog, "type_stop", *extension), "{app}",
                                                       desktop_app_name(*own));
        rows.push_back(commands::OverlayMenuItem::entry(
            std::move(label), window::commands::command_call(
                                  "set_type_app", window::commands::payload::Choice{0, {item}, std::nullopt})));
    }
    return rows;
}

std::vector<commands::OverlayMenuItem> type_always_rows(const QuillonWindow& w, const std::vector<stdfs::path>& apps,
                                                        const std::vector<stdfs::path>& items) {
    if (items.empty()) return {};
    const stdfs::path& item = items.front();
    const std::optional<std::string> extension = lower_extension(item);
    if (!extension) return {};
    // Empty for a missing entry as well as for "system", so in both cases no row below is checked.
    const std::optional<stdfs::path> current = extension_app(w.settings, *extension);
    std::vector<commands::OverlayMenuItem> rows = {
        commands::OverlayMenuItem::heading(open_with_text(w.catalog, "type_always_heading", *extension))};
    for (const stdfs::path& app : apps) {
        commands::OverlayMenuItem row = app_row(
            desktop_app_name(app), app,
            window::commands::command_call("set_type_app", window::commands::payload::Choice{0, {item}, app.native()}));
        row.checked = current && same_path(*current, app);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<commands::OverlayMenuItem> type_system_rows(const QuillonWindow& w, const std::vector<stdfs::path>& apps,
                                                        const std::vector<stdfs::path>& items) {
    if (items.empty()) return {};
    const stdfs::path& item = items.front();
    const std::optional<std::string> extension = lower_extension(item);
    if (!extension) return {};
    std::vector<commands::OverlayMenuItem> rows = {
        commands::OverlayMenuItem::heading(open_with_text(w.catalog, "type_system_heading", *extension))};
    // These rows carry no check mark, and choosing one only raises the question. The item goes
    // along because ask_system_default derives the extension and the MIME type from it.
    for (const stdfs::path& app : apps)
        rows.push_back(app_row(desktop_app_name(app), app,
                               window::commands::command_call("ask_system_default",
                                                              window::commands::payload::Named{app.native(), {item}})));
    return rows;
}

// `extension` is used as the exact key, so it has to come in the form lower_extension gives, or
// extension_app will not find the entry.
void set_type_default_app(QuillonWindow& w, const std::string& extension, const std::optional<stdfs::path>& app) {
    if (app) {
        w.status_message = settings::fill_placeholder(open_with_text(w.catalog, "type_chosen", extension), "{app}",
                                                      desktop_app_name(*app));
    } else {
        w.status_message = open_with_text(w.catalog, "type_cleared", extension);
    }
    settings::save_settings(w, [&](settings::Settings& s) {
        // Clearing removes the entry altogether, whereas report_system_default keeps one without a
        // value.
        if (app)
            s.default_types[extension] = app->native();
        else
            s.default_types.erase(extension);
    });
    w.redraw();
}

// The extension goes in first and the product name second. For "pdf", a text such as "Always open
// {ext} files" becomes "Always open pdf files".
std::string open_with_text(const settings::CopyCatalog& catalog, std::string_view key, std::string_view extension) {
    return settings::fill_product_name(
        settings::fill_placeholder(settings::copy_text(catalog, "open_with", key), "{ext}", extension));
}

}  // namespace quillon::app::window::secondary
