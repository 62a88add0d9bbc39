/*
 * Turns one value snapshot of the sibling's knowledge service into a card, frame by frame. A gate
 * first decides from the hub and the AI settings whether there is anything to show; the snapshot
 * it returns is then handed to the renderer. Its `linked` flag picks the title, the note and the
 * pair of buttons, so these agree within a frame even if the service changes meanwhile. Nothing
 * here alters the settings or the service: clicks are passed through `page_click` to the page's
 * actions, and the next frame shows their outcome.
 */
#include "app/ui/ai_window/knowledge_page/shared_card.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <utility>

#include "app/ai/hub/ai_text.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ai/window/knowledge_page/page_actions.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/mark.h"
#include "app/ui/ai_window/page_elements.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/tooltip.h"
#include "fs/icons.h"
#include "uikit/base/length.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"

namespace quillon::app::ui::ai_window::knowledge_page {

using ai::window::knowledge_page::open_in_sibling;
using ai::window::knowledge_page::put_off_sharing_offer;
using ai::window::knowledge_page::share_knowledge;
using ai::window::knowledge_page::stop_sharing_knowledge;
using ai_panel::knowledge_card;

using ai::window::knowledge_page::KnowledgePage;
using ai::window::knowledge_page::KnowledgePageCx;

namespace hub = ai::hub;
namespace knowledge = ai::knowledge;
namespace {

namespace stdfs = std::filesystem;
using uikit::px;
using uikit::rem;

// Used by the chip's tooltip and by the one on the open button; the info hint is built by
// `info_hint` and is not given this delay.
constexpr auto kSharedTooltipDelay = std::chrono::milliseconds(300);
constexpr float kCardRadius = 14;
constexpr float kBrainIcon = 16;
constexpr float kShareHeight = 28;
constexpr float kShareRadius = 8;
constexpr float kShareHoverOpacity = 0.9f;
// A share of the text colour's own alpha, not an absolute opacity, since it goes through `faded`.
constexpr float kChipFill = 0.12f;

using hub::ai_text;

// The colour at `share` of its own alpha.
uikit::Rgba faded(uikit::Rgba colour, float share) {
    // Multiplies rather than replaces the alpha: a colour of alpha 0.5 at a share of 0.12 ends at
    // 0.06, so a translucent palette colour stays proportionally translucent.
    return settings::with_alpha(colour, colour.a * share);
}

settings::Theme look_of(const hub::AiHub& hub) {
    return hub.dark ? settings::Theme::dark : settings::Theme::light;
}

uikit::Box title_line(std::string text) {
    uikit::Box title;
    // The zero minimum width lets the title become narrower than its text inside the header row,
    // so a long translation is cut short instead of pushing the info hint and the chip aside.
    title.min_w(px(0))
        .overflow_hidden()
        .truncate()
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .child(uikit::Text(std::move(text)));
    return title;
}

// "Share with Tarnwel": the card's own filled button in the accent.
uikit::Box share_button(std::string label, const settings::ExtendedPalette& palette) {
    // Sets the look only; the caller attaches the click. `label` serves twice, so it is passed
    // unmoved as the accessible name and moved into the text at the end of the chain. Moving it
    // earlier would leave the name with a moved-from string.
    uikit::Box button;
    button.id("ai-kb-tarnwel-share")
        .role(uikit::Role::Button)
        .accessible_name(label)
        .h(px(kShareHeight))
        .padding_x(rem(0.75f))
        .flex_row()
        .items_center()
        .rounded(kShareRadius)
        .bg(palette.accent_solid)
        .text_color(palette.background)
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([](uikit::StylePatch& s) { s.opacity(kShareHoverOpacity); })
        .child(uikit::Text(std::move(label)));
    return button;
}

}  // namespace

std::optional<knowledge::SharedKnowledge> shared_knowledge_card_snapshot(const hub::AiHub& hub,
                                                                         const ::quillon::ai::AiSettings& settings) {
    // The hub may have no knowledge object, or one without a service client, so the outer pointer
    // has to be tested before the inner one.
    if (!hub.knowledge || !hub.knowledge->shared_knowledge) return std::nullopt;
    knowledge::SharedKnowledge snapshot = knowledge::knowledge_status_snapshot(*hub.knowledge->shared_knowledge);
    // Putting the offer off hides just the offer. With `linked` true and the offer dismissed the
    // card still appears, which keeps the button to stop sharing within reach.
    if (!snapshot.linked && settings.tarnwel_offer_dismissed) return std::nullopt;
    return snapshot;
}

std::string shared_knowledge_note(const settings::CopyCatalog& copy, const knowledge::SharedKnowledge& snapshot) {
    if (!snapshot.linked) return ai_text(copy, "kb_tarnwel_offer_note");
    const std::size_t n = snapshot.sibling_roots.size();
    // The wording is chosen by the count before the placeholders are filled. The count is written
    // as plain digits, so 1234 folders read "1234", and a linked sibling with no folders still
    // gets a note with 0.
    std::string note =
        settings::fill_placeholder(settings::fill_product_name(settings::counted_str(
                                       copy, "ai", "kb_tarnwel_shared_note", n, "kb_tarnwel_shared_note_one")),
                                   "{count}", std::to_string(n));
    note += ' ';
    note += ai_text(copy, "knowledge_from_tarnwel_note");
    return note;
}

std::string shared_folders_tip(const settings::CopyCatalog& copy, std::span<const stdfs::path> folders) {
    std::string tip;
    // With 8 folders this is 6: six names, then a line counting the other 2. An empty span gives
    // an empty tip.
    const std::size_t named = std::min(folders.size(), kSharedFoldersNamed);
    for (std::size_t i = 0; i < named; ++i) {
        // The line feed goes before every name but the first, so the tip has no trailing empty
        // line.
        if (i != 0) tip += '\n';
        tip += folder_name_and_place(folders[i]).name;
    }
    // This test also guards the unsigned subtraction below, which would wrap for fewer than six
    // folders. Exactly six give no counting line.
    if (folders.size() > kSharedFoldersNamed) {
        tip += '\n';
        tip += settings::fill_placeholder(ai_text(copy, "knowledge_more"), "{n}",
                                          std::to_string(folders.size() - kSharedFoldersNamed));
    }
    return tip;
}

uikit::Box render_shared_knowledge_card(KnowledgePage& w, const knowledge::SharedKnowledge& snapshot,
                                        const settings::ExtendedPalette& palette, uikit::Window& window,
                                        KnowledgePageCx& cx) {
    const hub::AiHub& hub = cx.app().read(w.hub);
    const uikit::Rgba muted = palette.text_muted;
    const std::size_t n = snapshot.sibling_roots.size();

    uikit::Box header;
    // Growing from a zero basis, the header takes the width the buttons leave, which keeps them at
    // the card's right end whatever the title's length.
    header.flex_row()
        .items_center()
        .gap(rem(0.5f))
        .grow(1)
        .shrink(1)
        .basis(px(0))
        .min_w(px(0))
        .child(ui::components::icon(fs::Icon::Brain, fs::IconWeight::Light, muted, kBrainIcon))
        .child(title_line(ai_text(w.copy, snapshot.linked ? "kb_tarnwel_shared" : "kb_tarnwel_offer")))
        .child(info_hint(hub, "ai-kb-tarnwel-info", shared_knowledge_note(w.copy, snapshot), palette, window));
    // A linked sibling that has no folders yet gets the shared title without a chip.
    if (snapshot.linked && n > 0) {
        const std::string count = settings::fill_placeholder(settings::counted_str(w.copy, "ai", "kb_tarnwel_count", n),
                                                             "{count}", std::to_string(n));
        uikit::Box folders;
        // The chip is wrapped in a box of its own that carries the id and the tooltip. The tooltip
        // must be attached before the box is moved into the header.
        folders.id("ai-kb-tarnwel-folders").child(knowledge_card(count, muted, faded(muted, kChipFill)));
        uikit::tooltip(
            window, folders, "ai-kb-tarnwel-folders", kSharedTooltipDelay,
            ui::components::tooltip_builder(shared_folders_tip(w.copy, snapshot.sibling_roots), look_of(hub)));
        header.child(std::move(folders));
    }

    uikit::Box buttons;
    buttons.flex_row().items_center().gap(rem(0.5f));
    // The same flag that chose the title chooses the buttons, so the offer's pair and the shared
    // pair cannot appear together.
    if (snapshot.linked) {
        uikit::Box open = ai_page_button("ai-kb-open-tarnwel", ai_text(w.copy, "knowledge_open_tarnwel"), palette);
        open.on_click(page_click(cx, open_in_sibling));
        uikit::tooltip(window, open, "ai-kb-open-tarnwel", kSharedTooltipDelay,
                       ui::components::tooltip_builder(ai_text(w.copy, "knowledge_open_tarnwel_tip"), look_of(hub)));
        uikit::Box stop = ai_page_button("ai-kb-tarnwel-stop", ai_text(w.copy, "kb_tarnwel_stop"), palette);
        stop.on_click(page_click(cx, stop_sharing_knowledge));
        buttons.child(std::move(open)).child(std::move(stop));
    } else {
        uikit::Box share = share_button(ai_text(w.copy, "kb_tarnwel_share"), palette);
        share.on_click(page_click(cx, share_knowledge));
        uikit::Box later = ai_page_button("ai-kb-tarnwel-later", ai_text(w.copy, "kb_tarnwel_later"), palette);
        later.on_click(page_click(cx, put_off_sharing_offer));
        buttons.child(std::move(share)).child(std::move(later));
    }

    uikit::Box card;
    card.flex_row()
        .items_center()
        .gap(rem(0.75f))
        .padding_y(rem(0.5f))
        .padding_x(rem(1))
        .rounded(kCardRadius)
        .border(1)
        .border_color(faded(palette.border, 0.5f))
        .font_family("Inter")
        .child(std::move(header))
        .child(std::move(buttons));
    return card;
}

}  // namespace quillon::app::ui::ai_window::knowledge_page
