/*
 * Decides what opening an item does, and runs extraction and compression as jobs. Starting a job
 * builds its entry, shares a progress record and a stop flag with the worker, and registers an
 * action that starts the thread; the result comes back to a "done" function, which reveals the new
 * item, shows a message or opens a dialog. Dialog answers lead back in: a password starts a new
 * extraction with a higher attempt count, and a partly recovered archive's staging folder is kept
 * or discarded in the background. Work that outlives a call holds its own copies and a link, not
 * the host.
 */
#include "app/files/archive_actions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <utility>

#include "app/desktop/open_with.h"
#include "app/files/files_events.h"
#include "app/files/files_host.h"
#include "app/files/jobs.h"
#include "app/scan/navigation.h"
#include "app/settings/settings_types.h"
#include "app/ui/components/text_input.h"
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

std::string archive_text(FilesHost& host, std::string_view key) {
    return settings::copy_text(host.catalog(), "archive", key);
}

// ---- Opening.

// The kinds of program `open_item` asks about, with the names its log line gives them.
enum class RunnableKind : std::uint8_t { AppImage, Binary, Script };

std::string_view runnable_name(RunnableKind kind) {
    // Indexed by the enum's value, so the order must follow RunnableKind.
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
    // O_NOCTTY keeps a terminal device at this path from becoming the process's controlling
    // terminal.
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
    // A short file gives a short head and an empty file an empty one, not none; classify therefore
    // checks the size before it looks at single bytes.
    head.resize(got);
    return head;
}

// What the head of a regular file with mode `mode` makes of it as a program.
std::optional<Runnable> classify(const stdfs::path& path, mode_t mode, std::string_view head) {
    Runnable out;
    out.exec = (mode & S_IXUSR) != 0;
    out.named_appimage = desktop::lower_extension(path) == "appimage";
    // The literal is in two parts because a hex escape takes in every hex digit after it, and the
    // E would be read as one.
    if (head.size() >= 4 && head.starts_with("\x7f"
                                             "ELF")) {
        // Either the extension or the marker in bytes 8 to 10 ('A', 'I', then 1 or 2) makes an ELF
        // file an AppImage. This comes before the execute test, so an AppImage without the execute
        // bit is still recognized and open_item can ask about it.
        if (out.named_appimage ||
            (head.size() >= 11 && head[8] == 'A' && head[9] == 'I' && (head[10] == 1 || head[10] == 2))) {
            out.kind = RunnableKind::AppImage;
            return out;
        }
        // An ELF file the owner may not execute, such as many shared libraries, is not treated as
        // a program and goes on to the later checks of open_item.
        if (!out.exec) return std::nullopt;
        out.kind = RunnableKind::Binary;
        return out;
    }
    // A script counts only with the execute bit; without it, it opens like any other document.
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
    // Each pair joins the owning pointer with the address of one counter, so the record can stay
    // alive for as long as its counters are read.
    return ProgressSource::own_amounts_in({progress, &progress->bytes_done}, {progress, &progress->bytes_total});
}

// ---- Incomplete archives.

// Moves the staging folder to "{stem} (incomplete)", or the next free name, beside itself.
std::expected<stdfs::path, ArchiveError> keep_staging(const stdfs::path& staging, const std::string& item) {
    // A path that the archive engine does not accept as a staging folder fails here, before
    // anything is moved.
    auto parent = archive::staging_folder_parent(staging);
    if (!parent) return std::unexpected(std::move(parent.error()));
    // Never over an item that took the name since it was found free.
    return archive::place_at_free_name(staging, *parent, archive::archive_stem(item) + " (incomplete)", "");
}

// The parameters are taken by value so that they live in the coroutine's own frame: the lambda
// that started the task may be gone by the time the work ends.
uikit::Task<void> keep_task(FilesLink link, uikit::AsyncCtx acx, std::uint64_t tab, stdfs::path staging,
                            std::string item) {
    // The worker gets copies, because the item name is still needed for the event after the wait.
    auto work = acx.background().spawn([staging, item] { return keep_staging(staging, item); });
    std::expected<stdfs::path, ArchiveError> kept = co_await work;
    (void)emit_to_window(link, FilesEvent{files_event::IncompleteKept{tab, std::move(item), std::move(kept)}});
}

void discard_staging(const stdfs::path& staging, const FilesHost::RemoveForGood& remove) {
    // The parent is looked up only as a check: a path that is not a staging folder is logged and
    // never reaches the removal.
    if (auto parent = archive::staging_folder_parent(staging); !parent) {
        QLOG_WARN(kArchiveLog, "discarding {}: {}", lossy_utf8(staging.native()), parent.error().message());
        return;
    }
    // The removal answers with its failure reasons; they go to the log only, and no message is
    // shown.
    for (const std::string& reason : remove({staging}))
        QLOG_WARN(kArchiveLog, "discarding {}: {}", lossy_utf8(staging.native()), reason);
}

// Waits for the removal only so that the loop learns it ended; nothing comes back.
uikit::Task<void> discard_task(uikit::AsyncCtx acx, stdfs::path staging, FilesHost::RemoveForGood remove) {
    auto work = acx.background().spawn([staging, remove] { discard_staging(staging, remove); });
    co_await work;
}

// ---- Extract To….

uikit::Task<void> extract_to_task(FilesLink link, uikit::AsyncCtx acx, uikit::PathPromptOptions options,
                                  stdfs::path archive) {
    auto prompt = acx.app().prompt_for_paths(std::move(options));
    uikit::PathPromptAnswer answer = co_await prompt;
    // No answer, an answer without a list and an empty list all mean that nothing was chosen, and
    // the task ends without an event.
    if (!answer || !*answer || (*answer)->empty()) co_return;
    const stdfs::path folder = (*answer)->front();
    (void)emit_to_window(link, FilesEvent{files_event::ExtractFolderChosen{archive, folder}});
}

// ---- Settings names.

constexpr std::array<std::string_view, 5> kLevelNames = {"store", "fast", "normal", "best", "ultra"};

}  // namespace

// ---- Opening.

void open_item(FilesHost& host, const stdfs::path& path, IsFolder is_folder) {
    // The checks run in a fixed order and the first match decides: folder, chosen app, link to a
    // folder, program, archive, default app. A chosen app thus wins over running a program or
    // extracting an archive.
    if (is_folder == IsFolder::yes) {
        scan::navigate_to(host.tabs(), path);
        host.redraw();
        return;
    }
    if (const std::optional<stdfs::path> app = desktop::app_chosen_for(host.settings(), path)) {
        QLOG_DEBUG(kOpenLog, "chosen app {} for {}", lossy_utf8(app->native()), lossy_utf8(path.native()));
        host.open_with_app(*app, path);
        return;
    }
    struct stat st {};
    // stat follows links. When it fails, as for a link that leads nowhere, the folder and program
    // checks are skipped.
    const bool found = ::stat(path.c_str(), &st) == 0;
    // A link to a folder is entered as the folder it leads to.
    if (found && S_ISDIR(st.st_mode)) {
        scan::navigate_to(host.tabs(), path);
        host.redraw();
        return;
    }
    std::optional<Runnable> runnable;
    // Only a regular file is read, because opening a named pipe could block until something writes
    // to it.
    if (found && S_ISREG(st.st_mode))
        if (const std::optional<std::string> head = read_head(path)) runnable = classify(path, st.st_mode, *head);
    if (runnable) {
        QLOG_DEBUG(kOpenLog, "{} (runnable: {}): {}", runnable_name(runnable->kind), runnable->exec,
                   lossy_utf8(path.native()));
        // Runs at once only when the extension says AppImage and the execute bit is set. One known
        // by its marker bytes alone, like a binary or a script, goes through the dialog.
        if (runnable->named_appimage && runnable->kind == RunnableKind::AppImage && runnable->exec) {
            host.run_program(path);
        } else {
            // The second value tells the dialog that the file still lacks the execute bit.
            host.show_dialog(RunProgram{path, !runnable->exec});
            host.redraw();
        }
        return;
    }
    if (archive::detect_archive_format(path)) {
        // A first try: no chosen destination, no password and no attempts used.
        start_extract_job(host, path, std::nullopt, std::nullopt, 0);
        return;
    }
    host.open_in_default_app(path);
}

// Where no plain file name can be taken from the path, the whole path is shown instead. Bytes that
// are not valid UTF-8 are replaced, so the result is for display and not for finding the file
// again.
std::string item_display_name(const stdfs::path& path) {
    const std::optional<std::string> name = archive::plain_file_name(path);
    return lossy_utf8(name ? std::string_view(*name) : std::string_view(path.native()));
}

std::string archive_failure_text(const settings::CopyCatalog& catalog, std::string_view item,
                                 const ArchiveError& error) {
    // Several kinds share one text, so the catalog needs fewer keys than there are kinds. The
    // error's own message is still offered to each text through {reason}.
    std::string_view key;
    switch (error.kind) {
        case ArchiveErrorKind::NeedsPassword:
        case ArchiveErrorKind::WrongPassword:
            // For an extraction this normally follows the last refused attempt; before that,
            // extract_done opens the password dialog instead.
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

void start_extract_job(FilesHost& host, const stdfs::path& archive, std::optional<stdfs::path> destination,
                       std::optional<std::string> password, std::uint8_t attempts) {
    // Holds what extract_done needs later. The tab is kept by id, since the user may switch to
    // another tab before the job ends.
    ExtractJob done{item_display_name(archive), archive, destination, host.tab().id, attempts};
    JobEntry entry = new_job_entry(host.jobs(), JobKind::extract,
                                   job_label(host.catalog(), JobKind::extract, item_label(done.item)));
    auto progress = std::make_shared<archive::ExtractProgress>();
    entry.progress = progress_in(progress);
    // The id and the stop flag are taken out now, because the entry is moved away when the job is
    // registered.
    const std::uint64_t id = entry.id;
    std::shared_ptr<StopFlag> cancel = entry.control.flag();
    std::vector<stdfs::path> drives = drive_paths_of({archive}, destination);
    // The action holds everything by value and a link in place of the host, so it does not matter
    // when it is run. Running it moves its captures on to the worker, so it is good for one run.
    StartAction start = [id, done = std::move(done), password = std::move(password), progress = std::move(progress),
                         cancel = std::move(cancel), link = host.link()](JobHost& jobs) mutable {
        // The worker owns its copies of the paths and the password.
        auto work = [archive = done.archive, destination = done.destination, password = std::move(password),
                     progress = std::move(progress), cancel = std::move(cancel)]() mutable {
            archive::ExtractOptions options;
            options.password = std::move(password);
            return archive::extract_archive(archive, destination, options, *progress, *cancel);
        };
        // The first callable runs on the job's thread. The second receives a host when the result
        // is back, so neither keeps a reference to the one that started the job.
        spawn_job_thread<ExtractResult>(
            link, jobs, id, std::move(work),
            [done = std::move(done)](FilesHost& done_host, std::uint64_t job, ExtractResult result) {
                extract_done(done_host, job, done, std::move(result));
            });
    };
    register_job(host.jobs(), std::move(entry), std::move(drives), std::move(start));
    host.redraw();
}

void extract_to_chosen_folder(FilesHost& host, const stdfs::path& archive) {
    uikit::PathPromptOptions options;
    // Folders only, and just one, because extract_to_task takes the first path of the answer.
    options.files = false;
    options.dirs = true;
    options.multiple = false;
    options.prompt = archive_text(host, "choose_folder");
    host.app()
        .spawn([link = host.link(), options = std::move(options), archive](uikit::AsyncCtx acx) {
            return extract_to_task(link, acx, options, archive);
        })
        .detach();
}

void start_compress_job(FilesHost& host, std::vector<stdfs::path> items, stdfs::path destination, std::string name,
                        ArchiveFormat format, CompressLevel level, std::optional<std::string> password) {
    // The name is copied here and into the label before the request below takes it over.
    CompressJob done{name, host.tab().id};
    JobEntry entry =
        new_job_entry(host.jobs(), JobKind::compress, job_label(host.catalog(), JobKind::compress, item_label(name)));
    auto progress = std::make_shared<archive::CompressProgress>();
    entry.progress = progress_in(progress);
    const std::uint64_t id = entry.id;
    std::shared_ptr<StopFlag> cancel = entry.control.flag();
    // Copies the items and the destination, so this must come before the request moves them out.
    std::vector<stdfs::path> drives = drive_paths_of(items, destination);
    archive::CompressRequest request{std::move(items),   std::move(destination), std::move(name), format, level,
                                     std::move(password)};
    StartAction start = [id, done = std::move(done), request = std::move(request), progress = std::move(progress),
                         cancel = std::move(cancel), link = host.link()](JobHost& jobs) mutable {
        spawn_job_thread<CompressResult>(
            link, jobs, id,
            [request = std::move(request), progress = std::move(progress), cancel = std::move(cancel)] {
                return archive::create_archive(request, *progress, *cancel);
            },
            [done = std::move(done)](FilesHost& done_host, std::uint64_t job, CompressResult result) {
                compress_done(done_host, job, done, std::move(result));
            });
    };
    register_job(host.jobs(), std::move(entry), std::move(drives), std::move(start));
    host.redraw();
}

void compress_to_zip(FilesHost& host, std::vector<stdfs::path> items) {
    if (items.empty()) return;
    // A single item lends the archive its name; several get the catalog's default. The name must
    // be taken before the items are moved into the job.
    std::string name = items.size() == 1 ? item_display_name(items.front()) : archive_text(host, "default_name");
    start_compress_job(host, std::move(items), host.tab().folder, std::move(name), ArchiveFormat::Zip,
                       CompressLevel::Normal, std::nullopt);
}

void extract_done(FilesHost& host, std::uint64_t job, const ExtractJob& done, ExtractResult result) {
    // The early returns below leave only this callback, so the redraw after it follows every
    // outcome.
    finish_job(host.jobs(), job, [&](JobHost&) {
        if (result) {
            refresh_pane_by_id(host, done.tab, result->path);
            // The count is used twice: to pick the wording, and then to fill the {count} that the
            // wording may hold.
            host.echo(
                result->skipped.empty()
                    ? settings::fill_placeholder(archive_text(host, "extracted"), "{item}", done.item)
                    : settings::fill_placeholder(
                          settings::fill_placeholder(settings::counted_str(host.catalog(), "archive",
                                                                           "extracted_skipped", result->skipped.size()),
                                                     "{item}", done.item),
                          "{count}", std::to_string(result->skipped.size())));
            return;
        }
        const ArchiveError& error = result.error();
        const bool password_refused =
            error.kind == ArchiveErrorKind::NeedsPassword || error.kind == ArchiveErrorKind::WrongPassword;
        // Another try needs attempts left and a valid link, through which the dialog's input is
        // made. If kPasswordAttempts were 3, refusals with counts 0, 1 and 2 would open the dialog
        // and one with count 3 would end in the message below.
        if (password_refused && done.attempts < kPasswordAttempts && host.jobs().job_link.is_valid()) {
            uikit::App& app = host.jobs().job_link.app();
            ArchivePassword dialog;
            dialog.archive = done.archive;
            // An empty path stands for "no destination chosen"; confirm_archive_password turns it
            // back into none.
            dialog.destination = done.destination.value_or(stdfs::path());
            // Only a wrong password shows an error line; an archive that merely asks for one opens
            // the dialog without it.
            if (error.kind == ArchiveErrorKind::WrongPassword)
                dialog.password_error = archive_text(host, "wrong_password");
            dialog.password_input = ui::components::new_text_input(app);
            app.update(dialog.password_input, [](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
                input.set_masked(true, icx);
            });
            // Passed on unchanged: the count rises when a password is confirmed, not when the
            // dialog opens.
            dialog.attempts = done.attempts;
            host.show_dialog(std::move(dialog));
            host.focus_next_dialog();
            return;
        }
        // The recovered items wait in the staging folder until the user keeps or discards them. A
        // truncated archive with nothing recovered falls through to the message.
        if (error.kind == ArchiveErrorKind::Truncated && error.recovered) {
            host.show_dialog(ArchiveIncomplete{error.recovered->staging, done.item, error.recovered->items});
            return;
        }
        host.echo(archive_failure_text(host.catalog(), done.item, error));
    });
    host.redraw();
}

void compress_done(FilesHost& host, std::uint64_t job, const CompressJob& done, CompressResult result) {
    finish_job(host.jobs(), job, [&](JobHost&) {
        if (result) {
            refresh_pane_by_id(host, done.tab, *result);
            // Success names the archive as it was written, while a failure names it as it was
            // asked for.
            host.echo(
                settings::fill_placeholder(archive_text(host, "compressed"), "{item}", item_display_name(*result)));
        } else {
            host.echo(archive_failure_text(host.catalog(), done.item, result.error()));
        }
    });
    host.redraw();
}

void incomplete_kept(FilesHost& host, std::uint64_t tab, const std::string& item,
                     const std::expected<stdfs::path, ArchiveError>& kept) {
    if (kept) {
        // The message takes its name from the resulting path, since the folder may have been given
        // another free name than the first one tried.
        refresh_pane_by_id(host, tab, *kept);
        host.echo(
            settings::fill_placeholder(archive_text(host, "kept_incomplete"), "{item}", item_display_name(*kept)));
    } else {
        QLOG_WARN(kArchiveLog, "keeping what {} recovered: {}", item, kept.error().message());
        host.echo(archive_failure_text(host.catalog(), item, kept.error()));
    }
    host.redraw();
}

void refresh_pane_by_id(FilesHost& host, std::uint64_t tab, const stdfs::path& path) {
    // The current tab reveals the path directly. Another tab is touched only while it still shows
    // the parent folder: for "/d/a.zip", a tab on "/d" selects "a.zip", and one that has moved on
    // is left alone.
    if (tab == host.tab().id) {
        host.reveal_in_folder(path);
        return;
    }
    const std::optional<std::string> name = archive::plain_file_name(path);
    const stdfs::path parent = path.parent_path();
    if (!name || parent.empty()) return;
    (void)update_tab(host, tab, [&](FilesHost& in_tab) {
        if (!same_path(in_tab.tab().folder, parent)) return;
        // Replaces whatever selection was still pending in that tab.
        in_tab.tab().search.pending_select = {*name};
        // Selected at once when the listing has it, else once the folder read again lists it.
        in_tab.select_pending_items();
        if (!in_tab.tab().search.pending_select.empty()) scan::rescan_folder(in_tab.tabs());
    });
}

// ---- The dialogs' actions.

void confirm_archive_password(FilesHost& host, ArchivePassword dialog, uikit::Window& window) {
    // As typed: an empty field is an empty password, not none.
    std::string password =
        dialog.password_input.is_valid() ? host.app().read(dialog.password_input).text : std::string();
    host.focus_window(window);
    std::optional<stdfs::path> destination;
    // Left as none when the dialog holds an empty path, so the new job gets the same choice as the
    // refused one.
    if (!dialog.destination.empty()) destination = std::move(dialog.destination);
    // This is a whole new job. The raised count returns through extract_done, which compares it
    // with the limit.
    start_extract_job(host, dialog.archive, std::move(destination), std::move(password),
                      static_cast<std::uint8_t>(dialog.attempts + 1));
}

// The tab's id goes along so that the kept folder can be shown where the extraction began, even if
// another tab is current by then.
void keep_recovered_items(FilesHost& host, std::uint64_t tab, stdfs::path staging, std::string item) {
    host.app()
        .spawn([link = host.link(), tab, staging = std::move(staging), item = std::move(item)](uikit::AsyncCtx acx) {
            return keep_task(link, acx, tab, staging, item);
        })
        .detach();
}

bool discard_recovered_items(FilesHost& host) {
    ArchiveIncomplete* open = host.dialog<ArchiveIncomplete>();
    // Without an open dialog for an incomplete archive there is no staging path to go by, so
    // nothing is removed.
    if (!open) return false;
    // Must be taken out before the dialog is cleared, because the pointer leads into that dialog.
    stdfs::path staging = std::move(open->output);
    host.clear_dialog();
    host.app()
        .spawn([staging = std::move(staging), remove = host.remove_for_good()](uikit::AsyncCtx acx) {
            return discard_task(acx, staging, remove);
        })
        .detach();
    return true;
}

void open_compress_dialog(FilesHost& host, std::vector<stdfs::path> items) {
    if (items.empty()) return;
    uikit::App& app = host.app();
    // Read from the items before they move into the dialog.
    const std::string name = items.size() == 1 ? item_display_name(items.front()) : archive_text(host, "default_name");
    Compress dialog;
    dialog.items = std::move(items);
    dialog.name_input = ui::components::new_text_input_with_text(app, name);
    dialog.password_input = ui::components::new_text_input(app);
    app.update(dialog.password_input, [](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
        input.set_masked(true, icx);
    });
    // The dialog holds the format and level as plain numbers, which confirm_compress_dialog casts
    // back to the enums.
    dialog.format = static_cast<std::uint8_t>(compress_format_from_setting(host.settings().compress_format));
    dialog.level = static_cast<std::uint8_t>(compress_level_from_setting(host.settings().compress_level));
    host.show_dialog(std::move(dialog));
    // The name field takes the keyboard on the next frame.
    host.focus_next_dialog();
    host.redraw();
}

void confirm_compress_dialog(FilesHost& host, Compress dialog, uikit::Window& window) {
    uikit::App& app = host.app();
    const std::string typed = dialog.name_input.is_valid() ? app.read(dialog.name_input).text : std::string();
    // Only white space at the ends goes: " my files " becomes "my files".
    std::string name(unicode::trim_white_space(typed));
    // The dialog is closed either way, so the keyboard goes back to the list.
    host.focus_window(window);
    // An invalid name starts no job and leaves the remembered choice as it was.
    if (!is_valid_name(name)) return;
    const auto format = static_cast<ArchiveFormat>(dialog.format);
    const auto level = static_cast<CompressLevel>(dialog.level);
    std::optional<std::string> password;
    // A password typed before switching to a format that takes none is ignored. Here an empty
    // field means no password, unlike in confirm_archive_password.
    if (format == ArchiveFormat::Zip || format == ArchiveFormat::SevenZ) {
        std::string text = dialog.password_input.is_valid() ? app.read(dialog.password_input).text : std::string();
        if (!text.empty()) password = std::move(text);
    }
    // Saved before the job starts, so the choice is kept even if the compression fails.
    remember_compress_choice(host, format, level);
    start_compress_job(host, std::move(dialog.items), host.tab().folder, std::move(name), format, level,
                       std::move(password));
}

void remember_compress_choice(FilesHost& host, ArchiveFormat format, CompressLevel level) {
    // Stored as names and not as enum values, so saved settings do not depend on the order of the
    // enums.
    host.save_settings([format, level](settings::Settings& settings) {
        settings.compress_format = std::string(format_setting_name(format));
        settings.compress_level = std::string(level_setting_name(level));
    });
}

std::string_view format_setting_name(ArchiveFormat format) {
    // These names are written to the settings and read back by compress_format_from_setting, so a
    // changed name would make older settings fall back to Zip.
    return format == ArchiveFormat::Rar ? std::string_view("rar") : archive::format_extension(format);
}

std::string_view level_setting_name(CompressLevel level) {
    // The level's value is the index, so kLevelNames must keep the order of CompressLevel;
    // compress_level_from_setting relies on the same order in reverse.
    return kLevelNames[static_cast<std::size_t>(level)];
}

ArchiveFormat compress_format_from_setting(const std::optional<std::string>& value) {
    // The match is exact, letter case included. No setting, or a name that belongs to none of
    // kCompressFormats, gives Zip.
    if (value)
        for (const ArchiveFormat format : kCompressFormats)
            if (*value == format_setting_name(format)) return format;
    return ArchiveFormat::Zip;
}

CompressLevel compress_level_from_setting(const std::optional<std::string>& value) {
    // The position found is the level: "best" stands at 3 and gives the level of value 3. A
    // missing or unknown name gives Normal.
    if (value)
        for (std::size_t i = 0; i < kLevelNames.size(); ++i)
            if (*value == kLevelNames[i]) return static_cast<CompressLevel>(i);
    return CompressLevel::Normal;
}

// The same two formats are tested in confirm_compress_dialog, so a change to one must be made in
// both.
bool format_takes_password(ArchiveFormat format) {
    return format == ArchiveFormat::Zip || format == ArchiveFormat::SevenZ;
}

}  // namespace quillon::app::files
