/*
 * Builds the About section of the settings and carries out what its buttons do. The rows are put
 * together from catalogue texts whose placeholders are filled here, and the sibling application's
 * row depends on the probe result held in the window's desktop record. The licences button runs a
 * chain: choose a folder for the user, write the joined notices there as a text file, then hand
 * its path to the command that opens files externally. Failures travel back along that chain as
 * text and end in the log.
 */
#include "app/ui/settings_view/about_section.h"

#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "app/desktop/desktop_record.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/ui/settings_view/setting_controls.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/state.h"
#include "core/log.h"
#include "core/sys/environment.h"
#include "embed/quillon_app_notices.h"
#include "fs/icons.h"
#include "fs/own_files.h"

namespace quillon::app::ui::settings_view {
namespace {

namespace stdfs = std::filesystem;
using app::window::QuillonWindow;

constexpr std::string_view kLog = "quillon::settings_page";
// The name on disk only. The embedded copy is looked up under its own lower-case name, so the two
// change separately.
constexpr std::string_view kNoticesFile = "THIRD_PARTY_NOTICES.txt";

std::string text(const QuillonWindow& w, std::string_view key) {
    return settings::copy_text(w.catalog, "settings", key);
}

// A row with nothing on its right.
SettingsRowEntry plain_row(std::string label, std::optional<std::string> note, const settings::ThemePalette& palette) {
    return settings_row(std::move(label), std::move(note), uikit::Box(), palette);
}

// The sibling application's row, shown only while its probe reports it installed.
std::optional<SettingsRowEntry> tarnwel_row(QuillonWindow& w, const settings::ThemePalette& palette,
                                            uikit::Ctx<QuillonWindow>& cx) {
    // No probe result yet counts the same as absent. The empty test has to come first, because the
    // second test dereferences the result.
    if (!w.desktop->tarnwel_presence || std::holds_alternative<desktop::TarnwelAbsent>(*w.desktop->tarnwel_presence))
        return std::nullopt;
    std::string note;
    // Only a result that carries a version can fill the placeholder; what remains besides absent
    // gets the wording without one.
    if (const auto* present = std::get_if<desktop::TarnwelPresent>(&*w.desktop->tarnwel_presence))
        note = settings::fill_placeholder(text(w, "about_tarnwel_installed"), "{version}", present->version);
    else
        note = text(w, "about_tarnwel_installed_plain");
    // This platform has nothing to open it with.
    uikit::Box open = page_button(w, "about-tarnwel-open", text(w, "about_tarnwel_open"), palette, cx);
    open.on_click(cx.listener([](QuillonWindow& self, const uikit::ClickEvent&, uikit::EventCx&,
                                 uikit::Ctx<QuillonWindow>& wcx) { open_tarnwel(self, wcx); }));
    return settings_row(text(w, "about_tarnwel"), settings::fill_product_name(note), std::move(open), palette);
}

}  // namespace

void open_tarnwel(QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
    QLOG_DEBUG(kLog, "the sibling application has no opener on this platform");
    cx.spawn([](uikit::WeakHandle<QuillonWindow>, uikit::AsyncCtx) -> uikit::Task<void> { co_return; }).detach();
    w.redraw();
    cx.notify();
}

uikit::Element render_about_section(QuillonWindow& w, const settings::ThemePalette& palette, const SearchWords& words,
                                    uikit::Ctx<QuillonWindow>& cx) {
    std::vector<SettingsRowEntry> rows;
    // The product name goes in before the version, so the version's own text is not searched for
    // the product placeholder.
    rows.push_back(plain_row(
        settings::fill_placeholder(settings::fill_product_name(text(w, "about_version")), "{version}", QUILLON_VERSION),
        std::nullopt, palette));
    rows.push_back(plain_row(text(w, "about_privacy"), settings::fill_product_name(text(w, "privacy")), palette));
    uikit::Box view = page_button(w, "about-licenses", text(w, "about_licenses_view"), palette, cx);
    view.on_click(cx.listener(
        [](QuillonWindow& self, const uikit::ClickEvent& click, uikit::EventCx&, uikit::Ctx<QuillonWindow>& wcx) {
            // Clicks with other mouse buttons write and open nothing.
            if (click.button == uikit::MouseButton::Left) view_licences(self, wcx);
        }));
    rows.push_back(settings_row(text(w, "licenses"), std::nullopt, std::move(view), palette));
    // Without a row to show nothing is added, so the section has either three or four rows.
    if (std::optional<SettingsRowEntry> tarnwel = tarnwel_row(w, palette, cx)) rows.push_back(std::move(*tarnwel));
    return settings_section(text(w, "about"), std::move(rows), words, palette);
}

std::string third_party_notices() {
    const EmbeddedFile* file = assets::notices::embedded().find("third_party_notices.txt");
    // If the embedded file is not found the text starts out empty, and the icon notice below still
    // makes a file worth opening.
    std::string out(file ? file->text() : std::string_view());
    out += "\n\nIcons\n=====\n\n";
    out += fs::icon_artwork_notice();
    out += '\n';
    return out;
}

// The first usable value wins. XDG_DATA_HOME counts only as an absolute path, which also rules out
// an empty one; home and the temporary folder need only be non-empty. "/data" gives
// "/data/Quillon"; a relative value with home "/home/u" gives "/home/u/.local/share/Quillon"; with
// nothing set the result is "/tmp/Quillon".
stdfs::path notices_folder_from(const std::optional<std::string>& xdg_data_home, const std::optional<std::string>& home,
                                const std::optional<std::string>& tmpdir) {
    if (xdg_data_home && xdg_data_home->starts_with('/')) return stdfs::path(*xdg_data_home) / "Quillon";
    if (home && !home->empty()) return stdfs::path(*home) / ".local" / "share" / "Quillon";
    return stdfs::path(tmpdir && !tmpdir->empty() ? *tmpdir : std::string("/tmp")) / "Quillon";
}

stdfs::path notices_folder() {
    return notices_folder_from(env_value("XDG_DATA_HOME"), home_folder(), env_value("TMPDIR"));
}

std::expected<stdfs::path, std::string> write_notices(const stdfs::path& folder) {
    std::error_code error;
    // With the error argument, file system failures are reported in it rather than thrown. Folders
    // that already exist are no error, so this can run again on every click.
    stdfs::create_directories(folder, error);
    if (error) return std::unexpected(folder.string() + ": " + error.message());
    const stdfs::path file = folder / kNoticesFile;
    // The file is written anew each time, so it matches the notices built into the running
    // program. Like the folder's error, this one starts with the path, since the caller logs the
    // text as it is.
    if (auto written = fs::write_file_atomically(file, third_party_notices()); !written)
        return std::unexpected(file.string() + ": " + written.error().text);
    return file;
}

void view_licences(QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
    // The write finishes before the opener is called, so the path handed on names a complete file.
    // It runs within the click's handler, which returns only afterwards.
    std::expected<stdfs::path, std::string> file = write_notices(notices_folder());
    if (!file) {
        // A failed write leaves nothing to open, so the click ends with this warning.
        QLOG_WARN(kLog, "notices: {}", file.error());
        return;
    }
    // The path can be moved out because the error case has already returned and `file` is not read
    // again.
    app::window::commands::open_external(w, quillon_linux::OpenExternal{}, std::move(*file), cx);
}

}  // namespace quillon::app::ui::settings_view
