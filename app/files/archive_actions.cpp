#include "app/files/archive_actions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <utility>

#include "app/browse/browser.h"
#include "app/files/jobs.h"
#include "app/scan/navigation.h"
#include "app/settings/settings_ops.h"
#include "app/ui/components/text_input.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/dialogs/dialog_actions.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/secondary/open_with_window.h"
#include "app/window/state.h"
#include "app/window/window_link.h"
#include "archive/detect.h"
#include "archive/extract.h"
#include "core/log.h"
#include "core/path.h"
#include "core/rename_rules.h"
#include "core/unicode.h"
#include "core/utf8.h"

namespace quillon::app::files {
namespace {

namespace stdfs = std::filesystem;
using archive::ArchiveError;
using archive::ArchiveErrorKind;
using archive::ArchiveFormat;
using archive::CompressLevel;
using window::QuillonWindow;

std::string archive_text(const QuillonWindow& w, std::string_view key) {
    return settings::copy_text(w.catalog, "archive", key);
}

// ---- Opening.

// The kinds of program `open_item` asks about, with the names its log line gives them.
enum class RunnableKind : std::uint8_t { AppImage, Binary, Script };

std::string_view runnable_name(RunnableKind kind) {
    static constexpr std::array<std::string_view, 3> kNames = {"AppImage", "Binary", "Script"};
    return kNames[static_cast<std::size_t>(kind)];
}

struct Runnable {
    RunnableKind kind = RunnableKind::Binary;
    bool exec = false;            // the owner may execute it
    bool named_appimage = false;  // its extension is "appimage" in any letter case
};

// Up to 16 bytes from the start of the file, read again until they are in or the file
// ends; none when it cannot be opened or read.
std::optional<std::string> read_head(const stdfs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::string head(16, '\0');
    std::size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    head.resize(got);
    return head;
}

// What the head of a regular file with mode `mode` makes of it as a program.
std::optional<Runnable> classify(const stdfs::path& path, mode_t mode, std::string_view head) {
    Runnable out;
    out.exec = (mode & S_IXUSR) != 0;
    out.named_appimage = desktop::lower_extension(path) == "appimage";
    if (head.size() >= 4 && head.starts_with("\x7f"
                                             "ELF")) {
        if (out.named_appimage ||
            (head.size() >= 11 && head[8] == 'A' && head[9] == 'I' && (head[10] == 1 || head[10] == 2))) {
            out.kind = RunnableKind::AppImage;
            return out;
        }
        if (!out.exec) return std::nullopt;
        out.kind = RunnableKind::Binary;
        return out;
    }
    if (head.size() >= 2 && out.exec && head.starts_with("#!")) {
        out.kind = RunnableKind::Script;
        return out;
    }
    return std::nullopt;
}

// ---- Jobs.

// The drive paths of a job: the given ones, then the destination.
std::vector<stdfs::path> drive_paths_of(std::vector<stdfs::path> paths, const std::optional<stdfs::path>& destination) {
    if (destination) paths.push_back(*destination);
    return paths;
}

LabelValues item_label(std::string item) {
    LabelValues values;
    values.item = std::move(item);
    return values;
}

// The job counters the panel reads, pointing into the archive engine's own progress record.
template <typename Progress>
ProgressSource progress_in(const std::shared_ptr<Progress>& progress) {
    return ProgressSource::own_amounts_in({progress, &progress->bytes_done}, {progress, &progress->bytes_total});
}

// ---- Incomplete archives.

// Moves the staging folder to "{stem} (incomplete)", or the next free name, beside itself.
std::expected<stdfs::path, ArchiveError> keep_staging(const stdfs::path& staging, const std::string& item) {
    auto parent = archive::staging_folder_parent(staging);
    if (!parent) return std::unexpected(std::move(parent.error()));
    // Never over an item that took the name since it was found free.
    return archive::place_at_free_name(staging, *parent, archive::archive_stem(item) + " (incomplete)", "");
}

uikit::Task<void> keep_task(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx, std::uint64_t tab,
                            stdfs::path staging, std::string item) {
    auto work = acx.background().spawn([staging, item] { return keep_staging(staging, item); });
    std::expected<stdfs::path, ArchiveError> kept = co_await work;
    (void)acx.update(weak, [&](QuillonWindow& w, WindowCx& cx) {
        if (kept) {
            refresh_pane_by_id(w, tab, *kept);
            w.status_message =
                settings::fill_placeholder(archive_text(w, "kept_incomplete"), "{item}", item_display_name(*kept));
        } else {
            QLOG_WARN(kArchiveLog, "keeping what {} recovered: {}", item, kept.error().message());
            w.status_message = archive_failure_text(w.catalog, item, kept.error());
        }
        w.redraw();
        cx.notify();
    });
}

void discard_staging(const stdfs::path& staging) {
    if (auto parent = archive::staging_folder_parent(staging); !parent) {
        QLOG_WARN(kArchiveLog, "discarding {}: {}", lossy_utf8(staging.native()), parent.error().message());
        return;
    }
    const window::dialogs::DeleteResults removed = window::dialogs::delete_immediately_worker({staging});
    for (const window::dialogs::DeleteResult& result : removed)
        if (!result.outcome)
            QLOG_WARN(kArchiveLog, "discarding {}: {}", lossy_utf8(staging.native()), result.outcome.error().text);
}

// Waits for the removal only so that the loop learns it ended; nothing comes back.
uikit::Task<void> discard_task(uikit::AsyncCtx acx, stdfs::path staging) {
    auto work = acx.background().spawn([staging] { discard_staging(staging); });
    co_await work;
}

// ---- Extract To….

uikit::Task<void> extract_to_task(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx,
                                  uikit::PathPromptOptions options, stdfs::path archive) {
    auto prompt = acx.app().prompt_for_paths(std::move(options));
    uikit::PathPromptAnswer answer = co_await prompt;
    if (!answer || !*answer || (*answer)->empty()) co_return;
    const stdfs::path folder = (*answer)->front();
    (void)acx.update(weak, [&](QuillonWindow& w, WindowCx& cx) {
        start_extract_job(w, archive, folder, std::nullopt, 0);
        cx.notify();
    });
}

// ---- Settings names.

constexpr std::array<std::string_view, 5> kLevelNames = {"store", "fast", "normal", "best", "ultra"};

}  // namespace

// ---- Opening.

void open_item(QuillonWindow& w, const stdfs::path& path, IsFolder is_folder, WindowCx& cx) {
    if (is_folder == IsFolder::yes) {
        scan::navigate_to(w, path);
        w.redraw();
        return;
    }
    if (const std::optional<stdfs::path> app = window::secondary::app_chosen_for(w, path)) {
        QLOG_DEBUG(kOpenLog, "chosen app {} for {}", lossy_utf8(app->native()), lossy_utf8(path.native()));
        window::secondary::open_with_app(w, *app, path, cx);
        return;
    }
    struct stat st {};
    const bool found = ::stat(path.c_str(), &st) == 0;
    // A link to a folder is entered as the folder it leads to.
    if (found && S_ISDIR(st.st_mode)) {
        scan::navigate_to(w, path);
        w.redraw();
        return;
    }
    std::optional<Runnable> runnable;
    if (found && S_ISREG(st.st_mode))
        if (const std::optional<std::string> head = read_head(path)) runnable = classify(path, st.st_mode, *head);
    if (runnable) {
        QLOG_DEBUG(kOpenLog, "{} (runnable: {}): {}", runnable_name(runnable->kind), runnable->exec,
                   lossy_utf8(path.native()));
        if (runnable->named_appimage && runnable->kind == RunnableKind::AppImage && runnable->exec) {
            window::commands::open_external(w, quillon_linux::OpenRun{false}, path, cx);
        } else {
            *w.modal = window::RunProgram{path, !runnable->exec};
            w.redraw();
        }
        return;
    }
    if (archive::detect_archive_format(path)) {
        start_extract_job(w, path, std::nullopt, std::nullopt, 0);
        return;
    }
    window::commands::open_external(w, quillon_linux::OpenExternal{}, path, cx);
}

std::string item_display_name(const stdfs::path& path) {
    const std::optional<std::string> name = archive::plain_file_name(path);
    return lossy_utf8(name ? std::string_view(*name) : std::string_view(path.native()));
}

std::string archive_failure_text(const settings::CopyCatalog& catalog, std::string_view item,
                                 const ArchiveError& error) {
    std::string_view key;
    switch (error.kind) {
        case ArchiveErrorKind::NeedsPassword:
        case ArchiveErrorKind::WrongPassword:
            key = "password_gave_up";
            break;
        case ArchiveErrorKind::NotAnArchive:
            key = "not_an_archive";
            break;
        case ArchiveErrorKind::Unsupported:
        case ArchiveErrorKind::Io:
        case ArchiveErrorKind::Damaged:
            key = "failed";
            break;
        case ArchiveErrorKind::CantWrite:
            key = "not_writable";
            break;
        case ArchiveErrorKind::NoSpace:
        case ArchiveErrorKind::SuspiciousRatio:
            key = "too_large";
            break;
        case ArchiveErrorKind::OutsideDestination:
            key = "unsafe_path";
            break;
        case ArchiveErrorKind::Cancelled:
            key = "cancelled";
            break;
        case ArchiveErrorKind::Truncated:
            key = "incomplete";
            break;
    }
    const std::string text = settings::fill_placeholder(settings::copy_text(catalog, "archive", key), "{item}", item);
    return settings::fill_placeholder(text, "{reason}", error.message());
}

// ---- Jobs.

void start_extract_job(QuillonWindow& w, const stdfs::path& archive, std::optional<stdfs::path> destination,
                       std::optional<std::string> password, std::uint8_t attempts) {
    ExtractJob done{item_display_name(archive), archive, destination, w.tab.id, attempts};
    JobEntry entry = new_job_entry(w, JobKind::extract, job_label(w.catalog, JobKind::extract, item_label(done.item)));
    auto progress = std::make_shared<archive::ExtractProgress>();
    entry.progress = progress_in(progress);
    const std::uint64_t id = entry.id;
    std::shared_ptr<StopFlag> cancel = entry.control.flag();
    std::vector<stdfs::path> drives = drive_paths_of({archive}, destination);
    StartAction start = [id, done = std::move(done), password = std::move(password), progress = std::move(progress),
                         cancel = std::move(cancel), link = window::WindowLink(w)](JobHost& host) mutable {
        // The worker owns its copies of the paths and the password.
        auto work = [archive = done.archive, destination = done.destination, password = std::move(password),
                     progress = std::move(progress), cancel = std::move(cancel)]() mutable {
            archive::ExtractOptions options;
            options.password = std::move(password);
            return archive::extract_archive(archive, destination, options, *progress, *cancel);
        };
        spawn_job_thread<ExtractResult>(
            link, host, id, std::move(work),
            [done = std::move(done)](QuillonWindow& done_window, std::uint64_t job, ExtractResult result) {
                extract_done(done_window, job, done, std::move(result));
            });
    };
    register_job(w, std::move(entry), std::move(drives), std::move(start));
    w.redraw();
}

void extract_to_chosen_folder(QuillonWindow& w, const stdfs::path& archive, WindowCx& cx) {
    uikit::PathPromptOptions options;
    options.files = false;
    options.dirs = true;
    options.multiple = false;
    options.prompt = archive_text(w, "choose_folder");
    cx.spawn([options = std::move(options), archive](uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx) {
          return extract_to_task(std::move(weak), acx, options, archive);
      }).detach();
}

void start_compress_job(QuillonWindow& w, std::vector<stdfs::path> items, stdfs::path destination, std::string name,
                        ArchiveFormat format, CompressLevel level, std::optional<std::string> password) {
    CompressJob done{name, w.tab.id};
    JobEntry entry = new_job_entry(w, JobKind::compress, job_label(w.catalog, JobKind::compress, item_label(name)));
    auto progress = std::make_shared<archive::CompressProgress>();
    entry.progress = progress_in(progress);
    const std::uint64_t id = entry.id;
    std::shared_ptr<StopFlag> cancel = entry.control.flag();
    std::vector<stdfs::path> drives = drive_paths_of(items, destination);
    archive::CompressRequest request{std::move(items),   std::move(destination), std::move(name), format, level,
                                     std::move(password)};
    StartAction start = [id, done = std::move(done), request = std::move(request), progress = std::move(progress),
                         cancel = std::move(cancel), link = window::WindowLink(w)](JobHost& host) mutable {
        spawn_job_thread<CompressResult>(
            link, host, id,
            [request = std::move(request), progress = std::move(progress), cancel = std::move(cancel)] {
                return archive::create_archive(request, *progress, *cancel);
            },
            [done = std::move(done)](QuillonWindow& done_window, std::uint64_t job, CompressResult result) {
                compress_done(done_window, job, done, std::move(result));
            });
    };
    register_job(w, std::move(entry), std::move(drives), std::move(start));
    w.redraw();
}

void compress_to_zip(QuillonWindow& w, std::vector<stdfs::path> items) {
    if (items.empty()) return;
    std::string name = items.size() == 1 ? item_display_name(items.front()) : archive_text(w, "default_name");
    start_compress_job(w, std::move(items), w.tab.folder, std::move(name), ArchiveFormat::Zip, CompressLevel::Normal,
                       std::nullopt);
}

void extract_done(QuillonWindow& w, std::uint64_t job, const ExtractJob& done, ExtractResult result) {
    finish_job(w, job, [&](JobHost&) {
        if (result) {
            refresh_pane_by_id(w, done.tab, result->path);
            w.status_message =
                result->skipped.empty()
                    ? settings::fill_placeholder(archive_text(w, "extracted"), "{item}", done.item)
                    : settings::fill_placeholder(
                          settings::fill_placeholder(
                              settings::counted_str(w.catalog, "archive", "extracted_skipped", result->skipped.size()),
                              "{item}", done.item),
                          "{count}", std::to_string(result->skipped.size()));
            return;
        }
        const ArchiveError& error = result.error();
        const bool password_refused =
            error.kind == ArchiveErrorKind::NeedsPassword || error.kind == ArchiveErrorKind::WrongPassword;
        if (password_refused && done.attempts < kPasswordAttempts && w.job_link.is_valid()) {
            uikit::App& app = w.job_link.app();
            window::ArchivePassword dialog;
            dialog.archive = done.archive;
            dialog.destination = done.destination.value_or(stdfs::path());
            if (error.kind == ArchiveErrorKind::WrongPassword)
                dialog.password_error = archive_text(w, "wrong_password");
            dialog.password_input = ui::components::new_text_input(app);
            app.update(dialog.password_input, [](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
                input.set_masked(true, icx);
            });
            dialog.attempts = done.attempts;
            *w.modal = std::move(dialog);
            w.chrome->focus_dialog_once = true;
            return;
        }
        if (error.kind == ArchiveErrorKind::Truncated && error.recovered) {
            *w.modal = window::ArchiveIncomplete{error.recovered->staging, done.item, error.recovered->items};
            return;
        }
        w.status_message = archive_failure_text(w.catalog, done.item, error);
    });
    w.redraw();
}

void compress_done(QuillonWindow& w, std::uint64_t job, const CompressJob& done, CompressResult result) {
    finish_job(w, job, [&](JobHost&) {
        if (result) {
            refresh_pane_by_id(w, done.tab, *result);
            w.status_message =
                settings::fill_placeholder(archive_text(w, "compressed"), "{item}", item_display_name(*result));
        } else {
            w.status_message = archive_failure_text(w.catalog, done.item, result.error());
        }
    });
    w.redraw();
}

void refresh_pane_by_id(QuillonWindow& w, std::uint64_t tab, const stdfs::path& path) {
    if (tab == w.tab.id) {
        browse::reveal_in_folder(app::window::hosts::browse_host(w).ref(), path);
        return;
    }
    const std::optional<std::string> name = archive::plain_file_name(path);
    const stdfs::path parent = path.parent_path();
    if (!name || parent.empty()) return;
    (void)scan::update_tab(w, tab, [&](scan::TabHost& host) {
        if (!same_path(w.tab.folder, parent)) return;
        w.tab.search.pending_select = {*name};
        // Selected at once when the listing has it, else once the folder read again lists it.
        browse::select_pending_items(w);
        if (!w.tab.search.pending_select.empty()) scan::rescan_folder(host);
    });
}

// ---- The dialogs' actions.

void confirm_archive_password(QuillonWindow& w, window::ArchivePassword dialog, uikit::Window& window, WindowCx& cx) {
    // As typed: an empty field is an empty password, not none.
    std::string password = dialog.password_input.is_valid() ? cx.app().read(dialog.password_input).text : std::string();
    window.focus(w.focus);
    std::optional<stdfs::path> destination;
    if (!dialog.destination.empty()) destination = std::move(dialog.destination);
    start_extract_job(w, dialog.archive, std::move(destination), std::move(password),
                      static_cast<std::uint8_t>(dialog.attempts + 1));
}

void keep_recovered_items(QuillonWindow&, std::uint64_t tab, stdfs::path staging, std::string item, WindowCx& cx) {
    cx.spawn([tab, staging = std::move(staging), item = std::move(item)](uikit::WeakHandle<QuillonWindow> weak,
                                                                         uikit::AsyncCtx acx) {
          return keep_task(std::move(weak), acx, tab, staging, item);
      }).detach();
}

bool discard_recovered_items(QuillonWindow& w, WindowCx& cx) {
    window::ArchiveIncomplete* open = w.modal->get<window::ArchiveIncomplete>();
    if (!open) return false;
    stdfs::path staging = std::move(open->output);
    w.modal->clear();
    cx.spawn([staging = std::move(staging)](uikit::AsyncCtx acx) { return discard_task(acx, staging); }).detach();
    return true;
}

void open_compress_dialog(QuillonWindow& w, std::vector<stdfs::path> items, WindowCx& cx) {
    if (items.empty()) return;
    uikit::App& app = cx.app();
    const std::string name = items.size() == 1 ? item_display_name(items.front()) : archive_text(w, "default_name");
    window::Compress dialog;
    dialog.items = std::move(items);
    dialog.name_input = ui::components::new_text_input_with_text(app, name);
    dialog.password_input = ui::components::new_text_input(app);
    app.update(dialog.password_input, [](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
        input.set_masked(true, icx);
    });
    dialog.format = static_cast<std::uint8_t>(compress_format_from_setting(w.settings.compress_format));
    dialog.level = static_cast<std::uint8_t>(compress_level_from_setting(w.settings.compress_level));
    *w.modal = std::move(dialog);
    // The name field takes the keyboard on the next frame.
    w.chrome->focus_dialog_once = true;
    w.redraw();
}

void confirm_compress_dialog(QuillonWindow& w, window::Compress dialog, uikit::Window& window, WindowCx& cx) {
    uikit::App& app = cx.app();
    const std::string typed = dialog.name_input.is_valid() ? app.read(dialog.name_input).text : std::string();
    std::string name(unicode::trim_white_space(typed));
    // The dialog is closed either way, so the keyboard goes back to the list.
    window.focus(w.focus);
    if (!is_valid_name(name)) return;
    const auto format = static_cast<ArchiveFormat>(dialog.format);
    const auto level = static_cast<CompressLevel>(dialog.level);
    std::optional<std::string> password;
    if (format == ArchiveFormat::Zip || format == ArchiveFormat::SevenZ) {
        std::string text = dialog.password_input.is_valid() ? app.read(dialog.password_input).text : std::string();
        if (!text.empty()) password = std::move(text);
    }
    remember_compress_choice(w, format, level);
    start_compress_job(w, std::move(dialog.items), w.tab.folder, std::move(name), format, level, std::move(password));
}

void remember_compress_choice(QuillonWindow& w, ArchiveFormat format, CompressLevel level) {
    settings::save_settings(w, [format, level](settings::Settings& settings) {
        settings.compress_format = std::string(format_setting_name(format));
        settings.compress_level = std::string(level_setting_name(level));
    });
}

std::string_view format_setting_name(ArchiveFormat format) {
    return format == ArchiveFormat::Rar ? std::string_view("rar") : archive::format_extension(format);
}

std::string_view level_setting_name(CompressLevel level) {
    return kLevelNames[static_cast<std::size_t>(level)];
}

ArchiveFormat compress_format_from_setting(const std::optional<std::string>& value) {
    if (value)
        for (const ArchiveFormat format : kCompressFormats)
            if (*value == format_setting_name(format)) return format;
    return ArchiveFormat::Zip;
}

CompressLevel compress_level_from_setting(const std::optional<std::string>& value) {
    if (value)
        for (std::size_t i = 0; i < kLevelNames.size(); ++i)
            if (*value == kLevelNames[i]) return static_cast<CompressLevel>(i);
    return CompressLevel::Normal;
}

bool format_takes_password(ArchiveFormat format) {
    return format == ArchiveFormat::Zip || format == ArchiveFormat::SevenZ;
}

}  // namespace quillon::app::files
