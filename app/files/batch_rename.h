#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/files/dialogs.h"
#include "core/datetime.h"
#include "core/rename_order.h"
#include "core/rename_rules.h"
#include "fs/metadata.h"
#include "fs/rename_batch.h"
#include "tools/photo_date.h"
#include "uikit/app.h"
#include "uikit/element/list.h"
#include "uikit/exec/task.h"

namespace quillon::app::ui::components {
class TextInput;
}  // namespace quillon::app::ui::components

// The batch-rename dialog's model: its state record, the readers of the items' facts and
// photo dates, and the live preview with the plan of a confirmed rename. Everything here
// changes on the main thread; readers and large previews run in the background and hand
// their answers back tagged with the dialog they were made for.
namespace quillon::app::files {

class FilesHost;
class FilesLink;

// The rule modes; Suggested only when the assistant proposed names.
enum class RenameMode : std::uint8_t { replace, add, format, suggested };
// The numbering orders: those of the rule engine, and Custom once a row was moved by hand.
enum class RenameOrderKey : std::uint8_t { list, name, modified, created, photo_taken, size, custom };
enum class AddWhere : std::uint8_t { before_name, after_name };
enum class PositionFrom : std::uint8_t { from_start, from_end };
enum class NamePlace : std::uint8_t { first, last };
enum class Separator : std::uint8_t { space, hyphen, underscore, none };
enum class PhotoDatesProgress : std::uint8_t { not_asked, reading, read };

// The eight text fields, by number (focus and the Ctrl+digit shortcuts use the number).
inline constexpr std::size_t kFindField = 0;
inline constexpr std::size_t kReplaceField = 1;
inline constexpr std::size_t kAddTextField = 2;
inline constexpr std::size_t kPositionField = 3;
inline constexpr std::size_t kFormatNameField = 4;
inline constexpr std::size_t kStartField = 5;
inline constexpr std::size_t kStepField = 6;
inline constexpr std::size_t kPatternField = 7;
inline constexpr std::size_t kFieldCount = 8;

// Previews of more items than this run in the background.
inline constexpr std::size_t kInFramePreviewLimit = 2000;
// The most reader threads of one photo-date reading.
inline constexpr std::size_t kPhotoReaderThreads = 4;

// The facts of every item and the names present in each of their folders.
struct RenameItemsResult {
    std::vector<quillon::RenameItem> items;
    std::vector<FolderNameSet> folder_names;
};

using SharedItems = std::shared_ptr<const std::vector<quillon::RenameItem>>;
using SharedFolderNames = std::shared_ptr<const std::vector<FolderNameSet>>;

// The inputs of the last preview started: two are equal when order, rules (texts byte for
// byte; the compiled pattern follows from them) and items revision are.
struct PreviewRequest {
    std::vector<std::size_t> order;
    RenameRules rules;
    std::uint64_t items_revision = 0;
};
bool same_request(const PreviewRequest& a, const PreviewRequest& b);

// The texts of the rule errors; the window fills them from its catalogue.
struct RuleErrorTexts {
    std::string number_invalid = "Enter a whole number";
    std::string pattern_too_large = "The pattern is too large";
    std::string pattern_invalid = "The pattern isn't valid";
};

// The whole state of one batch-rename dialog.
struct BatchRenameState {
    // Tells this dialog from every other of the run: background answers carry it.
    std::uint64_t serial = 0;

    // Items and order.
    std::vector<std::filesystem::path> paths;
    SharedItems items = std::make_shared<const std::vector<quillon::RenameItem>>();
    SharedFolderNames folder_names = std::make_shared<const std::vector<FolderNameSet>>();
    std::vector<std::size_t> order;
    std::optional<std::size_t> selected_row;
    std::uint64_t tab_id = 0;

    // The eight text fields, numbered as kFindField … kPatternField.
    std::array<uikit::Handle<ui::components::TextInput>, kFieldCount> inputs;
    std::optional<std::size_t> focused_field = kFindField;

    // Mode and rule options, each at its first value.
    RenameMode mode = RenameMode::replace;
    bool match_case = false;
    bool use_regex = false;
    Occurrence occurrence = Occurrence::all;
    AddWhere add_where = AddWhere::before_name;
    PositionFrom position_from = PositionFrom::from_start;
    FormatContent content = FormatContent::counter;
    NamePlace name_place = NamePlace::first;
    std::optional<std::uint8_t> digits;  // none: Auto
    bool restart_per_folder = false;
    Separator separator = Separator::space;
    DateSource date_source = DateSource::modified;
    DateStyle date_style = DateStyle::dashed;
    ApplyScope apply_to = ApplyScope::name;
    LetterCase letter_case = LetterCase::keep;
    LetterCase extension_case = LetterCase::keep;
    SpaceStyle spaces = SpaceStyle::keep;
    bool collapse_spaces = false;
    bool trim_spaces = false;
    IncludeFilter include = IncludeFilter::files_and_folders;
    std::optional<std::vector<std::string>> ai_names;
    // The names are the ones a typed request asked for, not read from the files.
    bool ai_names_asked = false;

    // Order options and view flags.
    RenameOrderKey order_key = RenameOrderKey::list;
    bool reverse = false;
    bool more_options = false;
    bool only_changes = false;
    bool skip_problems = false;

    // Progress.
    bool items_loaded = false;
    PhotoDatesProgress photo_dates = PhotoDatesProgress::not_asked;
    std::uint64_t items_revision = 0;

    // Preview bookkeeping.
    std::optional<RenamePreview> preview;
    std::optional<std::string> rules_error;
    std::optional<PreviewRequest> preview_request;
    std::shared_ptr<std::atomic<std::uint64_t>> preview_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::uint64_t preview_generation_shown = 0;
    uikit::ScrollHandle preview_scroll;
    // The dialog body's scroll position, kept between frames.
    uikit::ScrollHandle body_scroll;

    // The field's text; empty for a field not made (tests build records without inputs).
    std::string field_text(const uikit::App& app, std::size_t number) const;
};

// A record for `paths` in its opening state with a serial of its own; no inputs yet.
BatchRenameState make_batch_rename_state(std::vector<std::filesystem::path> paths, std::uint64_t tab_id);

// The record in the host's dialog slot when it is the dialog of `serial`; null otherwise.
BatchRenameState* open_batch_rename(FilesHost& host, std::uint64_t serial);
BatchRenameState* open_batch_rename(FilesHost& host);

// Choosing the order chip `key`: the rows ordered by it (backwards with Reverse) and no
// row picked. Custom only shows a hand-made order and cannot be chosen. Before the items'
// facts arrive only the key is kept; their arrival orders the rows by it.
void choose_rename_order(BatchRenameState& state, RenameOrderKey key);
// The Reverse switch: flipped, and the rows ordered by the key again. A custom order is
// turned around in place instead, its picked row kept and Reverse left off.
void toggle_rename_reverse(BatchRenameState& state);

// ---- Readers (background).

// The local calendar time of a file time; none outside the years −9999 … 9999.
std::optional<LocalStamp> local_date_parts(FileTime time, UtcOffset fallback);

// The facts of every path, links not followed, and the names in each distinct parent
// folder in the order the folders first occur.
RenameItemsResult read_rename_items(std::span<const std::filesystem::path> paths, UtcOffset fallback,
                                    const fs::StatCalls& calls = fs::StatCalls::system());

// How a photo-date reading went: one answer per path (absent or found), and how many
// reader threads it ran.
struct PhotoDatesResult {
    std::vector<PhotoDate> dates;
    std::size_t threads = 0;
};
// Reads every path's photo date with up to four threads of its own, joined before it
// returns; with no thread started the calling thread reads them all.
PhotoDatesResult read_photo_dates(std::span<const std::filesystem::path> paths,
                                  const tools::PhotoFileCalls& calls = tools::PhotoFileCalls::system());

// ---- Storing background answers (main thread) into `open`, the record the slot holds
// now (null when it holds none). Each does nothing unless it is still the dialog of
// `serial`; each answers whether it stored.

bool store_rename_items(BatchRenameState* open, std::uint64_t serial, RenameItemsResult result);
bool store_photo_dates(BatchRenameState* open, std::uint64_t serial, std::vector<PhotoDate> dates);
bool store_background_preview(BatchRenameState* open, std::uint64_t serial, std::uint64_t generation,
                              RenamePreview preview);

// ---- The preview.

// A trimmed decimal number up to 2^64 − 1 with an optional "+"; empty gives `fallback`.
std::expected<std::uint64_t, std::string> parse_number_field(std::string_view text, std::uint64_t fallback,
                                                             const RuleErrorTexts& texts = {});

// The engine's compile error as one short line: its last non-empty line without leading
// "error:" and with a capital first letter.
std::string pattern_error_text(const RenamePatternError& error, const RuleErrorTexts& texts = {});

// Whether the rules or the order need photo dates.
bool needs_photo_dates(const BatchRenameState& state);

// What one preview computation works on.
struct PreviewInput {
    std::vector<std::size_t> order;
    RenameRules rules;
    SharedItems items;
    SharedFolderNames folder_names;
};
RenamePreview compute_rename_preview(const PreviewInput& input);
// The background form: nothing, without computing, once a newer preview was started.
std::optional<RenamePreview> preview_worker(const PreviewInput& input,
                                            const std::shared_ptr<std::atomic<std::uint64_t>>& counter,
                                            std::uint64_t generation);

// What a frame's preview step asks of its caller.
struct PreviewStep {
    // A preview to run in the background with its generation.
    std::optional<std::pair<PreviewInput, std::uint64_t>> background;
    // Photo dates to read for these paths.
    std::optional<std::vector<std::filesystem::path>> read_dates;
    // An expansion ran in the frame.
    bool computed_in_frame = false;
};

// One frame's preview step over the field texts (by field number): builds the rules,
// checks them, and computes the preview when its inputs changed (in the frame up to
// kInFramePreviewLimit items); starts the photo dates when they are first needed.
PreviewStep advance_batch_preview(BatchRenameState& state, const std::array<std::string, kFieldCount>& texts,
                                  const RuleErrorTexts& error_texts = {});

// The (old, new) pairs of a confirmed rename in numbering order; none unless the preview
// is current, complete, free of problems (or they are skipped) and renames something.
std::optional<std::vector<fs::RenameEntry>> finished_rename_plan(const BatchRenameState& state);

// The catalogue key (section batch_rename) of each problem kind's text, in the order the
// views list them.
inline constexpr std::array<std::pair<ProblemKind, std::string_view>, 6> problem_kind_texts = {{
    {ProblemKind::empty, "problem_empty"},
    {ProblemKind::invalid, "problem_invalid"},
    {ProblemKind::too_long, "problem_too_long"},
    {ProblemKind::duplicate, "problem_duplicate"},
    {ProblemKind::taken, "problem_taken"},
    {ProblemKind::unreadable, "problem_unreadable"},
}};

// ---- The window's side.

// A background answer for the dialog of `serial`: the items' facts, their photo dates, or
// a preview computed in the background for preview generation `generation`.
namespace batch_rename_answer {
struct Items {
    std::uint64_t serial = 0;
    RenameItemsResult result;
};
struct PhotoDates {
    std::uint64_t serial = 0;
    std::vector<PhotoDate> dates;
};
struct Preview {
    std::uint64_t serial = 0;
    std::uint64_t generation = 0;
    RenamePreview preview;
};
}  // namespace batch_rename_answer
using BatchRenameAnswer =
    std::variant<batch_rename_answer::Items, batch_rename_answer::PhotoDates, batch_rename_answer::Preview>;

// Stores `answer` into `open` with the store above of its kind; answers whether it stored.
bool store_batch_rename_answer(BatchRenameState* open, BatchRenameAnswer answer);

// Where a task brings its answers: the app it runs on, and a run that hands each answer
// to the window, which stores it into the record in its dialog slot while the window
// lives, redrawing when it kept something.
class SlotLink {
public:
    using Run = std::function<void(BatchRenameAnswer)>;

    SlotLink(uikit::App& app, Run run) : app_(&app), run_(std::move(run)) {}

    uikit::App& app() const { return *app_; }
    void report(BatchRenameAnswer answer) const { run_(std::move(answer)); }

private:
    uikit::App* app_;
    Run run_;
};

// The slot of the window behind the file operations' link.
SlotLink window_slot(const FilesLink& link);

// The foreground tasks that bring background answers to the dialog of `serial`; each
// asks the window to redraw when it stored.
uikit::Task<void> rename_items_task(SlotLink link, std::uint64_t serial, std::vector<std::filesystem::path> paths,
                                    UtcOffset fallback);
uikit::Task<void> photo_dates_task(SlotLink link, std::uint64_t serial, std::vector<std::filesystem::path> paths);
uikit::Task<void> background_preview_task(SlotLink link, std::uint64_t serial, PreviewInput input,
                                          std::shared_ptr<std::atomic<std::uint64_t>> counter,
                                          std::uint64_t generation);
// Starts the background work a preview step asks for.
void start_preview_work(PreviewStep step, const BatchRenameState& state, const SlotLink& link);

// Opens the dialog for at least two paths: the record with its eight inputs goes into
// the slot (dropping whatever it held), Find gets the focus and the items' facts are read
// in the background.
void new_batch_rename(FilesHost& host, std::vector<std::filesystem::path> paths, uikit::Window& ui);
// Reads the items' facts of the open dialog again in the background.
void load_rename_items(FilesHost& host, uikit::App& app);
// Once per frame while the dialog is open: notes the focused field and runs the preview
// step, starting the background work it asks for.
void refresh_batch_preview(FilesHost& host, uikit::Window& ui, uikit::App& app);

}  // namespace quillon::app::files
