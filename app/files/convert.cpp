/*
 * Works out which formats a selection of files can be converted to, reads and saves the picture
 * quality, and runs conversions and metadata removal as jobs. A start function takes what its
 * worker needs from the host (settings, labels, the tab's id) and registers a start action. That
 * action hands the job's thread a worker, which sees files, a stop flag and counters but no host,
 * and a done callback that is given a host again with the result. The done functions then write
 * the result line, record undo, read the starting tab again and log, in an order that matters
 * because they move the result's parts away.
 */
#include "app/files/convert.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <utility>

#include "app/files/files_host.h"
#include "app/files/files_record.h"
#include "app/files/jobs.h"
#include "app/files/undo/file_ops.h"
#include "app/scan/navigation.h"
#include "app/settings/settings_types.h"
#include "app/ui/components/text_input.h"
#include "core/log.h"
#include "core/path.h"
#include "core/sys/read_file.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "tools/clean_pieces.h"
#include "tools/output.h"
#include "tools/picture.h"
#include "tools/picture_convert.h"

namespace quillon::app::files {
namespace {

namespace stdfs = std::filesystem;
using tools::DocumentTarget;
using tools::PictureFormat;
using tools::ToolError;

// Indexed by the number of a PictureFormat, so the order must follow that enum. convert_target_of
// also takes its size as the count of picture codes to try, so a format without an entry here
// would not be found by its extension.
constexpr std::array<std::string_view, 7> kPictureLabels = {"PNG", "JPEG", "WebP", "AVIF", "TIFF", "BMP", "ICO"};

// The picture types a conversion reads (HEIC and HEIF are refused before this).
constexpr std::array<std::string_view, 10> kPictureSources = {"png", "jpg",  "jpeg", "gif", "bmp",
                                                              "tif", "tiff", "ico",  "qoi", "webp"};

// Whether a source with this extension already is in `format`, which it is then not
// offered.
bool already_in(PictureFormat format, std::string_view extension) {
    // JPEG and TIFF files come with two spellings, while picture_format_extension gives one per
    // format. Without these two cases, one of the spellings would count as another format and its
    // own format would be offered.
    switch (format) {
        case PictureFormat::Jpeg:
            return extension == "jpg" || extension == "jpeg";
        case PictureFormat::Tiff:
            return extension == "tif" || extension == "tiff";
        default:
            return extension == tools::picture_format_extension(format);
    }
}

// One item with an extension outside kPictureSources empties the whole answer, so a selection gets
// picture targets when it holds nothing but readable pictures.
std::vector<ConvertTarget> picture_targets_for(const std::vector<stdfs::path>& items) {
    std::vector<std::string> extensions;
    for (const stdfs::path& item : items) {
        std::string extension = tools::text_of_extension(item);
        if (std::ranges::find(kPictureSources, extension) == kPictureSources.end()) return {};
        extensions.push_back(std::move(extension));
    }
    std::vector<ConvertTarget> out;
    for (const PictureFormat format : tools::picture_targets()) {
        // A format is dropped when every item is in it already. For a.png and b.png PNG is left
        // out; for a.png and b.jpg PNG stays because of b.jpg, and a.png is then converted along
        // with it.
        const bool all_there = std::ranges::all_of(
            extensions, [&](const std::string& extension) { return already_in(format, extension); });
        if (!all_there) out.push_back(ConvertTarget::picture(format));
    }
    return out;
}

// The intersection of what the items offer, in the order of the first item's targets. It reads
// items.front(), so the caller must rule out an empty selection first.
std::vector<ConvertTarget> document_targets_for(const std::vector<stdfs::path>& items) {
    std::vector<ConvertTarget> out;
    for (const DocumentTarget target : tools::document_targets_for(items.front())) {
        const bool everywhere = std::ranges::all_of(items, [&](const stdfs::path& item) {
            const std::vector<DocumentTarget> offered = tools::document_targets_for(item);
            return std::ranges::find(offered, target) != offered.end();
        });
        if (everywhere) out.push_back(ConvertTarget::document(target));
    }
    return out;
}

std::string convert_text(FilesHost& host, std::string_view key) {
    return settings::copy_text(host.catalog(), "convert", key);
}

// The bytes of the document at `item` in `target`'s format. The markup targets are made
// from Markdown and HTML sources only.
std::expected<std::string, ToolError> document_bytes(const stdfs::path& item, DocumentTarget target,
                                                     const std::atomic<bool>& stop, const tools::Converter& converter) {
    // Starts out holding an empty document, not an error, so both branches below must assign it
    // before the check that follows them.
    std::expected<tools::Document, ToolError> document;
    if (target == DocumentTarget::Markdown || target == DocumentTarget::Json) {
        document = tools::load_document(item, converter);
    } else {
        // The remaining targets are made from markup text, so a source without a markup kind ends
        // here with a message for the user. This can't be left to the menu, as convert_worker
        // takes whatever target it is given.
        const std::optional<tools::MarkupKind> kind = tools::markup_kind_of(item);
        if (!kind) return std::unexpected(ToolError::failed(std::string(tools::kCantConvertThatWay)));
        auto text = read_file(item, std::numeric_limits<std::size_t>::max());
        if (!text) return std::unexpected(ToolError::from_io(std::move(text.error())));
        document = tools::read_markup(*text, *kind, converter);
    }
    if (!document) return std::unexpected(std::move(document.error()));
    // Neither the reading above nor the export below is handed the flag, so this is the one point
    // where a stop takes effect for a document. A stop raised during the export still lets the
    // file be written, and the worker ends before its next item.
    if (stop.load()) return std::unexpected(ToolError::stopped());
    return tools::export_document(*document, target, converter);
}

// Converts one item into a new file beside it; answers the file's path.
std::expected<stdfs::path, ToolError> convert_item(const stdfs::path& item, ConvertTarget target,
                                                   std::optional<std::uint8_t> quality, const std::atomic<bool>& stop,
                                                   const tools::Converter& converter) {
    // The new file is named from the source's stem and put in its folder, so the path needs both a
    // real name and a parent. "/" has no name, a bare "photo.png" has no parent, and "." and ".."
    // name folders; these fail before anything is read.
    const stdfs::path name = item.filename();
    const stdfs::path folder = item.parent_path();
    if (name.empty() || name == "." || name == ".." || folder.empty())
        return std::unexpected(ToolError::failed(std::string(tools::kNoFolderText)));
    // Just the last extension is dropped: "notes.v2.md" gives "notes.v2", which becomes
    // "notes.v2.html" when that is the target and the name is free.
    const std::string stem = lossy_utf8(name.stem().native());
    const std::string_view extension = convert_target_extension(target);

    if (target.kind == ConvertKind::picture) {
        // An empty quality travels on as empty, leaving the choice to the format. load_picture
        // gets the stop flag too, so unlike the document route a picture can be given up part way.
        const tools::PictureOptions options{quality, target.picture_format()};
        return tools::write_at_free_name(folder, stem, extension, [&](const stdfs::path& output) {
            return tools::load_picture(item, output, options, stop);
        });
    }
    // The bytes are complete before a name is looked for, so a document that can't be read or
    // exported never gets as far as an output file. The writing lambda just reads them and leaves
    // them intact for a further call.
    auto bytes = document_bytes(item, target.document_target(), stop, converter);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return tools::write_at_free_name(folder, stem, extension,
                                     [&](const stdfs::path& output) -> std::expected<void, ToolError> {
                                         if (auto written = tools::write_output_file(output, *bytes); !written)
                                             return std::unexpected(ToolError::from_io(std::move(written.error())));
                                         return {};
                                     });
}

// Turns the path and text pairs of a strip report into the Problem entries that log_job_outcome
// takes. The strings and paths are moved, so the caller gives up its list.
std::vector<Problem> problems_of(std::vector<std::pair<stdfs::path, std::string>> failures) {
    std::vector<Problem> problems;
    problems.reserve(failures.size());
    for (auto& [path, text] : failures) problems.push_back({std::move(path), std::move(text)});
    return problems;
}

// Reads the tab `tab` again when it still shows `folder`.
void read_again_if_showing(FilesHost& files, std::uint64_t tab, const stdfs::path& folder) {
    (void)scan::update_tab(files.tabs(), tab, [&](scan::TabHost& host) {
        // The tab is found by its id and may have moved to another folder while the job ran; it is
        // then left as it is. The answer of update_tab is dropped, as a tab that can't be updated
        // needs no refresh.
        if (same_path(host.tab.folder, folder)) scan::rescan_folder(host);
    });
}

std::string item_name(const stdfs::path& path) {
    return lossy_utf8(path.filename().native());
}

}  // namespace

// ---- Targets.

std::vector<ConvertTarget> convert_targets_for(const std::vector<stdfs::path>& items) {
    // Guards the items.front() in document_targets_for, which is undefined for an empty vector.
    if (items.empty()) return {};
    std::vector<ConvertTarget> out = picture_targets_for(items);
    // A mixed selection has a document among its pictures, and no picture has a document
    // target: it ends with none.
    for (const ConvertTarget target : document_targets_for(items)) out.push_back(target);
    return out;
}

std::string convert_target_label(const settings::CopyCatalog& catalog, ConvertTarget target) {
    // The index is clamped so that .at() can't throw for a code beyond the table: code 9 becomes
    // min(9, 6) = 6 and reads "ICO".
    if (target.kind == ConvertKind::picture)
        return std::string(kPictureLabels.at(std::min<std::size_t>(target.code, kPictureLabels.size() - 1)));
    return settings::copy_text(catalog, "convert", tools::document_target_label_key(target.document_target()));
}

std::string_view convert_target_extension(ConvertTarget target) {
    if (target.kind == ConvertKind::picture) return tools::picture_format_extension(target.picture_format());
    return tools::document_target_extension(target.document_target());
}

// The reverse of convert_target_extension: it tries the codes of one kind until an extension
// matches, so "jpg" with option 0 gives the picture target with code 1. The option is the number
// of a ConvertKind and decides which enum is searched; any other number gives no target.
std::optional<ConvertTarget> convert_target_of(std::string_view format, std::uint8_t option) {
    if (option == static_cast<std::uint8_t>(ConvertKind::picture)) {
        for (std::uint8_t code = 0; code < kPictureLabels.size(); ++code)
            if (tools::picture_format_extension(static_cast<PictureFormat>(code)) == format)
                return ConvertTarget{ConvertKind::picture, code};
    } else if (option == static_cast<std::uint8_t>(ConvertKind::document)) {
        // The loop runs up to and including Html, so Html has to stay the highest DocumentTarget
        // value. A target numbered after it would not be found here.
        for (std::uint8_t code = 0; code <= static_cast<std::uint8_t>(DocumentTarget::Html); ++code)
            if (tools::document_target_extension(static_cast<DocumentTarget>(code)) == format)
                return ConvertTarget{ConvertKind::document, code};
    }
    return std::nullopt;
}

// ---- Picture quality.

std::expected<std::optional<std::uint8_t>, QualityRefused> read_convert_quality(std::string_view text) {
    // The answer has two layers: an unexpected value means refused, while an expected but empty
    // optional means no quality was chosen. A caller has to test the outer layer before it looks
    // at the inner one.
    std::string_view digits = unicode::trim_white_space(text);
    if (digits.empty()) return std::nullopt;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    // A lone "+" has nothing left once the sign is gone. It is refused here, since it would
    // otherwise end the loop as 0 without a digit having been typed.
    if (digits.empty()) return std::unexpected(QualityRefused{});
    unsigned value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::unexpected(QualityRefused{});
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checked after every digit, so the value is at most 255 before the next one and can reach
        // no more than 2559; text of any length can't overflow. "999" goes 9, 99, 999 and is
        // refused at the third digit.
        if (value > 255) return std::unexpected(QualityRefused{});
    }
    // Catches what the loop lets through: 0, and 101 to 255. Leading zeros do no harm, so "007" is
    // 7.
    if (value < 1 || value > 100) return std::unexpected(QualityRefused{});
    return static_cast<std::uint8_t>(value);
}

void open_convert_options(FilesHost& host) {
    ConvertOptions dialog;
    const std::string current = host.settings().convert_quality ? std::to_string(*host.settings().convert_quality) : "";
    dialog.quality_input = ui::components::new_text_input_with_text(host.app(), current);
    host.show_dialog(std::move(dialog));
    host.focus_next_dialog();
    host.redraw();
}

// The dialog comes in by value and goes back into the slot whole on a refusal, so its input keeps
// what was typed and the user can correct it.
void apply_convert_options(FilesHost& host, ConvertOptions dialog, uikit::Window& window) {
    // A dialog without a valid input reads as empty text, which read_convert_quality accepts as no
    // chosen quality, so saving it clears the setting.
    const std::string typed = dialog.quality_input.is_valid() ? host.app().read(dialog.quality_input).text : "";
    const auto quality = read_convert_quality(typed);
    if (!quality) {
        dialog.quality_error = convert_text(host, "quality_invalid");
        host.show_dialog(std::move(dialog));
        host.focus_next_dialog();
        host.redraw();
        return;
    }
    // Stores the inner optional, so an emptied field replaces an earlier number with none. Below,
    // *quality asks whether there is a number and **quality is the number.
    host.save_settings([&](settings::Settings& settings) { settings.convert_quality = *quality; });
    host.echo(
        *quality ? settings::fill_placeholder(convert_text(host, "quality_set"), "{quality}", std::to_string(**quality))
                 : convert_text(host, "quality_default"));
    host.focus_window(window);
    host.redraw();
}

// ---- The conversion job.

ConvertResult convert_worker(const std::vector<stdfs::path>& items, ConvertTarget target,
                             std::optional<std::uint8_t> quality, const std::atomic<bool>& stop,
                             std::atomic<std::uint64_t>& done, std::atomic<std::uint64_t>& total,
                             const tools::Converter& converter) {
    // Set before the first item so that progress has its full count from the start, even if the
    // stop is already raised.
    total = items.size();
    ConvertResult result;
    for (const stdfs::path& item : items) {
        if (stop.load()) {
            result.stopped = true;
            break;
        }
        auto made = convert_item(item, target, quality, stop, converter);
        // Counts the item as tried whatever came of it. With three items of which the second
        // fails, done ends at 3 with two outputs and one problem.
        done.fetch_add(1);
        // A finished file is kept even if the stop was raised meanwhile, so that convert_done can
        // cover it with its undo step. The check at the top of the loop then ends the run.
        if (made) {
            result.outputs.push_back(std::move(*made));
            continue;
        }
        // A failure the stop brought about is no fault of the item.
        if (stop.load()) {
            result.stopped = true;
            break;
        }
        result.problems.push_back({item, std::string(made.error().text())});
    }
    return result;
}

void start_convert_job(FilesHost& host, std::vector<stdfs::path> items, ConvertTarget target) {
    if (items.empty()) return;
    std::string format = convert_target_label(host.catalog(), target);
    LabelValues values;
    values.count = items.size();
    values.item = item_name(items.front());
    values.format = format;
    JobEntry entry = new_job_entry(host.jobs(), JobKind::convert, job_label(host.catalog(), JobKind::convert, values));
    const std::uint64_t id = entry.id;
    // The counters and the flag are shared with the entry, so the job list can show progress and
    // raise the stop while the worker runs. They must be taken before the entry is moved into
    // register_job.
    std::shared_ptr<JobCounters> counters = entry.progress.counters();
    std::shared_ptr<StopFlag> stop = entry.control.flag();
    // Worked out here because the items are moved into the start action below.
    std::vector<stdfs::path> drive_paths = parent_folders(items);
    // Fixed when the job is registered: a job still waiting to start keeps this quality when the
    // setting changes. The tab is likewise kept by id, as it may be closed before the job ends.
    const std::optional<std::uint8_t> quality = host.settings().convert_quality;
    const std::uint64_t origin_tab = host.tab().id;

    // The action owns everything it needs, and nothing in it refers to the host or to this call's
    // locals, which may be gone when it runs. It is mutable because it moves its captures on into
    // the thread's lambdas, so it can start the job once.
    StartAction start = [id, items = std::move(items), target, quality, counters = std::move(counters),
                         stop = std::move(stop), format = std::move(format), origin_tab,
                         link = host.link()](JobHost& jobs) mutable {
        spawn_job_thread<ConvertResult>(
            link, jobs, id,
            [items = std::move(items), target, quality, counters = std::move(counters), stop = std::move(stop)] {
                // The lambda holds the shared pointers for the whole run, which keeps the
                // references passed here valid even if the job's entry goes away first.
                return convert_worker(items, target, quality, *stop, counters->done, counters->total);
            },
            [format = std::move(format), origin_tab](FilesHost& done_host, std::uint64_t job, ConvertResult result) {
                convert_done(done_host, job, std::move(result), format, origin_tab);
            });
    };
    register_job(host.jobs(), std::move(entry), std::move(drive_paths), std::move(start));
    host.redraw();
}

void convert_done(FilesHost& host, std::uint64_t job, ConvertResult result, std::string format,
                  std::uint64_t origin_tab) {
    finish_job(host.jobs(), job, [&](JobHost&) {
        const std::string count = std::to_string(result.outputs.size());
        std::string text;
        // The stop is tested first, so a job stopped after one file says that it was stopped and
        // doesn't read as a finished conversion.
        if (result.stopped)
            text = settings::fill_placeholder(
                settings::counted_str(host.catalog(), "convert", "stopped", result.outputs.size()), "{count}", count);
        else if (result.outputs.size() == 1)
            text =
                settings::fill_placeholder(convert_text(host, "done_one"), "{item}", item_name(result.outputs.front()));
        else
            text = settings::fill_placeholder(
                settings::fill_placeholder(convert_text(host, "done_many"), "{count}", count), "{format}", format);
        host.echo(text);
        if (!result.outputs.empty()) {
            // Copied out before the outputs are moved into the undo step below. It is the folder
            // of the first output, so with sources from several folders the tab is read again just
            // for that one.
            const stdfs::path folder = result.outputs.front().parent_path();
            undo::record_undo(host.record().undo_history, undo::UndoStep{undo::CreatedItems{std::move(result.outputs)}},
                              text);
            read_again_if_showing(host, origin_tab, folder);
        }
        // Comes last because it moves the text and the problems away, and record_undo above still
        // needs the text.
        log_job_outcome(host.jobs(), job, std::move(text), std::move(result.problems));
    });
    host.redraw();
}

// ---- Removing the hidden info.

void open_strip_metadata_dialog(FilesHost& host, std::vector<stdfs::path> paths) {
    if (paths.empty()) return;
    StripMetadata dialog;
    // Counted before the paths are moved into the request on the next statement. It is the number
    // of items whose picture format is recognised.
    dialog.request->in_place_count = static_cast<std::size_t>(
        std::ranges::count_if(paths, [](const stdfs::path& path) { return tools::picture_format_of(path); }));
    dialog.request->items = std::move(paths);
    host.show_dialog(std::move(dialog));
    // Without a field of its own the dialog takes its keys from the window's focus.
    host.focus_next_dialog();
    host.redraw();
}

void start_strip_metadata(FilesHost& host, std::vector<stdfs::path> paths, bool replace_originals) {
    if (paths.empty()) return;
    LabelValues values;
    values.count = paths.size();
    values.item = item_name(paths.front());
    JobEntry entry =
        new_job_entry(host.jobs(), JobKind::strip_metadata, job_label(host.catalog(), JobKind::strip_metadata, values));
    const std::uint64_t id = entry.id;
    std::shared_ptr<JobCounters> counters = entry.progress.counters();
    std::shared_ptr<StopFlag> stop = entry.control.flag();
    // A rewrite claims the pictures' own drives, a copy their folders'.
    std::vector<stdfs::path> drive_paths = paths;
    // Both sets are claimed whether or not originals are replaced, so one job may wait for the
    // pictures' drives and their folders' alike.
    for (stdfs::path& folder : parent_folders(paths)) drive_paths.push_back(std::move(folder));
    // The wording for a copy's name is looked up now because the worker has no catalogue to read.
    // The picture quality used for conversions applies here as well.
    tools::StripOptions options{settings::copy_text(host.catalog(), "strip_metadata", "copy_name"),
                                host.settings().convert_quality, replace_originals};
    std::optional<stdfs::path> folder;
    // The folder is kept from the start because the report gives rewritten originals as a bare
    // number, with no path to take it from at the end. It stays empty when the first path yields
    // no parent, and no tab is then read again.
    if (std::vector<stdfs::path> first = parent_folders({paths.front()}); !first.empty()) folder = first.front();
    const std::uint64_t origin_tab = host.tab().id;

    StartAction start = [id, paths = std::move(paths), options = std::move(options), counters = std::move(counters),
                         stop = std::move(stop), folder = std::move(folder), origin_tab,
                         link = host.link()](JobHost& jobs) mutable {
        spawn_job_thread<tools::StripReport>(
            link, jobs, id,
            [paths = std::move(paths), options = std::move(options), counters = std::move(counters),
             stop = std::move(stop)] {
                return tools::strip_metadata_files(paths, options, *stop, counters->done, counters->total,
                                                   counters->extra);
            },
            [folder = std::move(folder), origin_tab](FilesHost& done_host, std::uint64_t job,
                                                     tools::StripReport report) {
                strip_metadata_done(done_host, job, std::move(report), folder, origin_tab);
            });
    };
    register_job(host.jobs(), std::move(entry), std::move(drive_paths), std::move(start));
    host.redraw();
}

void strip_metadata_done(FilesHost& host, std::uint64_t job, tools::StripReport report,
                         std::optional<stdfs::path> folder, std::uint64_t origin_tab) {
    finish_job(host.jobs(), job, [&](JobHost&) {
        const auto strip_text = [&](std::string_view key) {
            return settings::copy_text(host.catalog(), "strip_metadata", key);
        };
        // Rewritten originals and new copies count together. This has to come before the copies
        // are moved into the undo step.
        const std::uint64_t cleaned = report.cleaned + report.copies.size();
        const std::uint64_t none = report.unchanged;
        std::string text;
        if (report.stopped)
            text =
                settings::fill_placeholder(settings::counted_str(host.catalog(), "strip_metadata", "stopped", cleaned),
                                           "{count}", std::to_string(cleaned));
        else if (none > 0 && cleaned == 0)
            text = strip_text("nothing");
        else if (cleaned == 1)
            text = strip_text("done_one");
        else
            text = settings::fill_placeholder(strip_text("done_many"), "{count}", std::to_string(cleaned));
        // With 3 cleaned and 2 unchanged the line says 3 and gets a note for the 2; a stopped job
        // can get the note too. With nothing cleaned it is left off, as the text for that case
        // stands alone.
        if (cleaned > 0 && none > 0)
            text += settings::fill_placeholder(strip_text("clean_note"), "{count}", std::to_string(none));
        host.echo(text);
        // The undo step covers new copies. Originals rewritten in place get none, since
        // CreatedItems lists files the job made.
        if (!report.copies.empty())
            undo::record_undo(host.record().undo_history, undo::UndoStep{undo::CreatedItems{std::move(report.copies)}},
                              text);
        // Tests the joint count and not the copies, so a folder whose pictures were just rewritten
        // is read again too.
        if (cleaned > 0 && folder) read_again_if_showing(host, origin_tab, *folder);
        log_job_outcome(host.jobs(), job, std::move(text), problems_of(std::move(report.failures)));
    });
    host.redraw();
}

}  // namespace quillon::app::files
