/*
 * Holds the batch-rename dialog's state and turns it into previews and, at the end, pairs of old
 * and new paths. Readers gather item data, folder listings and photo dates; the store functions
 * put their results into the state when the serial still names the open dialog.
 * advance_batch_preview builds rules from the options and field texts, then computes a preview
 * itself or returns the input for preview_worker. items_revision marks changed item data and
 * preview_generation the newest preview, so late results can be told apart. Rows are ordered
 * through a list of indexes, while paths and items keep their places.
 */
#include "app/files/batch_rename.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/files/dialogs.h"
#include "app/files/files_host.h"
#include "app/ui/components/text_input.h"
#include "core/ascii.h"
#include "core/sys/thread.h"
#include "core/sys/time.h"
#include "core/utf8.h"
#include "fs/metadata.h"

namespace quillon::app::files {

// The state is complete here, where the dialog slot frees it.
void BatchRenameStateDeleter::operator()(BatchRenameState* state) const {
    delete state;
}

namespace {

// Raised before use, so the first dialog gets 1. Answers carry this number back, which lets a
// result meant for a closed dialog be told from one for its successor.
std::atomic<std::uint64_t> next_serial{0};

// The open record when it is the dialog of `serial`.
BatchRenameState* dialog_of(BatchRenameState* open, std::uint64_t serial) {
    // Null both when no dialog is open and when another one has taken its place, so callers need
    // one check for either case.
    return open && open->serial == serial ? open : nullptr;
}

// Times from -9999-01-01 00:00:00 UTC up to, not including, 10000-01-01 00:00:00 UTC.
constexpr std::int64_t kEarliestSeconds = -377'705'116'800;
constexpr std::int64_t kLatestSeconds = 253'402'300'800;

// The items list, private to the record: copied first while a task still holds it.
std::vector<quillon::RenameItem>& private_items(BatchRenameState& state) {
    // Every PreviewInput shares this list, and one may be waiting or running as background work.
    // Writing in place would change items under that preview; the copy leaves it the old list.
    if (state.items.use_count() > 1)
        state.items = std::make_shared<const std::vector<quillon::RenameItem>>(*state.items);
    // Made by make_shared of a non-const vector; shared with nobody now.
    return const_cast<std::vector<quillon::RenameItem>&>(*state.items);
}

// The engine has no custom order, so custom falls through to list order. Callers that sort test
// for custom first, since sorting by list would throw away the user's arrangement.
RenameOrder engine_order(RenameOrderKey key) {
    switch (key) {
        case RenameOrderKey::name:
            return RenameOrder::name;
        case RenameOrderKey::modified:
            return RenameOrder::modified;
        case RenameOrderKey::created:
            return RenameOrder::created;
        case RenameOrderKey::photo_taken:
            return RenameOrder::photo_taken;
        case RenameOrderKey::size:
            return RenameOrder::size;
        case RenameOrderKey::list:
        case RenameOrderKey::custom:
            break;
    }
    return RenameOrder::list;
}

// Compares the chosen alternative first, because std::get on the other variant throws if it holds
// a different one. A field added to one of these modes must be added here too, or changing it
// alone would not refresh the preview.
bool same_rule_mode(const quillon::RenameMode& a, const quillon::RenameMode& b) {
    if (a.index() != b.index()) return false;
    if (const auto* x = std::get_if<RenameReplace>(&a)) {
        const auto& y = std::get<RenameReplace>(b);
        return std::tie(x->find, x->replace_with, x->match_case, x->regex, x->occurrence) ==
               std::tie(y.find, y.replace_with, y.match_case, y.regex, y.occurrence);
    }
    if (const auto* x = std::get_if<RenameAdd>(&a)) {
        const auto& y = std::get<RenameAdd>(b);
        return std::tie(x->text, x->position, x->index, x->from_end) ==
               std::tie(y.text, y.position, y.index, y.from_end);
    }
    if (const auto* x = std::get_if<RenameFormat>(&a)) {
        const auto& y = std::get<RenameFormat>(b);
        return std::tie(x->text, x->separator, x->pattern, x->start, x->step, x->digits, x->text_last,
                        x->restart_per_folder, x->content, x->date_source, x->date_style) ==
               std::tie(y.text, y.separator, y.pattern, y.start, y.step, y.digits, y.text_last, y.restart_per_folder,
                        y.content, y.date_source, y.date_style);
    }
    return std::get<RenameNames>(a).names == std::get<RenameNames>(b).names;
}

std::string separator_text(Separator separator) {
    switch (separator) {
        case Separator::space:
            return " ";
        case Separator::hyphen:
            return "-";
        case Separator::underscore:
            return "_";
        case Separator::none:
            break;
    }
    return {};
}

// The rules of the state's mode and options, the user's texts in NFC; the error text of
// a number field that is not a whole number. The find pattern is left uncompiled.
std::expected<RenameRules, std::string> build_rules(const BatchRenameState& state,
                                                    const std::array<std::string, kFieldCount>& texts,
                                                    const RuleErrorTexts& error_texts) {
    RenameRules rules;
    switch (state.mode) {
        case RenameMode::replace:
            rules.mode = RenameReplace{normalize_unicode(texts[kFindField]), normalize_unicode(texts[kReplaceField]),
                                       state.match_case, state.use_regex, state.occurrence};
            break;
        case RenameMode::add: {
            RenameAdd add;
            add.text = normalize_unicode(texts[kAddTextField]);
            add.position =
                state.add_where == AddWhere::before_name ? AddPosition::before_name : AddPosition::after_name;
            // A filled position field overrides the before/after choice. Blank text keeps that
            // choice, so the fallback 0 passed below is not reached through an empty field.
            if (!trim(texts[kPositionField]).empty()) {
                auto index = parse_number_field(texts[kPositionField], 0, error_texts);
                if (!index) return std::unexpected(std::move(index.error()));
                add.position = AddPosition::at_index;
                add.index = *index;
                add.from_end = state.position_from == PositionFrom::from_end;
            }
            rules.mode = std::move(add);
            break;
        }
        case RenameMode::format: {
            RenameFormat format;
            auto start = parse_number_field(texts[kStartField], 1, error_texts);
            if (!start) return std::unexpected(std::move(start.error()));
            auto step = parse_number_field(texts[kStepField], 1, error_texts);
            if (!step) return std::unexpected(std::move(step.error()));
            format.text = normalize_unicode(texts[kFormatNameField]);
            format.separator = separator_text(state.separator);
            format.pattern = normalize_unicode(texts[kPatternField]);
            format.start = *start;
            // A typed step of 0 counts as 1, so the counter still advances from row to row.
            format.step = *step == 0 ? 1 : *step;
            format.digits = state.digits;
            format.text_last = state.name_place == NamePlace::last;
            format.restart_per_folder = state.restart_per_folder;
            format.content = state.content;
            format.date_source = state.date_source;
            format.date_style = state.date_style;
            rules.mode = std::move(format);
            break;
        }
        case RenameMode::suggested: {
            // The engine gives names by row; the proposals are by item, so they follow the order.
            RenameNames names;
            // With order {2, 0, 1} and proposals {"a", "b"}, the rows get "", "a", "b": item 2 has
            // no proposal and receives an empty name. Without proposals the list stays empty.
            if (state.ai_names)
                for (std::size_t index : state.order)
                    names.names.push_back(index < state.ai_names->size() ? normalize_unicode((*state.ai_names)[index])
                                                                         : std::string());
            rules.mode = std::move(names);
            break;
        }
    }
    rules.join_spaces = state.collapse_spaces;
    rules.trim = state.trim_spaces;
    rules.spaces = state.spaces;
    rules.apply_to = state.apply_to;
    rules.include = state.include;
    rules.letter_case = state.letter_case;
    rules.extension_case = state.extension_case;
    return rules;
}

// Sorting by photo date needs the dates in any mode. Otherwise they matter just in format mode
// with photo dates as the source, and for counter content only if the pattern contains "{date}".
bool needs_photo_dates_for(const BatchRenameState& state, std::string_view pattern) {
    if (state.order_key == RenameOrderKey::photo_taken) return true;
    if (state.mode != RenameMode::format || state.date_source != DateSource::photo_taken) return false;
    return state.content != FormatContent::counter || pattern.find("{date}") != std::string_view::npos;
}

// Length of a UTF-8 character judged by its first byte. A continuation or invalid byte counts as
// 1, so a caller always moves forward.
std::size_t utf8_lead_length(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 1;
}

}  // namespace

// Decides whether a preview must be redone. The compiled pattern is not compared: it is made from
// the find text, the regex switch and the case switch, which same_rule_mode already covers. Item
// data is compared by revision number, not by content, so each change to the items must raise
// items_revision.
bool same_request(const PreviewRequest& a, const PreviewRequest& b) {
    const RenameRules& x = a.rules;
    const RenameRules& y = b.rules;
    return a.items_revision == b.items_revision && a.order == b.order &&
           std::tie(x.join_spaces, x.trim, x.spaces, x.apply_to, x.include, x.letter_case, x.extension_case) ==
               std::tie(y.join_spaces, y.trim, y.spaces, y.apply_to, y.include, y.letter_case, y.extension_case) &&
           same_rule_mode(x.mode, y.mode);
}

// An input that is not valid reads as empty text, which the number fields take as their fallback.
// A number outside the input array throws from at().
std::string BatchRenameState::field_text(const uikit::App& app, std::size_t number) const {
    const auto& input = inputs.at(number);
    if (!input.is_valid()) return {};
    return app.read(input).text;
}

BatchRenameState make_batch_rename_state(std::vector<std::filesystem::path> paths, std::uint64_t tab_id) {
    BatchRenameState state;
    state.serial = ++next_serial;
    // The order starts as 0, 1, 2 and so on, one index per path. It must be sized before the paths
    // are moved away below.
    state.order.resize(paths.size());
    for (std::size_t i = 0; i < state.order.size(); ++i) state.order[i] = i;
    state.paths = std::move(paths);
    state.tab_id = tab_id;
    return state;
}

BatchRenameState* open_batch_rename(FilesHost& host) {
    auto* payload = host.dialog<BatchRename>();
    return payload ? payload->state.get() : nullptr;
}

BatchRenameState* open_batch_rename(FilesHost& host, std::uint64_t serial) {
    return dialog_of(open_batch_rename(host), serial);
}

void choose_rename_order(BatchRenameState& state, RenameOrderKey key) {
    // Custom has no sort behind it, so choosing it leaves both the key and the rows untouched.
    if (key == RenameOrderKey::custom) return;
    state.order_key = key;
    // Before the items arrive only the key is recorded; store_rename_items sorts by it later.
    if (state.items_loaded && state.items->size() == state.order.size())
        state.order = rename_order(*state.items, engine_order(key), state.reverse);
    // The selection is a row number, and after a sort that row may show a different item.
    state.selected_row.reset();
}

void toggle_rename_reverse(BatchRenameState& state) {
    // A custom order cannot be rebuilt from a key, so its rows are turned around directly: {2, 0,
    // 1} becomes {1, 0, 2}. The flag is cleared because the order itself now carries the reversal;
    // left set, it would also reverse the next sorted order chosen.
    if (state.order_key == RenameOrderKey::custom) {
        std::reverse(state.order.begin(), state.order.end());
        state.reverse = false;
        return;
    }
    state.reverse = !state.reverse;
    choose_rename_order(state, state.order_key);
}

// ---- Readers.

std::optional<LocalStamp> local_date_parts(FileTime time, UtcOffset fallback) {
    const std::int64_t seconds = time.seconds;
    if (seconds < kEarliestSeconds || seconds >= kLatestSeconds) return std::nullopt;
    // The offset is looked up for this very moment, not for today, so daylight saving time is that
    // of the file's own date. The fallback serves when no offset is found.
    const auto local = local_datetime_of(seconds, local_utc_offset(seconds, fallback));
    if (!local) return std::nullopt;
    return LocalStamp{local->year, static_cast<std::uint8_t>(local->month), static_cast<std::uint8_t>(local->day),
                      static_cast<std::uint8_t>(local->hour), static_cast<std::uint8_t>(local->minute)};
}

RenameItemsResult read_rename_items(std::span<const std::filesystem::path> paths, UtcOffset fallback,
                                    const fs::StatCalls& calls) {
    RenameItemsResult out;
    // Gives each distinct parent folder a number in order of first appearance: /a/x, /b/y, /a/z
    // get folders 0, 1, 0. Each folder is then listed once, however many items it holds.
    std::map<std::string, std::size_t> folder_of;
    std::vector<std::filesystem::path> folders;
    out.items.reserve(paths.size());
    for (const std::filesystem::path& path : paths) {
        const std::filesystem::path name_part = path.filename();
        // A path with no last component, such as "/" or one ending in a slash, still yields an
        // item, with no name and the empty folder. Results must stay one per path, because order
        // and paths use the same indexes.
        const bool has_name = !name_part.empty() && path.has_relative_path();
        const std::filesystem::path parent = has_name ? path.parent_path() : std::filesystem::path();
        auto [found, added] = folder_of.try_emplace(parent.native(), folders.size());
        if (added) folders.push_back(parent);

        quillon::RenameItem item;
        item.folder = found->second;
        if (has_name) {
            item.name = name_part.native();
            item.folder_name = normalize_unicode(lossy_utf8(parent.filename().native()));
            // When metadata cannot be read the item keeps its name and default values, and the
            // reading goes on.
            if (auto metadata = fs::read_entry_metadata(parent, item.name, calls)) {
                item.size = metadata->size;
                item.is_folder = metadata->kind == EntryKind::directory;
                if (metadata->modified) item.modified = local_date_parts(*metadata->modified, fallback);
                if (metadata->created) item.created = local_date_parts(*metadata->created, fallback);
            }
        }
        out.items.push_back(std::move(item));
    }
    out.folder_names.resize(folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // The empty folder stands for items without a name and is not listed. For the others, a
        // folder that fails to open gives an empty set, and an error midway keeps the names read
        // so far. Names are stored in NFC, so two spellings of the same accented name count as
        // one.
        if (folders[i].empty()) continue;
        std::error_code ec;
        std::filesystem::directory_iterator it(folders[i], ec);
        for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            out.folder_names[i].insert(normalize_unicode(lossy_utf8(it->path().filename().native())));
    }
    return out;
}

PhotoDatesResult read_photo_dates(std::span<const std::filesystem::path> paths, const tools::PhotoFileCalls& calls) {
    PhotoDatesResult out;
    // Every slot starts as absent, so the result has one date per path in path order, whichever
    // thread finishes first.
    out.dates.assign(paths.size(), PhotoDate{PhotoDateState::absent, {}});
    if (paths.empty()) return out;
    std::mutex lock;
    std::atomic<std::size_t> next{0};
    const auto reader = [&] {
        while (true) {
            // fetch_add hands each index to one reader. A reader stops on the first index past the
            // end, so the counter finishes above the number of paths.
            const std::size_t at = next.fetch_add(1);
            if (at >= paths.size()) return;
            const auto date = tools::read_photo_date(paths[at], calls);
            std::lock_guard guard(lock);
            out.dates[at] = date ? PhotoDate::found_at(*date) : PhotoDate{PhotoDateState::absent, {}};
        }
    };
    std::vector<std::thread> threads;
    const std::size_t wanted = std::min(paths.size(), kPhotoReaderThreads);
    for (std::size_t i = 0; i < wanted; ++i) {
        auto thread = try_spawn_named_thread("photo-dates", reader);
        // Failing to start a thread is not an error: those already running share all the paths.
        if (!thread) break;
        threads.push_back(std::move(*thread));
    }
    out.threads = threads.size();
    // With no thread at all, the caller does the whole reading itself, and the reported thread
    // count is 0. The joins must come before the return, since the readers use this function's
    // locals by reference.
    if (threads.empty()) reader();
    for (std::thread& thread : threads) thread.join();
    return out;
}

// ---- Storing answers.

bool store_rename_items(BatchRenameState* open, std::uint64_t serial, RenameItemsResult result) {
    BatchRenameState* state = dialog_of(open, serial);
    if (!state) return false;
    // A fresh read carries no photo dates, so those already known are moved over. Items are
    // matched by index, which holds as long as the count is the same.
    if (state->items_loaded && result.items.size() == state->items->size())
        for (std::size_t i = 0; i < result.items.size(); ++i) result.items[i].photo = (*state->items)[i].photo;
    // The lists are replaced, not edited, so a preview still working on the old ones keeps them
    // alive and unchanged.
    state->items = std::make_shared<const std::vector<quillon::RenameItem>>(std::move(result.items));
    state->folder_names = std::make_shared<const std::vector<FolderNameSet>>(std::move(result.folder_names));
    state->items_loaded = true;
    ++state->items_revision;
    if (state->order_key != RenameOrderKey::custom)
        state->order = rename_order(*state->items, engine_order(state->order_key), state->reverse);
    state->selected_row.reset();
    return true;
}

// Dates come in item order, not row order, and any beyond the shorter list are ignored. Raising
// the revision makes the next advance_batch_preview see a new request and redo the preview with
// the real dates.
bool store_photo_dates(BatchRenameState* open, std::uint64_t serial, std::vector<PhotoDate> dates) {
    BatchRenameState* state = dialog_of(open, serial);
    if (!state) return false;
    std::vector<quillon::RenameItem>& items = private_items(*state);
    for (std::size_t i = 0; i < std::min(items.size(), dates.size()); ++i) items[i].photo = dates[i];
    state->photo_dates = PhotoDatesProgress::read;
    ++state->items_revision;
    if (state->order_key == RenameOrderKey::photo_taken) {
        state->order = rename_order(*state->items, RenameOrder::photo_taken, state->reverse);
        state->selected_row.reset();
    }
    return true;
}

bool store_background_preview(BatchRenameState* open, std::uint64_t serial, std::uint64_t generation,
                              RenamePreview preview) {
    BatchRenameState* state = dialog_of(open, serial);
    // A newer request raises the counter, so an older preview that finishes late is dropped
    // instead of replacing newer rows.
    if (!state || state->preview_generation->load() != generation) return false;
    state->preview = std::move(preview);
    state->preview_generation_shown = generation;
    return true;
}

bool store_batch_rename_answer(BatchRenameState* open, BatchRenameAnswer answer) {
    return std::visit(
        [&](auto& kind) {
            using A = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<A, batch_rename_answer::Items>) {
                return store_rename_items(open, kind.serial, std::move(kind.result));
            } else if constexpr (std::is_same_v<A, batch_rename_answer::PhotoDates>) {
                return store_photo_dates(open, kind.serial, std::move(kind.dates));
            } else {
                // Fails the build if a new kind of answer is added without a branch of its own.
                static_assert(std::is_same_v<A, batch_rename_answer::Preview>);
                return store_background_preview(open, kind.serial, kind.generation, std::move(kind.preview));
            }
        },
        answer);
}

// ---- The preview.

std::expected<std::uint64_t, std::string> parse_number_field(std::string_view text, std::uint64_t fallback,
                                                             const RuleErrorTexts& texts) {
    text = trim(text);
    if (text.empty()) return fallback;
    if (text.front() == '+') text.remove_prefix(1);
    // A lone "+" is an error, while an empty field is not.
    if (text.empty()) return std::unexpected(texts.number_invalid);
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::unexpected(texts.number_invalid);
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the value cannot wrap. After 1844674407370955161, a digit 5
        // gives exactly UINT64_MAX and passes; for a digit 6 the limit drops to
        // 1844674407370955160 and the number is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::unexpected(texts.number_invalid);
        value = value * 10 + digit;
    }
    return value;
}

std::string pattern_error_text(const RenamePatternError& error, const RuleErrorTexts& texts) {
    if (error.too_large) return texts.pattern_too_large;
    // Keeps the last line that is not blank, drops leading "error:" marks and raises the first
    // letter. A message of "regex parse error:", "(" and "error: unclosed group" on three lines
    // becomes "Unclosed group".
    std::string_view message = error.message;
    std::string_view line;
    while (!message.empty()) {
        const std::size_t end = message.find('\n');
        const std::string_view candidate = trim(message.substr(0, end));
        if (!candidate.empty()) line = candidate;
        if (end == std::string_view::npos) break;
        message.remove_prefix(end + 1);
    }
    while (line.starts_with("error:")) line = trim(line.substr(6));
    if (line.empty()) return texts.pattern_invalid;
    const std::size_t first = std::min(utf8_lead_length(static_cast<unsigned char>(line.front())), line.size());
    return apply_letter_case(line.substr(0, first), LetterCase::upper) + std::string(line.substr(first));
}

bool needs_photo_dates(const BatchRenameState& state) {
    // No pattern text is at hand here, so a counter whose pattern uses "{date}" is not recognised;
    // advance_batch_preview passes the real text.
    return needs_photo_dates_for(state, {});
}

RenamePreview compute_rename_preview(const PreviewInput& input) {
    // Copies the items into row order, so row r of the preview belongs to item order[r]. An index
    // outside the items throws from at().
    std::vector<quillon::RenameItem> ordered;
    ordered.reserve(input.order.size());
    for (std::size_t index : input.order) ordered.push_back((*input.items).at(index));
    return expand_rename_template(input.rules, ordered, *input.folder_names);
}

std::optional<RenamePreview> preview_worker(const PreviewInput& input,
                                            const std::shared_ptr<std::atomic<std::uint64_t>>& counter,
                                            std::uint64_t generation) {
    // Spares the work when a newer request came while this one waited. One that comes during the
    // computation is caught by store_background_preview.
    if (counter->load() != generation) return std::nullopt;
    return compute_rename_preview(input);
}

PreviewStep advance_batch_preview(BatchRenameState& state, const std::array<std::string, kFieldCount>& texts,
                                  const RuleErrorTexts& error_texts) {
    PreviewStep step;
    if (!state.items_loaded) return step;

    auto rules = build_rules(state, texts, error_texts);
    if (!rules) {
        state.rules_error = std::move(rules.error());
        // Forgetting the request matters when the field is put right. If start goes from 1 to "x"
        // and back to 1, the kept request would equal the new one, the early return below would be
        // taken and the error would stay.
        state.preview_request.reset();
        return step;
    }
    PreviewRequest request{state.order, std::move(*rules), state.items_revision};
    if (state.preview_request && same_request(*state.preview_request, request)) return step;

    if (const auto* replace = std::get_if<RenameReplace>(&request.rules.mode); replace && !replace->find.empty()) {
        auto pattern = RenamePattern::compile(replace->find, replace->regex, replace->match_case);
        if (!pattern) {
            state.rules_error = pattern_error_text(pattern.error(), error_texts);
            // The failed request is kept, so the same bad pattern is not compiled again on each
            // call; its error text stays until something changes.
            state.preview_request = std::move(request);
            return step;
        }
        request.rules.pattern = std::move(*pattern);
    }

    state.rules_error.reset();
    const std::uint64_t generation = state.preview_generation->fetch_add(1) + 1;
    // Copied before the rules are moved into the input below; the other way round, the stored
    // request would hold emptied rules and later comparisons would fail.
    state.preview_request = request;
    PreviewInput input{state.order, std::move(request.rules), state.items, state.folder_names};
    if (state.order.size() <= kInFramePreviewLimit) {
        state.preview = compute_rename_preview(input);
        state.preview_generation_shown = generation;
        step.computed_in_frame = true;
    } else {
        step.background.emplace(std::move(input), generation);
    }

    // Runs after the preview was prepared, which still shares the items, so private_items gives
    // the marks a list of their own. Raising the revision makes the next call build a preview that
    // shows the dates as being read. The progress value keeps the reading from being asked for
    // twice.
    if (needs_photo_dates_for(state, texts[kPatternField]) && state.photo_dates == PhotoDatesProgress::not_asked) {
        state.photo_dates = PhotoDatesProgress::reading;
        for (quillon::RenameItem& item : private_items(state)) item.photo = PhotoDate{PhotoDateState::reading, {}};
        ++state.items_revision;
        step.read_dates = state.paths;
    }
    return step;
}

std::optional<std::vector<fs::RenameEntry>> finished_rename_plan(const BatchRenameState& state) {
    if (!state.preview || !state.preview_request || !state.items_loaded) return std::nullopt;
    // Differs while a background preview is still on its way, when the rows shown belong to older
    // rules.
    if (state.preview_generation->load() != state.preview_generation_shown) return std::nullopt;
    if (state.rules_error) return std::nullopt;
    // Rows are matched to paths through the order, so a reordering since the request would pair
    // new names with the wrong files.
    if (state.preview_request->order != state.order || state.preview->rows.size() != state.order.size())
        return std::nullopt;
    if (state.preview->to_rename == 0) return std::nullopt;
    // One problem row blocks the whole plan unless the user chose to skip such rows; the loop
    // below then leaves them out by their status.
    if (state.preview->problems != 0 && !state.skip_problems) return std::nullopt;
    if (state.photo_dates == PhotoDatesProgress::reading) return std::nullopt;

    std::vector<fs::RenameEntry> plan;
    for (std::size_t row = 0; row < state.order.size(); ++row) {
        const PreviewRow& preview_row = state.preview->rows[row];
        if (preview_row.status.kind != RowStatus::Kind::rename) continue;
        // The row leads to the path through the order: with order {2, 0, 1}, row 0 renames
        // paths[2]. The new name is joined to the old parent, so each file stays in its folder.
        const std::filesystem::path& old_path = state.paths.at(state.order[row]);
        plan.push_back({old_path, old_path.parent_path() / preview_row.new_name});
    }
    return plan;
}

}  // namespace quillon::app::files
