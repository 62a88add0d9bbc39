/*
 * Builds the section of folders left out of the knowledge: a header with their count, a hint and a
 * toggle, then a framed list with a button on each row to include that folder again. Two flags on
 * the page, excluded_open and excluded_show_all, decide whether the header alone, the first rows
 * or all of them are built. Clicks run page actions through page_click; the section keeps no state
 * of its own.
 */
#include "app/ui/ai_window/knowledge_page/excluded_folders.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "app/ai/hub/ai_text.h"
#include "app/ai/window/knowledge_page/page_actions.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/ui/ai_window/page_elements.h"
#include "uikit/base/length.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::ai_window::knowledge_page {

using ai::window::knowledge_page::show_all_left_out;
using ai::window::knowledge_page::toggle_left_out_list;

using ai::window::knowledge_page::include_left_out;
using ai::window::knowledge_page::KnowledgePage;
using ai::window::knowledge_page::KnowledgePageCx;
using ai::window::knowledge_page::page_click;

namespace hub = ai::hub;
namespace knowledge = ai::knowledge;
namespace {

namespace stdfs = std::filesystem;
using uikit::px;
using uikit::rem;

constexpr float kListRadius = 14;
constexpr float kIncludeRadius = 6;

std::string section_text(const KnowledgePage& w, std::string_view key) {
    return hub::ai_text(w.copy, key);
}

// Halves the border's own alpha, so 0.8 becomes 0.4. The list's frame and the lines between its
// rows both use it and so match.
uikit::Rgba half_border(const settings::ExtendedPalette& palette) {
    return settings::with_alpha(palette.border, palette.border.a * 0.5f);
}

// One text on one line, cut with "…" when it does not fit.
uikit::Box one_line(std::string text, float size, float line_height) {
    // Sizes are in rem: 0.8125 on 1.125 is 13 px text on an 18 px line when the root size is 16
    // px.
    uikit::Box line;
    line.overflow_hidden()
        .truncate()
        .text_size(rem(size))
        .font_weight(400)
        .line_height(rem(line_height))
        .child(uikit::Text(std::move(text)));
    return line;
}

// `index` only makes the element ids and places the divider. The click acts on its own copy of the
// path, so it still means the right folder if the list has changed since it was drawn.
uikit::Box entry_row(const KnowledgePage& w, std::size_t index, const stdfs::path& entry,
                     const settings::ExtendedPalette& palette, KnowledgePageCx& cx) {
    FolderNameAndPlace named = folder_name_and_place(entry);
    uikit::Box place = one_line(std::move(named.place), 0.75f, 1);
    place.text_color(palette.text_muted);
    uikit::Box texts;
    // A zero basis and minimum width give the texts just what the button leaves over, so a long
    // path is cut and the button keeps its size.
    texts.flex_col()
        .grow(1)
        .shrink(1)
        .basis(px(0))
        .min_w(px(0))
        .child(one_line(std::move(named.name), 0.8125f, 1.125f))
        .child(std::move(place));

    const std::string label = section_text(w, "include_again");
    uikit::Box include;
    include.id(uikit::ElementId(fmt::format("ai-kb-include-{}", index)))
        .role(uikit::Role::Button)
        .accessible_name(label)
        .shrink_0()
        .padding_y(rem(0.25f))
        .padding_x(rem(0.5f))
        .rounded(kIncludeRadius)
        .cursor(uikit::CursorStyle::PointingHand)
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .text_color(palette.accent_solid)
        .hover([fill = palette.surface_hover()](uikit::StylePatch& s) { s.bg(fill); })
        .on_click(
            page_click(cx, [entry](KnowledgePage& self, KnowledgePageCx& wcx) { include_left_out(self, entry, wcx); }))
        .child(uikit::Text(label));

    uikit::Box row;
    row.id(uikit::ElementId(fmt::format("ai-kb-skip-{}", index)))
        .flex_row()
        .items_center()
        .justify_between()
        .gap(rem(1))
        .padding_y(rem(0.5f))
        .padding_x(rem(1))
        .child(std::move(texts))
        .child(std::move(include));
    // The line goes above every row but the first: three rows get two lines, and none runs along
    // the list's own top border.
    if (index != 0) row.border_t(1).border_color(half_border(palette));
    return row;
}

}  // namespace

// `entries` is only a view and must stay valid during the call; afterwards it is not needed, since
// each row has copied its path.
uikit::Box render_excluded_folders(KnowledgePage& w, std::span<const stdfs::path> entries,
                                   const settings::ExtendedPalette& palette, uikit::Window& window,
                                   KnowledgePageCx& cx) {
    // The full count, shown in the title even while the list is cut short.
    const std::size_t n = entries.size();
    const hub::AiHub& hub = cx.app().read(w.hub);

    uikit::Box title;
    title.text_size(rem(0.875f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .child(uikit::Text(
            settings::fill_placeholder(section_text(w, "knowledge_excluded"), "{count}", std::to_string(n))));
    // The label names what the click will do: "hide" while the list is open, "show" while it is
    // closed.
    uikit::Box toggle = ai_page_button("ai-kb-excluded-toggle",
                                       section_text(w, w.excluded_open ? "knowledge_hide" : "knowledge_show"), palette);
    toggle.on_click(page_click(cx, toggle_left_out_list));
    uikit::Box header;
    header.flex_row()
        .items_center()
        .justify_between()
        .gap(rem(1))
        .child(uikit::Box()
                   .flex_row()
                   .items_center()
                   .gap(rem(0.5f))
                   .child(std::move(title))
                   .child(info_hint(hub, "ai-kb-excluded-info", section_text(w, "knowledge_excluded_note"), palette,
                                    window)))
        .child(std::move(toggle));

    uikit::Box section;
    section.flex_col().gap(rem(0.5f)).pt(rem(0.5f)).font_family("Inter").child(std::move(header));
    // While closed, no rows are built, however many folders there are.
    if (!w.excluded_open) return section;

    // With three folders more than kLeftOutShown, the last three wait behind the button below;
    // with fewer than the limit, min gives n and all are drawn.
    const std::size_t shown = w.excluded_show_all ? n : std::min(n, kLeftOutShown);
    uikit::Box list;
    list.flex_col().rounded(kListRadius).border(1).border_color(half_border(palette)).bg(palette.surface);
    for (std::size_t i = 0; i < shown; ++i) list.child(entry_row(w, i, entries[i], palette, cx));
    section.child(std::move(list));
    // Strictly greater: at exactly kLeftOutShown folders the list is already complete and the
    // button would add nothing.
    if (!w.excluded_show_all && n > kLeftOutShown) {
        uikit::Box all = ai_page_button(
            "ai-kb-excluded-all",
            settings::fill_placeholder(section_text(w, "knowledge_show_all"), "{n}", std::to_string(n)), palette);
        all.on_click(page_click(cx, show_all_left_out));
        section.child(std::move(all));
    }
    return section;
}

}  // namespace quillon::app::ui::ai_window::knowledge_page
