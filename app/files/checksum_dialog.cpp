/*
 * Computes checksums for the chosen files in a dialog and compares a single file's value with an
 * expected one. Each run sums the file sizes first, then either hashes file by file in the
 * background or asks for a job, and the results come back as window events. A run is known by the
 * dialog's serial and a generation number, and late results that match neither are dropped. The
 * expected value comes from the clipboard or from a search beside the file, and either can change
 * the algorithm; each restart raises the old cancel flag.
 */
#include "app/files/checksum_dialog.h"

#include <atomic>
#include <memory>
#include <system_error>
#include <utility>

#include "app/files/files_events.h"
#include "app/files/files_host.h"
#include "app/files/jobs.h"
#include "app/settings/copy.h"
#include "app/ui/components/text_input.h"
#include "core/path.h"
#include "core/utf8.h"
#include "uikit/app.h"
#include "uikit/platform/clipboard.h"

namespace quillon::app::files {

namespace {

namespace stdfs = std::filesystem;
ChecksumDialog* open_dialog(FilesHost& host) {
    Checksum* checksum = host.dialog<Checksum>();
    return checksum ? checksum->state.get() : nullptr;
}

// The open dialog when it shows `run`.
ChecksumDialog* dialog_of_run(FilesHost& host, const ChecksumRun& run) {
    ChecksumDialog* dialog = open_dialog(host);
    // Both numbers are needed. After a restart the serial is the same but the generation has
    // grown, so results of generation 2 are refused at generation 3. A newly opened dialog counts
    // its generations afresh, and there the serial tells the runs apart.
    if (!dialog || host.dialog_serial() != run.slot || dialog->generation != run.generation) return nullptr;
    return dialog;
}

std::string checksum_text(FilesHost& host, std::string_view key) {
    return settings::copy_text(host.catalog(), "checksum", key);
}

// Folders are left out by what the path leads to; a path that cannot be read stays.
bool is_folder(const stdfs::path& path) {
    // With an error code the call answers false instead of throwing, which is what keeps an
    // unreadable path in the list.
    std::error_code error;
    return stdfs::is_directory(path, error);
}

// The row's one text field holds the digest or the error message, and its state says which.
ChecksumRow row_of(const tools::DigestResult& outcome) {
    if (outcome) return {ChecksumRow::State::Value, *outcome};
    return {ChecksumRow::State::Failed, outcome.error()};
}

void set_field_text(uikit::App& app, const uikit::Handle<ui::components::TextInput>& input, std::string_view text) {
    app.update(input, [&](ui::components::TextInput& field, ui::components::TextInput::Cx& fcx) {
        field.set_text(text, fcx);
    });
}

void run_on_window(FilesHost& host, uikit::Task<void> task) {
    task.start_on(host.app().foreground());
    task.detach();
}

}  // namespace

// Two flags can end this job: `cancel` belongs to the dialog's run and `stop` to the row in the
// job list. The worker watches both, and `run` lets the ending find the dialog again.
void start_checksum_job(FilesHost& host, std::vector<std::filesystem::path> paths, tools::ChecksumAlgorithm algorithm,
                        std::shared_ptr<std::atomic<bool>> cancel, ChecksumRun run) {
    LabelValues values;
    values.count = paths.size();
    // Read before the paths move into the start action; an empty list has no first name to show.
    if (!paths.empty()) values.item = lossy_utf8(paths.front().filename().native());
    JobEntry entry =
        new_job_entry(host.jobs(), JobKind::checksum, job_label(host.catalog(), JobKind::checksum, values));
    const std::uint64_t id = entry.id;
    std::shared_ptr<StopFlag> stop = entry.control.flag();
    std::shared_ptr<JobCounters> counters = entry.progress.counters();

    StartAction start = [id, paths = std::move(paths), algorithm, cancel = std::move(cancel), stop = std::move(stop),
                         counters = std::move(counters), run, link = host.link()](JobHost& jobs) mutable {
        spawn_job_worker<std::vector<tools::DigestResult>>(
            link, jobs, id,
            [paths = std::move(paths), algorithm, cancel = std::move(cancel), stop = std::move(stop),
             counters = std::move(counters)](Sender<std::vector<tools::DigestResult>> completion) {
                // The flags and counters are passed as references into shared objects, which the
                // captures of this lambda keep alive while the worker runs.
                tools::checksum_worker(paths, algorithm, *cancel, *stop, counters->done, counters->total,
                                       std::move(completion));
            },
            [run](FilesHost& done, std::uint64_t job, std::vector<tools::DigestResult> results) {
                // The job is finished in any case; checksum_done alone decides whether a dialog
                // still wants the results.
                finish_job(done.jobs(), job, [&](JobHost&) { checksum_done(done, run, results); });
            });
    };
    register_job(host.jobs(), std::move(entry), std::nullopt, std::move(start));
}

namespace {

// One run of the dialog: the sizes decide between hashing file by file here, one file
// at a time on the background executor, and a job. The run goes on while the window is
// there and the dialog has not raised its cancel flag (it does when it goes or starts
// another run).
uikit::Task<void> checksum_run(FilesLink link, std::vector<stdfs::path> paths,
                               std::shared_ptr<std::atomic<bool>> cancel, ChecksumRun run,
                               tools::ChecksumAlgorithm algorithm) {
    // Each awaited task is a named local: the compiler mishandles temporaries that hold
    // captures across a suspension.
    auto sizes = link.app().background().spawn([copy = paths] { return tools::sum_file_sizes(copy); });
    const std::uint64_t total = co_await sizes;
    // A total equal to the limit already becomes a job. The event takes the paths, the cancel flag
    // and the run along, so the dialog can still cancel the work, and this task ends without
    // hashing.
    if (total >= kChecksumJobBytes) {
        (void)emit_to_window(
            link, FilesEvent{files_event::ChecksumJobAsked{std::move(paths), algorithm, std::move(cancel), run}});
        co_return;
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // One file is awaited before the next starts, so the rows fill in order. The lambda holds
        // its own share of the flag, which stays valid after the dialog has gone.
        auto hashing = link.app().background().spawn(
            [path = paths[i], algorithm, cancel] { return tools::hash_file(path, algorithm, *cancel); });
        const tools::DigestResult outcome = co_await hashing;
        // The row is sent before the flag is tested, so a cancelled run may still send one last
        // row; apply_checksum_row refuses it by its generation.
        if (!emit_to_window(link, FilesEvent{files_event::ChecksumRowHashed{i, run, outcome}})) co_return;
        if (cancel->load()) co_return;
    }
}

uikit::Task<void> search_beside(FilesLink link, stdfs::path path) {
    auto search = link.app().background().spawn([copy = path] { return tools::search_expected_checksum(copy); });
    const tools::ChecksumSearch result = co_await search;
    // With neither a value nor the name of a file that was too large there is nothing to say, and
    // no event is sent.
    if (!result.found && result.too_large.empty()) co_return;
    (void)emit_to_window(link, FilesEvent{files_event::ExpectedChecksumSearched{path, result}});
}

}  // namespace

tools::ChecksumAlgorithm checksum_algorithm_of(std::uint8_t number) {
    // The dialog keeps the algorithm as a plain number. A number above Crc32 becomes Md5, so the
    // cast does not produce a value past it.
    return number <= static_cast<std::uint8_t>(tools::ChecksumAlgorithm::Crc32)
               ? static_cast<tools::ChecksumAlgorithm>(number)
               : tools::ChecksumAlgorithm::Md5;
}

void open_checksum_dialog(FilesHost& host, const std::vector<stdfs::path>& items) {
    std::vector<stdfs::path> files;
    for (const stdfs::path& item : items)
        if (!is_folder(item)) files.push_back(item);
    if (files.empty()) {
        host.echo(checksum_text(host, "folders_only"));
        host.redraw();
        return;
    }
    // Tested before the app is used: without a valid window handle no dialog is built.
    if (!host.tabs().self.is_valid()) return;
    uikit::App& app = host.app();

    auto dialog = std::make_unique<ChecksumDialog>();
    dialog->expected_input = ui::components::new_text_input(app);
    bool from_clipboard = false;
    // An expected value is compared only when there is one row, so the clipboard is read for a
    // single file only. Text that does not parse as a checksum leaves the field empty.
    if (files.size() == 1) {
        if (const std::optional<std::string> text = uikit::clipboard(app).read_text())
            if (const std::optional<tools::ParsedChecksum> parsed =
                    tools::parse_expected_checksum(*text, std::nullopt)) {
                // The field gets the parsed digits, not the raw clipboard text, and the algorithm
                // follows them so that the first run already computes the right kind.
                set_field_text(app, dialog->expected_input, parsed->hex);
                dialog->algorithm = static_cast<std::uint8_t>(parsed->algorithm);
                dialog->source_note = checksum_text(host, "from_clipboard");
                from_clipboard = true;
            }
    }
    dialog->paths = files;
    // Row i belongs to path i throughout, so both lists must keep the same length.
    dialog->rows.assign(files.size(), ChecksumRow{});
    Checksum slot;
    slot.state = std::move(dialog);
    host.show_dialog(std::move(slot));
    host.focus_next_dialog();

    // The clipboard wins over a file found beside this one. Both would fill the same field, so the
    // search starts only if the clipboard gave nothing.
    if (files.size() == 1 && !from_clipboard) run_on_window(host, search_beside(host.link(), files.front()));
    // Comes after show_dialog, because the run is started for the dialog found in the slot.
    start_checksum_task(host);
}

void start_checksum_task(FilesHost& host) {
    ChecksumDialog* dialog = open_dialog(host);
    if (!dialog) return;
    // The old run holds its own share of this flag and sees it raised. The new run needs a new
    // flag: setting the old one back to false could let the old run go on.
    dialog->cancel->store(true);
    dialog->cancel = std::make_shared<std::atomic<bool>>(false);
    // Raised before the run is described below, so that results still on their way from the old
    // run no longer match.
    ++dialog->generation;
    dialog->rows.assign(dialog->paths.size(), ChecksumRow{});
    host.redraw();
    // Without a window the rows are left cleared and no task starts.
    if (!host.tabs().self.is_valid()) return;
    const ChecksumRun run{host.dialog_serial(), dialog->generation};
    run_on_window(
        host, checksum_run(host.link(), dialog->paths, dialog->cancel, run, checksum_algorithm_of(dialog->algorithm)));
}

bool apply_checksum_row(FilesHost& host, std::size_t index, const ChecksumRun& run,
                        const tools::DigestResult& outcome) {
    ChecksumDialog* dialog = dialog_of_run(host, run);
    // False means the row was not taken: the run is out of date or the index lies outside the
    // list.
    if (!dialog || index >= dialog->rows.size()) return false;
    dialog->rows[index] = row_of(outcome);
    host.redraw();
    return true;
}

void apply_expected_found(FilesHost& host, const stdfs::path& searched_for, const tools::ExpectedChecksum& found) {
    ChecksumDialog* dialog = open_dialog(host);
    // The search carries the file it was made for: a dialog opened meanwhile for another
    // file must not take its value.
    if (!dialog || dialog->paths.size() != 1 || !same_path(dialog->paths.front(), searched_for)) return;
    if (!dialog->expected_input.is_valid() || !host.tabs().self.is_valid()) return;
    uikit::App& app = host.app();
    // Text already in the field, typed or from the clipboard, is never replaced by a found value.
    if (!app.read(dialog->expected_input).text.empty()) return;

    dialog->source_note = settings::fill_placeholder(checksum_text(host, "from_file"), "{name}", found.source);
    set_field_text(app, dialog->expected_input, found.hex);
    const auto algorithm = static_cast<std::uint8_t>(found.algorithm);
    // Another algorithm makes the digests shown or in progress useless, so the run starts again.
    // With the same algorithm the current run goes on undisturbed.
    if (algorithm != dialog->algorithm) {
        dialog->algorithm = algorithm;
        start_checksum_task(host);
    }
    host.redraw();
}

void apply_expected_too_large(FilesHost& host, const stdfs::path& searched_for, std::string_view name) {
    ChecksumDialog* dialog = open_dialog(host);
    if (!dialog || dialog->paths.size() != 1 || !same_path(dialog->paths.front(), searched_for)) return;
    // A note that is already there says where the expected value came from and is not overwritten.
    if (dialog->source_note) return;
    dialog->source_note = settings::fill_placeholder(checksum_text(host, "too_large"), "{name}", name);
    host.redraw();
}

// A found value takes precedence. The other branch expects a name in too_large, which
// search_beside ensures by sending no event when both are missing.
void apply_expected_search(FilesHost& host, const stdfs::path& searched_for, const tools::ChecksumSearch& result) {
    if (result.found)
        apply_expected_found(host, searched_for, *result.found);
    else
        apply_expected_too_large(host, searched_for, result.too_large);
}

void checksum_done(FilesHost& host, const ChecksumRun& run, const std::vector<tools::DigestResult>& results) {
    ChecksumDialog* dialog = dialog_of_run(host, run);
    if (!dialog) return;
    // Stops at the shorter of the two lists, so a result list of another length cannot write past
    // the rows.
    for (std::size_t i = 0; i < results.size() && i < dialog->rows.size(); ++i) {
        dialog->rows[i] = row_of(results[i]);
        host.jobs().mark_jobs_changed();
    }
}

void copy_checksums(FilesHost& host) {
    ChecksumDialog* dialog = open_dialog(host);
    if (!dialog || !host.tabs().self.is_valid()) return;
    std::vector<tools::DigestResult> results;
    std::size_t ready = 0;
    for (const ChecksumRow& row : dialog->rows) {
        if (row.state == ChecksumRow::State::Value) {
            results.emplace_back(row.text);
            ++ready;
        } else {
            // Rows without a digest are passed on as errors instead of being left out, so that
            // result i still belongs to path i.
            results.emplace_back(std::unexpected(row.text));
        }
    }
    // With no digest ready the clipboard keeps what it had.
    if (ready == 0) return;

    std::string text;
    if (dialog->paths.size() == 1 && dialog->rows.size() == 1) {
        // A single file gives the bare digest, ready to paste into a comparison; several give one
        // line each, joined without a newline at the end.
        text = dialog->rows.front().text;
    } else {
        for (const std::string& line : tools::sum_file_lines(dialog->paths, results)) {
            if (!text.empty()) text += '\n';
            text += line;
        }
    }
    uikit::clipboard(host.app()).write_text(text);
    // The message counts the digests, not the files: with two of three files hashed it says 2.
    host.echo(dialog->paths.size() == 1
                  ? checksum_text(host, "copied")
                  : settings::fill_placeholder(settings::counted_str(host.catalog(), "checksum", "copied_all", ready),
                                               "{count}", std::to_string(ready)));
    host.redraw();
}

std::optional<ChecksumVerdict> checksum_verdict(std::string_view expected, std::uint8_t algorithm,
                                                const std::vector<ChecksumRow>& rows) {
    // No verdict is given while the field is empty, the digest is not ready or several files are
    // listed.
    if (expected.empty() || rows.size() != 1 || rows.front().state != ChecksumRow::State::Value) return std::nullopt;
    const tools::ChecksumAlgorithm chosen = checksum_algorithm_of(algorithm);
    const std::optional<tools::ParsedChecksum> parsed = tools::parse_expected_checksum(expected, chosen);
    // Text that does not parse, or that belongs to another algorithm, counts as NoMatch rather
    // than as no verdict.
    const bool equal = parsed && parsed->algorithm == chosen && parsed->hex == rows.front().text;
    return equal ? ChecksumVerdict::Match : ChecksumVerdict::NoMatch;
}

std::optional<tools::ChecksumAlgorithm> checksum_hint(std::string_view expected, std::uint8_t algorithm) {
    // Parsed without a chosen algorithm, unlike in checksum_verdict, so that the text itself
    // suggests one.
    const std::optional<tools::ParsedChecksum> parsed = tools::parse_expected_checksum(expected, std::nullopt);
    if (!parsed) return std::nullopt;
    // The hint depends on length alone. With Md5 chosen, which has 32 digits, a Crc32 value of 8
    // digits suggests Crc32. Algorithms with digests of equal length cannot be told apart this
    // way, so no hint is given.
    if (tools::digest_text_length(parsed->algorithm) == tools::digest_text_length(checksum_algorithm_of(algorithm)))
        return std::nullopt;
    return parsed->algorithm;
}

}  // namespace quillon::app::files
