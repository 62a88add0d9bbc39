/*
 * Draws the card of one Knowledge folder and works out the texts on it. The folder's record is
 * looked up in the status by path, and that record decides what follows: a reading chip with a
 * bar, or a summary line, plus a chip and an optional list for unread files. Whether that list is
 * open is not stored here but read from the page's failed_lists_shown on every draw. Clicks carry
 * the folder's path rather than its position, so they still mean the same folder after the list
 * has changed.
 */
#include "app/ui/ai_window/knowledge_page/root_card.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ai/hub/ai_text.h"
#include "app/ai/window/knowledge_page/page_actions.h"
#include "app/settings/format.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/ai_progress.h"
#include "app/ui/ai_panel/chat_controls.h"
#include "app/ui/ai_panel/mark.h"
#include "app/ui/ai_window/knowledge_page/chips.h"
#include "app/ui/ai_window/page_elements.h"
#include "app/ui/components/icon.h"
#include "core/path.h"
#include "fs/icons.h"
#include "uikit/base/length.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::ai_window::knowledge_page {

using ai_panel::ProgressMode;

using ai_panel::ai_progress_bar;
using ai_panel::circle_icon_button;
using ai_panel::knowledge_card;

using ai::window::knowledge_page::KnowledgePage;
using ai::window::knowledge_page::KnowledgePageCx;

namespace hub = ai::hub;
namespace knowledge = ai::knowledge;
namespace {

namespace stdfs = std::filesystem;
using uikit::px;
using uikit::rem;

// The folder tile's gold, the same in both looks' palettes nowhere else.
constexpr std::uint32_t kGoldDark = 0xCDAE62;   // 205, 174, 98
constexpr std::uint32_t kGoldLight = 0x7A5C1C;  // 122, 92, 28
// Set as the tile's alpha outright, unlike the chip fills below, which are multiplied with the
// alpha their colour already has.
constexpr float kTileFillAlpha = 0.14f;

constexpr float kTile = 28;
constexpr float kTileRadius = 8;
constexpr float kTileIcon = 16;
constexpr float kPanelRadius = 10;
// Limits a long file name so that the reason beside it keeps some room.
constexpr float kUnreadNameWidth = 260;

// The chips' fills, as shares of their colour's own alpha.
constexpr float kReadingFill = 0.14f;
constexpr float kUnreadFill = 0.12f;
// Twice the closed fill, so the chip itself shows that its list is open.
constexpr float kUnreadOpenFill = 0.24f;

// The colour at `share` of its own alpha.
uikit::Rgba faded(uikit::Rgba colour, float share) {
    return settings::with_alpha(colour, colour.a * share);
}

using hub::ai_text;

// A file of the unread list by its last name; by its whole path when it has none.
std::string unread_name(const std::string& file) {
    // A last part of ".." names no file, so it counts as having no name and the whole path is
    // shown. The name is just a view, turned into a path while `file` is still alive.
    const std::string_view last = last_path_name(file);
    return ::quillon::shown(stdfs::path(last.empty() || last == ".." ? std::string_view(file) : last));
}

// One text of the card on one line, cut with "…" when it does not fit.
uikit::Box one_line(std::string text) {
    uikit::Box line;
    line.overflow_hidden().truncate().child(uikit::Text(std::move(text)));
    return line;
}

// Sets no id and does not cut the text; callers that need an id put it on the returned box.
uikit::Box small_text(std::string text, uikit::Rgba colour) {
    uikit::Box box;
    box.text_size(rem(0.75f)).line_height(rem(1)).text_color(colour).child(uikit::Text(std::move(text)));
    return box;
}

uikit::Box folder_tile(bool dark) {
    const uikit::Rgba gold = uikit::rgb8(dark ? kGoldDark : kGoldLight);
    uikit::Box tile;
    tile.size(px(kTile))
        .shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(kTileRadius)
        .bg(settings::with_alpha(gold, kTileFillAlpha))
        .child(ui::components::icon(fs::Icon::Folder, fs::IconWeight::Regular, gold, kTileIcon));
    return tile;
}

uikit::Box name_column(const stdfs::path& root, uikit::Rgba muted) {
    FolderNameAndPlace named = folder_name_and_place(root);
    uikit::Box name = one_line(std::move(named.name));
    name.text_size(rem(0.875f)).line_height(rem(1.125f));
    uikit::Box place = one_line(std::move(named.place));
    place.text_size(rem(0.75f)).line_height(rem(1)).text_color(muted);
    uikit::Box column;
    // Starting from a zero basis and growing, the column takes just the width the chips and the
    // button leave. The zero minimum lets a long path be cut instead of pushing them out of the
    // card.
    column.flex_col()
        .grow(1)
        .shrink(1)
        .basis(px(0))
        .min_w(px(0))
        .gap(px(1))
        .child(std::move(name))
        .child(std::move(place));
    return column;
}

// The open list of the files that could not be read: the first six, then how many more.
uikit::Box unread_panel(const KnowledgePage& w, std::size_t index, const knowledge::KnowledgeRootStatus& record,
                        const settings::ExtendedPalette& palette) {
    const uikit::Rgba muted = palette.slot(5);
    uikit::Box panel;
    panel.id(uikit::ElementId(fmt::format("ai-kb-unread-{}", index)))
        .flex_col()
        .gap(rem(0.25f))
        .padding_y(rem(0.5f))
        .padding_x(rem(0.75f))
        .rounded(kPanelRadius)
        .bg(palette.slot(13));
    // With the limit at six, nine errors draw six rows and then a line for 3 more, while exactly
    // six draw no such line. The strict comparison further down also keeps the unsigned
    // subtraction from going below zero.
    const std::size_t rows = std::min(record.errors.size(), kUnreadShown);
    for (std::size_t i = 0; i < rows; ++i) {
        const auto& [file, reason] = record.errors[i];
        uikit::Box name = one_line(unread_name(file));
        // The name keeps its natural width up to the limit and does not shrink. The reason takes
        // the rest of the row and is the part that gives way when space is short.
        name.grow(0).shrink_0().basis(uikit::auto_()).max_w(px(kUnreadNameWidth));
        uikit::Box why = one_line(reason);
        why.grow(1).shrink(1).basis(px(0)).min_w(px(0)).text_color(muted);
        panel.child(uikit::Box()
                        .flex_row()
                        .gap(rem(0.5f))
                        .text_size(rem(0.75f))
                        .line_height(rem(1))
                        .child(std::move(name))
                        .child(std::move(why)));
    }
    if (record.errors.size() > kUnreadShown) {
        const std::string more = settings::fill_placeholder(ai_text(w.copy, "knowledge_more"), "{n}",
                                                            std::to_string(record.errors.size() - kUnreadShown));
        uikit::Box line = small_text(more, muted);
        line.id(uikit::ElementId(fmt::format("ai-kb-unread-more-{}", index)));
        panel.child(std::move(line));
    }
    return panel;
}

}  // namespace

// The first root whose path matches wins, and null means the status has no such folder. The
// pointer leads into status.roots, so it must not outlive the status or a change to that list.
const knowledge::KnowledgeRootStatus* root_record(const knowledge::KnowledgeStatus& status, const stdfs::path& root) {
    const auto found = std::ranges::find_if(
        status.roots, [&](const knowledge::KnowledgeRootStatus& record) { return same_path(record.path, root); });
    return found == status.roots.end() ? nullptr : &*found;
}

// The state speaks for the whole index, so the folder's own counts are needed too: while another
// folder is still being read, one at 10 of 10 already shows its summary. The strict comparison
// also rules out a total of zero, which render_knowledge_root_card relies on when it divides.
bool root_being_read(const knowledge::KnowledgeStatus& status, const knowledge::KnowledgeRootStatus& record) {
    return knowledge::knowledge_state(status) == knowledge::KnowledgeState::Reading &&
           record.files_seen < record.files_total;
}

std::string root_summary_line(const settings::CopyCatalog& copy, const knowledge::KnowledgeRootStatus& record,
                              bool has_embedder) {
    const auto text = [&](std::string_view key) { return hub::ai_text(copy, key); };
    // The number is used twice: raw to pick the wording, then formatted to fill the placeholder.
    const auto counted = [&](std::string_view key, std::uint64_t n) {
        return settings::fill_placeholder(settings::counted_str(copy, "ai", key, n), "{n}", settings::format_count(n));
    };
    std::string line = counted("knowledge_files_chip", record.files);
    line += " \u00B7 ";
    line += counted("knowledge_passages_chip", record.passages);
    // Without an embedder a percentage would mean nothing, and the test for zero passages guards
    // the division below.
    if (has_embedder && record.passages != 0) {
        // Multiplying first keeps the integer division from giving 0 for every partial count. The
        // result is rounded down: 199 of 200 shows 99, so 100 has to wait for the last passage.
        const std::uint64_t percent = record.embedded * 100 / record.passages;
        line += " \u00B7 ";
        line += settings::fill_placeholder(text("knowledge_embedded"), "{percent}", std::to_string(percent));
    }
    return line;
}

// The path is taken by value and copied again into each click handler, which may run long after
// this call has returned.
uikit::Box render_knowledge_root_card(KnowledgePage& w, std::size_t index, stdfs::path root,
                                      const std::optional<knowledge::KnowledgeStatus>& status, bool has_embedder,
                                      const settings::ExtendedPalette& palette, uikit::Window& window,
                                      KnowledgePageCx& cx) {
    const bool dark = cx.app().read(w.hub).dark;
    const uikit::Rgba muted = palette.slot(5);
    const uikit::Rgba border = palette.slot(6);

    // A folder the status has no record of shows zero counts and no unread files.
    const knowledge::KnowledgeRootStatus none;
    const knowledge::KnowledgeRootStatus* found = status ? root_record(*status, root) : nullptr;
    // Binds to the found record or to the empty one without copying either, so `none` has to stay
    // in scope as long as `record` is used.
    const knowledge::KnowledgeRootStatus& record = found ? *found : none;
    // The empty record has 0 of 0 files, which root_being_read answers with false, so an unknown
    // folder never shows a reading chip.
    const bool reading = status && root_being_read(*status, record);

    uikit::Box chips;
    chips.flex_row().items_center().gap(rem(0.5f)).shrink_0();
    // With no status at all neither branch runs and the card shows just its name; the page's
    // indexing line speaks for it. A status that lacks this folder still gets a summary, with zero
    // counts.
    if (reading) {
        const uikit::Rgba amber = palette.slot(16);
        uikit::Box chip =
            knowledge_card(progress_count_text(ai_text(w.copy, "kb_card_reading"), ai_text(w.copy, "kb_card_preparing"),
                                               record.files_seen, record.files_total),
                           amber, faded(amber, kReadingFill));
        chip.id(uikit::ElementId(fmt::format("ai-kb-reading-{}", index)));
        chips.child(std::move(chip));
    } else if (status) {
        uikit::Box summary = small_text(root_summary_line(w.copy, record, has_embedder), muted);
        summary.id(uikit::ElementId(fmt::format("ai-kb-summary-{}", index)));
        chips.child(std::move(summary));
    }
    // Looked up by path, not by index, so an open list stays with its folder when another card is
    // removed and the positions shift.
    const bool list_open =
        std::ranges::any_of(w.failed_lists_shown, [&](const stdfs::path& shown) { return same_path(shown, root); });
    if (!record.errors.empty()) {
        const uikit::Rgba red = palette.slot(17);
        // Counts all the unread files, including those the open list leaves out.
        const std::string label = settings::fill_placeholder(ai_text(w.copy, "knowledge_failed"), "{count}",
                                                             std::to_string(record.errors.size()));
        uikit::Box chip = knowledge_card(label, red, faded(red, list_open ? kUnreadOpenFill : kUnreadFill));
        chip.id(uikit::ElementId(fmt::format("ai-kb-failed-{}", index)));
        // The click sits on a wrapper with its own id, so the chip stays a plain label and the
        // whole of it can be pressed.
        chips.child(uikit::Box()
                        .id(uikit::ElementId(fmt::format("ai-kb-failed-toggle-{}", index)))
                        .cursor(uikit::CursorStyle::PointingHand)
                        .on_click(page_click(cx, [root](KnowledgePage& self,
                                                        KnowledgePageCx& wcx) { toggle_unread_list(self, root, wcx); }))
                        .child(std::move(chip)));
    }

    uikit::Box remove =
        circle_icon_button(window, uikit::ElementId(fmt::format("ai-kb-remove-{}", index)), fs::Icon::Trash,
                           ai_text(w.copy, "remove"), palette, dark ? settings::Theme::dark : settings::Theme::light);
    remove.on_click(
        page_click(cx, [root](KnowledgePage& self, KnowledgePageCx& wcx) { remove_root(self, root, wcx); }));

    uikit::Box header;
    header.flex_row()
        .items_center()
        .gap(rem(0.75f))
        .child(folder_tile(dark))
        .child(name_column(root, muted))
        .child(std::move(chips))
        .child(uikit::Box().flex_row().items_center().gap(rem(0.25f)).child(std::move(remove)));

    uikit::Box card;
    card.id(uikit::ElementId(fmt::format("ai-kb-root-{}", index)))
        .flex_col()
        .gap(rem(0.5f))
        .padding_y(rem(0.5f))
        .padding_x(rem(1))
        .font_family("Inter")
        .font_weight(400);
    // The first card has no line above it, because the page's list box already draws a border
    // there; the others use theirs as a divider.
    if (index != 0) card.border_t(1).border_color(faded(border, 0.5f));
    card.child(std::move(header));
    if (reading) {
        // `reading` has already ruled out a zero total. The casts matter: with integers, 3 of 4
        // would be 0 instead of 0.75.
        const float share = static_cast<float>(record.files_seen) / static_cast<float>(record.files_total);
        card.child(ai_progress_bar(window, fmt::format("ai-kb-progress-{}", index), ProgressMode::Determinate, palette,
                                   std::min(share, 1.0f)));
    }
    // The path can still be marked as open when the record has no errors left. The second test
    // then avoids drawing an empty panel.
    if (list_open && !record.errors.empty()) card.child(unread_panel(w, index, record, palette));
    return card;
}

}  // namespace quillon::app::ui::ai_window::knowledge_page
