// The batch-rename dialog's side of the window: opening it, the per-frame preview step
// and the foreground tasks that bring background answers back to it.
#include <utility>

#include "app/files/batch_rename.h"
#include "app/files/files_events.h"
#include "app/files/files_host.h"
#include "app/settings/copy.h"
#include "app/ui/components/text_input.h"

namespace quillon::app::files {

namespace {

// Looked up in the catalog for each step, so the rule code gets finished texts and needs no host.
RuleErrorTexts rule_error_texts(FilesHost& host) {
    RuleErrorTexts texts;
    texts.number_invalid = settings::copy_text(host.catalog(), "batch_rename", "number_invalid");
    return texts;
}

}  // namespace

SlotLink window_slot(const FilesLink& link) {
    // The link is captured by value, because answers arrive after this call has returned. Each
    // answer becomes a window event, and the result of sending it is ignored: with the window gone
    // there is nobody left to tell.
    return SlotLink(link.app(), [link](BatchRenameAnswer answer) {
        (void)emit_to_window(link, FilesEvent{files_event::BatchRenameAnswered{std::move(answer)}});
    });
}

uikit::Task<void> rename_items_task(SlotLink link, std::uint64_t serial, std::vector<std::filesystem::path> paths,
                                    UtcOffset fallback) {
    // The job is a named value: a task made inside the co_await expression does not
    // survive it with this compiler.
    auto job = link.app().background().spawn(
        [paths = std::move(paths), fallback] { return read_rename_items(paths, fallback); });
    // The serial travels with the request and comes back in the answer, so the receiver can tell
    // which dialog it was meant for.
    auto result = co_await job;
    link.report(batch_rename_answer::Items{serial, std::move(result)});
}

uikit::Task<void> photo_dates_task(SlotLink link, std::uint64_t serial, std::vector<std::filesystem::path> paths) {
    auto job = link.app().background().spawn([paths = std::move(paths)] { return read_photo_dates(paths); });
    auto result = co_await job;
    link.report(batch_rename_answer::PhotoDates{serial, std::move(result.dates)});
}

uikit::Task<void> background_preview_task(SlotLink link, std::uint64_t serial, PreviewInput input,
                                          std::shared_ptr<std::atomic<std::uint64_t>> counter,
                                          std::uint64_t generation) {
    // The worker gets the live counter beside the generation it was started with. The counter is
    // shared, so it stays valid even when the dialog's state is gone.
    auto job = link.app().background().spawn(
        [input = std::move(input), counter, generation] { return preview_worker(input, counter, generation); });
    auto preview = co_await job;
    // An empty result sends no answer at all.
    if (!preview) co_return;
    link.report(batch_rename_answer::Preview{serial, generation, std::move(*preview)});
}

// The step is taken by value so that its input and paths can move into the tasks. One step may
// start both a preview and a reading of dates, and each task copies the serial instead of keeping
// a reference to the state.
void start_preview_work(PreviewStep step, const BatchRenameState& state, const SlotLink& link) {
    uikit::App& app = link.app();
    if (step.background) {
        auto& [input, generation] = *step.background;
        background_preview_task(link, state.serial, std::move(input), state.preview_generation, generation)
            .start_on(app.foreground())
            .detach();
    }
    if (step.read_dates)
        photo_dates_task(link, state.serial, std::move(*step.read_dates)).start_on(app.foreground()).detach();
}

void new_batch_rename(FilesHost& host, std::vector<std::filesystem::path> paths, uikit::Window& ui) {
    auto record = std::make_unique<BatchRenameState>(make_batch_rename_state(std::move(paths), host.tab().id));
    for (auto& input : record->inputs) input = ui::components::new_text_input(host.app());
    // The handle is copied now, since the record is handed over on the next line and is needed for
    // the focus after that.
    const auto find = record->inputs[kFindField];
    // The slot's pointer type has a deleter of its own, so ownership passes through release().
    host.show_dialog(BatchRename{std::unique_ptr<BatchRenameState, BatchRenameStateDeleter>(record.release())});
    ui::components::focus_search_input(ui, find);
    // Has to follow show_dialog: the loading looks up the open dialog and does nothing without
    // one.
    load_rename_items(host, host.app());
    host.redraw();
}

void load_rename_items(FilesHost& host, uikit::App& app) {
    const BatchRenameState* state = open_batch_rename(host);
    if (!state) return;
    // The paths are copied, so the state keeps them for another reading, as after a failed rename.
    rename_items_task(window_slot(host.link()), state->serial, state->paths,
                      UtcOffset::from_seconds(host.tabs().utc_offset_seconds()))
        .start_on(app.foreground())
        .detach();
}

void refresh_batch_preview(FilesHost& host, uikit::Window& ui, uikit::App& app) {
    BatchRenameState* state = open_batch_rename(host);
    if (!state) return;
    std::array<std::string, kFieldCount> texts;
    // Found anew on each call; the first valid input with the focus wins, and without one the
    // field stays empty. An input that is not valid yet counts as empty text.
    state->focused_field.reset();
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (!state->inputs[i].is_valid()) continue;
        const ui::components::TextInput& input = app.read(state->inputs[i]);
        texts[i] = input.text;
        if (!state->focused_field && input.focus_handle.is_focused(ui)) state->focused_field = i;
    }
    // The step is complete before any task starts, so the tasks see the state as the step left it.
    start_preview_work(advance_batch_preview(*state, texts, rule_error_texts(host)), *state, window_slot(host.link()));
}

}  // namespace quillon::app::files
