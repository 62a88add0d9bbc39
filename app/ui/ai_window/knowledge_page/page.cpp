/*
 * Builds the knowledge page for one frame from a snapshot copied out of the hub. The snapshot is
 * taken first and everything below the header hangs on it: no folders leads to the welcome card,
 * folders without a status to a single indexing line, and folders with a status to the status
 * card, followed by one card per folder. Figures flow one way: the status's roots are summed into
 * totals once, and the summary and progress texts are formatted from those totals. Click handlers
 * hold what they need by value and hand the work to the page actions, so drawing itself leaves the
 * folder list alone.
 */
#include "app/ui/ai_window/knowledge_page/page.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string_view>
#include <utility>

#include "app/ai/hub/ai_text.h"
#include "app/ai/window/knowledge_page/page_actions.h"
#include "app/ai/window/state/ai_window.h"
#include "app/settings/format.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/ai_progress.h"
#include "app/ui/ai_panel/chat_controls.h"
#include "app/ui/ai_panel/mark.h"
#include "app/ui/ai_window/knowledge_page/chips.h"
#include "app/ui/ai_window/knowledge_page/excluded_folders.h"
#include "app/ui/ai_window/knowledge_page/root_card.h"
#include "app/ui/ai_window/knowledge_page/shared_card.h"
#include "app/ui/ai_window/page_elements.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/tooltip.h"
#include "core/path.h"
#include "core/unicode.h"
#include "fs/icons.h"
#include "uikit/base/length.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"

namespace quillon::app::ui::ai_window::knowledge_page {

using ai_panel::ProgressMode;

using ai_panel::circle_icon_button;

using ai::window::knowledge_page::KnowledgePage;
using ai::window::knowledge_page::KnowledgePageCx;
using ai::window::state::main_window_folder;
using ai_panel::ai_progress_bar;
using ai_panel::knowledge_card;

namespace hub = ai::hub;
namespace knowledge = ai::knowledge;
namespace {

namespace stdfs = std::filesystem;
using uikit::px;
using uikit::rem;

// An upper limit in pixels, not a fixed width: the column fills the page and stops growing here.
constexpr float kContentWidth = 760;
constexpr float kCardRadius = 14;
constexpr float kAddHeight = 30;
constexpr float kAddRadius = 8;
constexpr float kAddIcon = 14;
constexpr float kAddHoverOpacity = 0.9f;
constexpr float kWelcomeCircle = 48;
constexpr float kWelcomeIcon = 24;
// Narrower than the column, so the welcome note wraps into a short centred block instead of one
// long line.
constexpr float kWelcomeTextWidth = 420;
// The blue's share of its own alpha behind the welcome icon, and a badge colour's behind
// its word.
constexpr float kTintShare = 0.14f;
constexpr auto kBadgeTooltipDelay = std::chrono::milliseconds(300);
constexpr auto kAddCurrentTooltipDelay = std::chrono::milliseconds(300);

// Scales the alpha the colour already has instead of replacing it, so a translucent palette colour
// stays in proportion: alpha 0.5 at a share of 0.14 becomes 0.07.
uikit::Rgba faded(uikit::Rgba colour, float share) {
    return settings::with_alpha(colour, colour.a * share);
}

using hub::ai_text;

// A sum that sticks at the maximum. The test subtracts from the maximum because a + b would
// already have wrapped by the time it could be compared; with b = 1, just an a equal to the
// maximum trips it.
std::uint64_t plus(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The total is tested before the division, and both counts become floats first, since integer
// division would turn 3 of 4 into 0. The clamp covers a report that counts more done than its
// total: 12 of 10 gives 1, not 1.2.
float share_of(std::uint64_t done, std::uint64_t total) {
    if (total == 0) return 0;
    return std::clamp(static_cast<float>(done) / static_cast<float>(total), 0.0f, 1.0f);
}

// A line of small text: 0.75 rem on 1 rem lines.
uikit::Box small_line(uikit::ElementId id, std::string text, uikit::Rgba colour) {
    uikit::Box line;
    line.id(std::move(id))
        .text_size(rem(0.75f))
        .font_weight(400)
        .line_height(rem(1))
        .text_color(colour)
        .child(uikit::Text(std::move(text)));
    return line;
}

// Colours on this page follow the hub's dark flag, while tooltips and icon buttons want the theme
// value; this turns the one into the other.
settings::Theme look_of(bool dark) {
    return dark ? settings::Theme::dark : settings::Theme::light;
}

// The state's badge word and colour; none while the state is unknown.
struct Badge {
    // Kept in the case the copy gives it; summary_row turns it to upper case just before drawing.
    std::string word;
    uikit::Rgba colour;
};
// The embedder matters in the Ready state alone, where it separates a full index from one searched
// by keywords. The other states read the same with or without it.
std::optional<Badge> state_badge(const settings::CopyCatalog& copy, knowledge::KnowledgeState state, bool has_embedder,
                                 bool dark, const settings::ExtendedPalette& palette) {
    switch (state) {
        case knowledge::KnowledgeState::Ready:
            return Badge{ai_text(copy, has_embedder ? "kb_ready" : "kb_keywords"), knowledge_blue(dark)};
        case knowledge::KnowledgeState::Reading:
            return Badge{ai_text(copy, "kb_reading"), palette.warning};
        case knowledge::KnowledgeState::Embedding:
            return Badge{ai_text(copy, "kb_embedding"), palette.warning};
        case knowledge::KnowledgeState::Paused:
            return Badge{ai_text(copy, "kb_paused"), palette.text_muted};
        case knowledge::KnowledgeState::None:
            return std::nullopt;
    }
    // Every named state returns inside the switch, so this line serves a value outside the
    // enumeration. With no default case, a compiler can still warn when a new state is left out
    // above.
    return std::nullopt;
}

// The progress text and fraction the card shows for `state`; none when there is nothing
// under way to count.
struct Progress {
    std::string text;
    // Between 0 and 1, because both sources go through share_of.
    float fraction = 0;
};
// A bar needs both a matching state and a total above zero. Paused therefore shows none even when
// counts remain, and neither does a pass that has not counted its work yet.
std::optional<Progress> progress_of(const settings::CopyCatalog& copy, knowledge::KnowledgeState state,
                                    const KnowledgeTotals& totals) {
    if (state == knowledge::KnowledgeState::Reading && totals.reading_total > 0)
        return Progress{progress_count_text(ai_text(copy, "kb_card_reading"), ai_text(copy, "kb_card_preparing"),
                                            totals.reading_done, totals.reading_total),
                        totals.reading_fraction()};
    if (state == knowledge::KnowledgeState::Embedding && totals.embedding_total > 0)
        return Progress{
            // The sentence is chosen by the total, not by the number done, so its wording holds
            // still while the count climbs.
            progress_count_text(settings::counted_str(copy, "ai", "kb_card_embedding", totals.embedding_total),
                                ai_text(copy, "kb_card_embedding"), totals.embedding_done, totals.embedding_total),
            totals.embedding_fraction()};
    return std::nullopt;
}

uikit::Box summary_row(const KnowledgePage& w, const knowledge::KnowledgeStatus& status, const KnowledgeTotals& totals,
                       bool has_embedder, bool dark, const settings::ExtendedPalette& palette, uikit::Window& window) {
    std::string summary = ai_text(w.copy, "knowledge_summary");
    summary = settings::fill_placeholder(summary, "{folders}", settings::format_count(totals.folders));
    summary = settings::fill_placeholder(summary, "{files}", settings::format_count(totals.files));
    summary = settings::fill_placeholder(summary, "{passages}", settings::format_count(totals.passages));
    uikit::Box text;
    // The text may shrink below its natural width, which is what lets it be cut short. With the
    // usual minimum width of a flex item, a long summary would push the badge out of the row.
    text.id("ai-kb-summary")
        .grow(1)
        .shrink(1)
        .min_w(px(0))
        .overflow_hidden()
        .truncate()
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .child(uikit::Text(std::move(summary)));

    uikit::Box row;
    row.flex_row().items_center().justify_between().gap(rem(1)).child(std::move(text));
    // With no badge the row holds the summary alone; nothing is reserved for the missing pill.
    if (std::optional<Badge> badge =
            state_badge(w.copy, knowledge::knowledge_state(status), has_embedder, dark, palette)) {
        const uikit::ElementId id("ai-kb-state");
        uikit::Box pill =
            knowledge_card(unicode::to_upper_full(badge->word), badge->colour, faded(badge->colour, kTintShare));
        pill.id(id);
        // The tooltip goes by the model named in the status, whereas the badge word goes by
        // has_embedder, which render_knowledge_page takes from the snapshot's search model.
        // Changing one source does not change the other.
        uikit::tooltip(window, pill, id, kBadgeTooltipDelay,
                       ui::components::tooltip_builder(search_mode_text(w.copy, status.model), look_of(dark)));
        row.child(std::move(pill));
    }
    return row;
}

// The welcome card while no folder is in Knowledge.
uikit::Box welcome_card(KnowledgePage& w, bool dark, const settings::ExtendedPalette& palette, KnowledgePageCx& cx) {
    const uikit::Rgba blue = knowledge_blue(dark);
    uikit::Box circle;
    // A radius far beyond half the side rounds the 48 px square into a circle, and shrink_0 keeps
    // it from being squashed in the column.
    circle.size(px(kWelcomeCircle))
        .shrink_0()
        .rounded(9999)
        .flex_row()
        .items_center()
        .justify_center()
        .bg(faded(blue, kTintShare))
        .child(ui::components::icon(fs::Icon::Stack, fs::IconWeight::Regular, blue, kWelcomeIcon));
    uikit::Box title;
    title.text_size(rem(1.25f))
        .font_weight(500)
        .line_height(rem(1.75f))
        .child(uikit::Text(ai_text(w.copy, "knowledge_empty_title")));
    uikit::Box note;
    note.max_w(px(kWelcomeTextWidth))
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .text_color(palette.text_muted)
        .text_align(uikit::TextAlign::Center)
        .child(uikit::Text(ai_text(w.copy, "knowledge_empty")));
    // This button and the header's "ai-kb-add" do the same thing but are never on the page
    // together: the header draws its own just when there are folders, and this card is drawn just
    // when there are none.
    uikit::Box add = add_folder_button(uikit::ElementId("ai-kb-add-first"), ai_text(w.copy, "knowledge_add"), palette);
    add.on_click(page_click(cx, [](KnowledgePage& self, KnowledgePageCx& wcx) { pick_knowledge_folders(self, wcx); }));

    uikit::Box card;
    card.id("ai-kb-empty")
        .flex_col()
        .items_center()
        .gap(rem(0.75f))
        .padding_y(rem(2.5f))
        .padding_x(rem(1.5f))
        .rounded(kCardRadius)
        .border(1)
        .border_color(faded(palette.border, 0.5f))
        .bg(palette.surface)
        .child(std::move(circle))
        .child(std::move(title))
        .child(std::move(note))
        .child(std::move(add));
    return card;
}

// The commands appear under separate conditions: adding a folder needs a folder already listed,
// adding the current one needs it to be unlisted, and rescan and pause need both folders and a
// status. With none of them met the command box stays in the row, empty.
uikit::Box header(KnowledgePage& w, const hub::KnowledgePageSnapshot& snapshot,
                  const std::optional<stdfs::path>& current, bool dark, const settings::ExtendedPalette& palette,
                  uikit::Window& window, KnowledgePageCx& cx) {
    const hub::AiHub& hub = cx.app().read(w.hub);
    uikit::Box title_group;
    // The title side takes the spare width and gives way first; the commands are set not to
    // shrink, so buttons keep their size in a narrow window.
    title_group.flex_row()
        .items_center()
        .gap(rem(0.5f))
        .grow(1)
        .shrink(1)
        .min_w(px(0))
        .child(uikit::Box()
                   .id("ai-kb-title")
                   .text_size(rem(1.25f))
                   .font_weight(500)
                   .line_height(rem(1.75f))
                   .child(uikit::Text(ai_text(w.copy, "knowledge_page"))))
        .child(info_hint(hub, uikit::ElementId("ai-kb-info"), knowledge_hint_text(w.copy, snapshot), palette, window));

    uikit::Box commands;
    commands.flex_row().items_center().gap(rem(0.5f)).shrink_0();
    if (!snapshot.folders.empty()) {
        uikit::Box add = add_folder_button(uikit::ElementId("ai-kb-add"), ai_text(w.copy, "knowledge_add"), palette);
        add.on_click(
            page_click(cx, [](KnowledgePage& self, KnowledgePageCx& wcx) { pick_knowledge_folders(self, wcx); }));
        commands.child(std::move(add));
    }
    // The first test also guards the dereference inside the lambda. Paths are compared through
    // same_path, as they are for the folder cards, so the page uses one notion of equality
    // throughout. With an empty folder list none_of is true, so the button can stand beside the
    // welcome card.
    if (current && std::ranges::none_of(snapshot.folders,
                                        [&](const stdfs::path& folder) { return same_path(folder, *current); })) {
        const uikit::ElementId id("ai-kb-add-current");
        uikit::Box add = ai_page_button(id, ai_text(w.copy, "knowledge_add_current"), palette);
        // The button's label does not say which folder is meant, so the tooltip gives its name.
        uikit::tooltip(window, add, id, kAddCurrentTooltipDelay,
                       ui::components::tooltip_builder(folder_name_and_place(*current).name, look_of(dark)));
        // The folder is copied into the handler because `current` belongs to the render call and
        // is gone by the time of a click. The click adds the folder this frame showed, even if the
        // main window has moved on since.
        add.on_click(page_click(cx, [folder = *current](KnowledgePage& self, KnowledgePageCx& wcx) {
            add_current_folder(self, folder, wcx);
        }));
        commands.child(std::move(add));
    }
    // The status is dereferenced below to tell paused from running, so this test has to come
    // first. Before the index reports, neither button is drawn.
    if (snapshot.status && !snapshot.folders.empty()) {
        uikit::Box rescan = circle_icon_button(window, uikit::ElementId("ai-kb-rebuild-all"), fs::Icon::ArrowClockwise,
                                               ai_text(w.copy, "knowledge_rebuild_tip"), palette, look_of(dark));
        rescan.on_click(page_click(cx, [](KnowledgePage& self, KnowledgePageCx& wcx) { rescan_knowledge(self, wcx); }));
        commands.child(std::move(rescan));
        const bool paused = knowledge::knowledge_state(*snapshot.status) == knowledge::KnowledgeState::Paused;
        uikit::Box pause =
            circle_icon_button(window, uikit::ElementId("ai-kb-pause-all"), paused ? fs::Icon::Play : fs::Icon::Pause,
                               ai_text(w.copy, paused ? "kb_resume" : "kb_pause"), palette, look_of(dark));
        // The handler passes on the paused flag the button was drawn with; it does not ask the
        // status again at click time. The icon, the tip and the click thus rest on the same value.
        pause.on_click(page_click(
            cx, [paused](KnowledgePage& self, KnowledgePageCx& wcx) { toggle_knowledge_pause(self, paused, wcx); }));
        commands.child(std::move(pause));
    }

    uikit::Box row;
    row.id("ai-kb-header")
        .flex_row()
        .items_center()
        .justify_between()
        .gap(rem(1))
        .child(std::move(title_group))
        .child(std::move(commands));
    return row;
}

}  // namespace

uikit::Rgba knowledge_blue(bool dark) {
    return uikit::rgb8(dark ? kKnowledgeBlueDark : kKnowledgeBlueLight);
}

float KnowledgeTotals::reading_fraction() const {
    return share_of(reading_done, reading_total);
}

float KnowledgeTotals::embedding_fraction() const {
    return share_of(embedding_done, embedding_total);
}

// Files, passages and reading counts are summed over the roots, but the embedding counts come from
// the status as a whole, so they are set once after the loop.
KnowledgeTotals knowledge_totals(const knowledge::KnowledgeStatus& status) {
    KnowledgeTotals totals;
    totals.folders = status.roots.size();
    for (const knowledge::KnowledgeRootStatus& root : status.roots) {
        totals.files = plus(totals.files, root.files);
        totals.passages = plus(totals.passages, root.passages);
        // Done and total are summed apart and divided later, which weighs each folder by its size:
        // 10 of 10 and 0 of 90 make 10 of 100, a fraction of 0.1, where averaging the two folders
        // would claim 0.5.
        totals.reading_done = plus(totals.reading_done, root.files_seen);
        totals.reading_total = plus(totals.reading_total, root.files_total);
    }
    totals.embedding_done = status.embedded;
    // The status tells what is left, not the total, so the total is rebuilt: 30 embedded and 70 to
    // go give 100 and a fraction of 0.3. It is zero just when both are zero, which progress_of
    // reads as nothing to show.
    totals.embedding_total = plus(status.embedded, status.to_embed);
    return totals;
}

std::string search_mode_text(const settings::CopyCatalog& copy, const std::optional<std::string>& model) {
    if (!model) return ai_text(copy, "knowledge_keywords_only");
    return settings::fill_placeholder(ai_text(copy, "knowledge_meaning"), "{model}", *model);
}

std::string knowledge_hint_text(const settings::CopyCatalog& copy, const hub::KnowledgePageSnapshot& snapshot) {
    // A missing status and a status without a model both fall back to the providers' model. The
    // status test must stay first, since the second test reaches through it.
    const std::optional<std::string>& model =
        snapshot.status && snapshot.status->model ? snapshot.status->model : snapshot.search_model;
    return ai_text(copy, "knowledge_note") + " " + search_mode_text(copy, model);
}

std::string slow_down_text(const settings::CopyCatalog& copy, std::chrono::milliseconds wait) {
    // Negative waits become zero before rounding. Rounding up keeps the line from promising too
    // little: 1200 ms reads as 2 seconds and 1 ms as 1, while -300 ms reads as 0.
    const std::chrono::seconds seconds =
        std::chrono::ceil<std::chrono::seconds>(std::max(wait, std::chrono::milliseconds{0}));
    return settings::fill_placeholder(ai_text(copy, "kb_card_limited"), "{seconds}", std::to_string(seconds.count()));
}

// The label is used twice: first for the accessible name, then moved into the visible text at the
// end of the chain. Moving it any earlier would leave the accessible name with an emptied string.
uikit::Box add_folder_button(uikit::ElementId id, std::string label, const settings::ThemePalette& palette) {
    uikit::Box button;
    button.id(std::move(id))
        .role(uikit::Role::Button)
        .accessible_name(label)
        .flex_row()
        .items_center()
        .shrink_0()
        .gap(rem(0.5f))
        .h(px(kAddHeight))
        .padding_x(rem(0.75f))
        .rounded(kAddRadius)
        .bg(palette.accent_solid)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([](uikit::StylePatch& s) { s.opacity(kAddHoverOpacity); })
        .font_family("Inter")
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .text_color(palette.background)
        .child(ui::components::icon(fs::Icon::FolderPlus, fs::IconWeight::Regular, palette.background, kAddIcon))
        .child(uikit::Text(std::move(label)));
    return button;
}

// Totals are worked out once and shared by the summary and the progress line, so the two cannot
// disagree within a frame. The parts below the summary are optional and keep this order: progress,
// wait, error.
uikit::Box render_knowledge_status_card(const KnowledgePage& w, const knowledge::KnowledgeStatus& status,
                                        bool has_embedder, const settings::ExtendedPalette& palette,
                                        uikit::Window& window, KnowledgePageCx& cx) {
    const bool dark = cx.app().read(w.hub).dark;
    const KnowledgeTotals totals = knowledge_totals(status);
    uikit::Box card;
    card.id("ai-kb-status")
        .flex_col()
        .gap(rem(0.5f))
        .padding_y(rem(0.5f))
        .padding_x(rem(1))
        .rounded(kCardRadius)
        .bg(palette.canvas)
        .child(summary_row(w, status, totals, has_embedder, dark, palette, window));
    if (std::optional<Progress> progress = progress_of(w.copy, knowledge::knowledge_state(status), totals)) {
        card.child(uikit::Box()
                       .flex_col()
                       .gap(rem(0.25f))
                       .child(small_line(uikit::ElementId("ai-kb-progress-text"), std::move(progress->text),
                                         palette.text_muted))
                       .child(ai_progress_bar(window, "ai-kb-progress", ProgressMode::Determinate, palette,
                                              progress->fraction)));
    }
    // Tests that a wait is present, not that it is above zero, so a present wait of zero still
    // draws the line. It depends on neither the state nor the error, and all the lines can show at
    // once.
    if (status.wait)
        card.child(
            small_line(uikit::ElementId("ai-kb-limited"), slow_down_text(w.copy, *status.wait), palette.warning));
    // The error is shown as the status words it, without a lookup in the copy catalogue.
    if (status.error) card.child(small_line(uikit::ElementId("ai-kb-error"), *status.error, palette.danger));
    return card;
}

uikit::Element render_knowledge_page(KnowledgePage& w, uikit::Window& window, const settings::ExtendedPalette& palette,
                                     KnowledgePageCx& cx) {
    // Copies: the page never holds the hub while it builds.
    const hub::KnowledgePageSnapshot snapshot =
        cx.update(w.hub, [](hub::AiHub& hub, hub::HubCx&) { return hub::knowledge_page_snapshot(hub); });
    // Empty when there is no folder to offer; the header then leaves out its add-current button.
    const std::optional<stdfs::path> current = main_window_folder(w.hub, cx.app());
    const bool dark = cx.app().read(w.hub).dark;
    // Presence alone counts: an empty model name is still an embedder, in line with
    // search_mode_text.
    const bool has_embedder = snapshot.search_model.has_value();

    uikit::Box column;
    column.id("ai-kb-page")
        .flex_col()
        .w(uikit::frac(1))
        .max_w(px(kContentWidth))
        .gap(rem(1))
        .font_family("Inter")
        .child(header(w, snapshot, current, dark, palette, window, cx));

    // The folder list is asked before the status, so an index that has reported but has no folders
    // still gets the welcome card.
    if (snapshot.folders.empty()) {
        column.child(welcome_card(w, dark, palette, cx));
        // The status card is not drawn in this case, so without this line an index error would go
        // unseen until a folder was added.
        if (snapshot.status && snapshot.status->error)
            column.child(small_line(uikit::ElementId("ai-kb-empty-error"), *snapshot.status->error, palette.danger));
    } else if (!snapshot.status) {
        column.child(
            small_line(uikit::ElementId("ai-kb-indexing"), ai_text(w.copy, "kb_indexing"), palette.text_muted));
    } else {
        column.child(render_knowledge_status_card(w, *snapshot.status, has_embedder, palette, window, cx));
    }

    if (!snapshot.folders.empty()) {
        uikit::Box roots;
        roots.id("ai-kb-roots")
            .flex_col()
            .rounded(kCardRadius)
            .border(1)
            .border_color(faded(palette.border, 0.5f))
            .bg(palette.surface);
        // The index serves as the position and as part of the element ids. Each card gets the
        // whole status and looks up its own record by path, so the order of the folders need not
        // match the order of the status's roots.
        for (std::size_t index = 0; index < snapshot.folders.size(); ++index)
            roots.child(render_knowledge_root_card(w, index, snapshot.folders[index], snapshot.status, has_embedder,
                                                   palette, window, cx));
        column.child(std::move(roots));
    }
    // Dismissing the offer hides the card just while the sibling is not linked; once linked, it is
    // shown whatever the dismissal flag says.
    if (snapshot.shared && (snapshot.shared->linked || !snapshot.offer_dismissed))
        column.child(render_shared_knowledge_card(w, *snapshot.shared, palette, window, cx));
    // The entries are passed as a span over the snapshot, which ends with this function. Anything
    // the section keeps for a later click has to be a copy.
    if (!snapshot.left_out.empty()) column.child(render_excluded_folders(w, snapshot.left_out, palette, window, cx));

    // The padding sits on this outer box, so it is added around the column and does not eat into
    // the 760 px.
    uikit::Box page;
    page.flex_col().w(uikit::frac(1)).p(rem(2)).child(std::move(column));
    return page;
}

}  // namespace quillon::app::ui::ai_window::knowledge_page
