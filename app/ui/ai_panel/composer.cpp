/*
 * Builds the composer column of a chat view afresh on each call. render_composer reads the field's
 * text and the hub's Knowledge state once, then hands the results to small builders for the field,
 * the chips, the model pill and the send button, so that they agree within one frame. Clicks and
 * keys go through listeners to handlers that act on the view. The model switcher needs an extra
 * step: the pill's container reports its bounds, and a custom element in a layer places the popup
 * from them.
 */
#include "app/ui/ai_panel/composer.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <numbers>
#include <utility>

#include <fmt/format.h>

#include "app/ai/hub/ai_text.h"
#include "app/ai/hub/knowledge_actions.h"
#include "app/ai/hub/settings_changes.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/chat_controls.h"
#include "app/ui/ai_panel/chat_view_handlers.h"
#include "app/ui/ai_panel/model_switcher_popup.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/text_area_element.h"
#include "app/ui/components/text_field_element.h"
#include "app/ui/components/tooltip.h"
#include "core/path.h"
#include "core/utf8.h"
#include "uikit/element/layer.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/frame.h"

namespace quillon::app::ui::ai_panel {

namespace hub = ai::hub;
using ai::ChatView;
using ai::ChatViewCx;
using ai::ModelSwitcherState;
using ai::prompt_attach_paths;
using ai::SuggestionChip;

namespace {

using uikit::CursorStyle;
using uikit::px;
using uikit::rem;
using uikit::Rgba;

constexpr std::size_t kFieldMinLines = 2;
constexpr std::size_t kFieldMaxLines = 8;
constexpr float kChipNameMax = 160;
constexpr float kPillNameMaxPanel = 150;
constexpr float kPillNameMaxWindow = 220;
constexpr float kSwitcherGap = 8;  // between the popup and the pill, and the window's edges
constexpr auto kChipTooltipDelay = std::chrono::milliseconds(300);

// Slot `colour` with its alpha multiplied by `share`.
Rgba at(const Rgba& colour, float share) {
    return settings::with_alpha(colour, colour.a * share);
}

using hub::ai_text;

settings::Theme look_of(const ChatView& view) {
    return view.dark ? settings::Theme::dark : settings::Theme::light;
}

// The small text of the chips and the pill: Inter 0.625 rem, weight 500, 0.875 rem lines.
uikit::Box& chip_text(uikit::Box& box) {
    return box.font_family("Inter").text_size(rem(0.625f)).font_weight(500).line_height(rem(0.875f));
}

// One line cut with "…" at its end.
uikit::Box one_line(std::string text) {
    uikit::Box line;
    // A minimum width of 0 lets the line become narrower than its text in a row; the cut then
    // happens at the width the parent leaves, or at the max_w a caller sets on the returned box.
    line.min_w(px(0)).overflow_hidden().whitespace_nowrap().truncate().child(uikit::Text(std::move(text)));
    return line;
}

// The index ties the chip to its file: it makes the ids of the chip and its remove button, and the
// click passes it on. It must therefore be the position in the list the chips are built from.
// After the first of three files is removed, the next frame builds ai-attached-0 and ai-attached-1
// for the two that remain.
uikit::Box attachment_chip(const std::filesystem::path& path, std::size_t index, const std::string& remove_label,
                           const settings::ExtendedPalette& palette, ChatViewCx& cx) {
    uikit::Box remove;
    remove.id(uikit::ElementId(fmt::format("ai-detach-{}", index)))
        .flex_row()
        .items_center()
        .shrink_0()
        .cursor(CursorStyle::PointingHand)
        .role(uikit::Role::Button)
        .accessible_name(remove_label)
        .child(ui::components::icon(fs::Icon::X, fs::IconWeight::Regular, palette.text_muted, 11))
        .on_click(cx.listener([index](ChatView& view, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) {
            on_remove_attachment(view, vcx, index);
        }));

    uikit::Box name = one_line(attachment_name(path));
    name.max_w(px(kChipNameMax));

    uikit::Box chip;
    chip.id(uikit::ElementId(fmt::format("ai-attached-{}", index)))
        .h(px(24))
        .pl(rem(0.5f))
        .pr(rem(0.25f))
        .flex_row()
        .items_center()
        .gap(rem(0.25f))
        .rounded(10)
        .border(1)
        .border_color(at(palette.border, 0.6f))
        .bg(palette.canvas)
        .font_family("Inter")
        .text_size(rem(0.75f))
        .font_weight(400)
        .line_height(rem(1))
        .child(ui::components::icon(fs::Icon::FileText, fs::IconWeight::Regular, palette.text_muted, 12))
        .child(std::move(name))
        .child(std::move(remove));
    return chip;
}

uikit::Box attachments_row(const std::vector<std::filesystem::path>& attachments, const settings::CopyCatalog& catalog,
                           const settings::ExtendedPalette& palette, ChatViewCx& cx) {
    const std::string remove_label = ai_text(catalog, "remove");
    uikit::Box row;
    row.flex_row().flex_wrap().gap(rem(0.25f));
    for (std::size_t i = 0; i < attachments.size(); ++i)
        row.child(attachment_chip(attachments[i], i, remove_label, palette, cx));
    return row;
}

// Lies over the field without taking room, as it is positioned absolutely inside the box that
// input_area makes relative. It is tied to the left and right edges, so a long suggestion is cut
// at the field's width.
uikit::Element placeholder(const ChatView& view, const settings::ExtendedPalette& palette, uikit::Window& window) {
    uikit::Box text = one_line(composer_placeholder(view.catalog, view.suggestions, view.placeholder_tick));
    text.absolute().top(px(0)).right(px(0)).left(px(0)).text_color(palette.text_faint);
    // The tick is part of the id, so the next suggestion counts as a new element and fades from
    // the start instead of carrying on the fade of the one before. The branch without animations
    // gives the same id.
    const uikit::ElementId id(ui::components::anim::ai_placeholder.id, view.placeholder_tick);
    if (app::settings::animations_off.load()) return text.id(id);
    return ui::components::with_fade(window, std::move(text), id, ui::components::anim::ai_placeholder.spec,
                                     app::settings::fade);
}

uikit::Box input_area(const ChatView& view, bool text_empty, bool composer_focused,
                      const settings::ExtendedPalette& palette, uikit::Window& window, ChatViewCx& cx) {
    ui::components::TextAreaElement field(cx.app(), view.composer, kFieldMinLines, kFieldMaxLines);
    field.id("ai-ask-field").selection_color(palette.selection).show_caret(composer_focused && view.caret_visible);

    // The field's box: the I-beam, focus and selection with the pointer.
    uikit::Box area = ui::components::text_input_box(view.composer, cx.read(view.composer));
    area.relative()
        .w(uikit::frac(1))
        .font_family("Inter")
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(px(20))
        .child(std::move(field));
    if (text_empty) area.child(placeholder(view, palette, window));
    return area;
}

// ---- The Knowledge chip and the model pill.

uikit::Box knowledge_chip(const ChatView& view, const hub::KnowledgeChipState& knowledge,
                          const settings::ExtendedPalette& palette, uikit::Window& window, ChatViewCx& cx) {
    const bool on = knowledge.on;
    const Rgba ink = on ? palette.accent_solid : palette.text_muted;
    // The two flags are separate: on colours the chip for this chat, while on_by_default only
    // changes the second half of the tip. The tip also serves as the accessible name, so a screen
    // reader gets the state that the eye reads from the colour.
    std::string tip = knowledge_chip_text(view.catalog, on, knowledge.on_by_default);

    uikit::Box dot;
    dot.id("ai-knowledge-dot").size(px(6)).shrink_0().rounded(9999).border(1);
    if (on)
        dot.border_color(palette.accent_solid).bg(palette.accent_solid);
    else
        dot.border_color(palette.text_faint);

    uikit::Box chip;
    chip_text(chip)
        .id("ai-knowledge-toggle")
        .shrink_0()
        .h(px(28))
        .pl(rem(0.5f))
        .pr(px(10))
        .flex_row()
        .items_center()
        .gap(px(6))
        .rounded(9)
        .border(1)
        .cursor(CursorStyle::PointingHand)
        .text_color(ink)
        .role(uikit::Role::Button)
        .accessible_name(tip);
    if (on) {
        chip.border_color(at(palette.accent_solid, 0.35f)).bg(at(palette.accent_solid, 0.12f));
    } else {
        // The hover fill belongs to the off state alone, since the on state has its own tint. The
        // colour is captured by value, so the callback keeps no reference to the palette.
        chip.border_color(at(palette.border, 0.8f)).hover([fill = palette.surface_raised](uikit::StylePatch& s) {
            s.bg(fill);
        });
    }
    chip.child(ui::components::icon(fs::Icon::Brain, fs::IconWeight::Regular, ink, 13))
        .child(uikit::Text(ai_text(view.catalog, "knowledge_chip")))
        .child(std::move(dot))
        .on_click(cx.listener([](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) {
            on_knowledge_chip(v, vcx);
        }));
    // The tip is moved here, after accessible_name has been given it; moving it earlier would
    // leave the button without a name. The tooltip goes by the same id as the chip.
    uikit::tooltip(window, chip, "ai-knowledge-toggle", kChipTooltipDelay,
                   ui::components::tooltip_builder(std::move(tip), look_of(view)));
    return chip;
}

// The popup box in its layer: laid out at the top left `switcher_popup_origin` gives for
// the pill container's bounds of this frame, which the container's bounds listener wrote
// before the layers are laid out.
class PlacedSwitcher final : public uikit::CustomElement {
public:
    PlacedSwitcher(uikit::Element popup, std::shared_ptr<std::optional<uikit::Bounds<float>>> anchor)
        : popup_(std::move(popup)), anchor_(std::move(anchor)) {}

    void prepaint(uikit::Bounds<float>, uikit::PrepaintCx& cx) override {
        // Without bounds there is no place for the popup, so nothing is measured and placed_ stays
        // false, which makes paint skip it as well.
        if (!*anchor_) return;
        const uikit::Size<float> window = cx.window().viewport_size();
        // The popup is measured against the whole window and laid out below with the same limit,
        // so the size used to place it is the size it gets.
        const uikit::Size<float> size = cx.measure(popup_, window);
        const uikit::Point<float> origin = switcher_popup_origin((*anchor_)->origin, size, window);
        cx.layout_and_prepaint(popup_, origin, window);
        placed_ = true;
    }
    void paint(uikit::Bounds<float>, uikit::PaintCx& cx) override {
        if (placed_) cx.paint(popup_);
    }

private:
    uikit::Element popup_;
    std::shared_ptr<std::optional<uikit::Bounds<float>>> anchor_;
    bool placed_ = false;
};

// The popup goes into a layer but stays a child of the pill's container in the element tree, and
// so of the composer's card. That is why its key and press events have to be stopped here.
uikit::Element switcher_popup(ChatView& view, const ModelSwitcherState& state, const settings::ExtendedPalette& palette,
                              std::shared_ptr<std::optional<uikit::Bounds<float>>> anchor, uikit::Window& window,
                              ChatViewCx& cx) {
    std::optional<hub::ModelRow> current;
    // The lambda fills current before the popup is built from it. With no provider for the chat it
    // stays empty, and render_model_switcher gets no current row.
    cx.update(view.hub, [&](hub::AiHub& hub, hub::HubCx&) {
        if (std::optional<::quillon::ai::ProviderConfig> provider = hub::chat_provider_config(hub))
            current = hub::ModelRow{provider->id, provider->model};
    });
    uikit::Box wrapper;
    wrapper.occlude()
        .track_focus(cx.read(state.query).focus_handle)
        // Keys and presses inside the popup are its own: none goes on to the composer's card.
        .on_key_down(
            cx.listener([](ChatView& v, const uikit::KeyDownEvent& key, uikit::EventCx& event, ChatViewCx& vcx) {
                on_switcher_key_down(v, key, event, vcx);
                event.stop_propagation();
            }))
        .on_mouse_down(uikit::MouseButton::Left,
                       [](const uikit::MouseDownEvent&, uikit::EventCx& event) { event.stop_propagation(); })
        .on_mouse_down_outside(cx.listener([](ChatView& v, const uikit::MouseDownEvent& press, uikit::EventCx& event,
                                              ChatViewCx& vcx) { on_switcher_mouse_down(v, press, event, vcx); }))
        .child(render_model_switcher(view, state, current, palette, window, cx));
    auto placed = std::make_unique<PlacedSwitcher>(uikit::Element(std::move(wrapper)), std::move(anchor));
    return uikit::Layer(uikit::Element(std::move(placed)), uikit::layer_priority::menu);
}

// Returns the container, not the pill. The container holds the pill and, while the switcher is
// open, the popup, and it may shrink so that a long model name gives way to the rest of the bar.
// Two bounds are recorded for different uses: the pill's own go to the view for the test of
// outside presses, the container's go to the anchor for placing the popup.
uikit::Box model_pill(ChatView& view, const std::string& model, const settings::ExtendedPalette& palette,
                      uikit::Window& window, ChatViewCx& cx) {
    const bool open = view.model_switcher.has_value();

    uikit::Box name = one_line(model);
    name.max_w(px(view.in_ai_window ? kPillNameMaxWindow : kPillNameMaxPanel));

    uikit::Svg caret = ui::components::icon(fs::Icon::CaretDown, fs::IconWeight::Regular, palette.text_muted, 10);
    if (open) caret.transform(std::numbers::pi_v<float>);

    uikit::Box pill;
    chip_text(pill)
        .id("ai-model-pill")
        .relative()
        .h(px(28))
        .pl(rem(0.5f))
        .pr(rem(0.375f))
        .flex_row()
        .items_center()
        .gap(rem(0.25f))
        .min_w(px(0))
        .rounded(9)
        .border(1)
        .cursor(CursorStyle::PointingHand)
        .role(uikit::Role::Button)
        .accessible_name(model)
        .hover([fill = palette.surface_raised, text = palette.text](uikit::StylePatch& s) {
            s.bg(fill);
            s.text_color(text);
        });
    if (open)
        pill.border_color(at(palette.accent_solid, 0.35f)).bg(palette.surface_raised).text_color(palette.text);
    else
        pill.border_color(at(palette.border, 0.8f)).text_color(palette.text_muted);
    // The pill's whole bounds, border included, for the switcher's outside presses: a press
    // on the pill is left to its own click.
    pill.on_bounds([cell = view.switcher_bounds](uikit::Bounds<float> b, uikit::App&) {
            *cell = {b.origin.x, b.origin.y, b.size.width, b.size.height};
        })
        .child(std::move(name))
        .child(std::move(caret))
        .on_click(cx.listener([](ChatView& v, const uikit::ClickEvent&, uikit::EventCx& event, ChatViewCx& vcx) {
            toggle_model_switcher(v, event.window(), vcx);
        }));

    // Made anew for each frame and empty at first. It is shared because the bounds listener and
    // the placed popup both use it after this function has returned.
    auto anchor = std::make_shared<std::optional<uikit::Bounds<float>>>();
    uikit::Box container;
    container.relative().min_w(px(0)).shrink().on_bounds(
        [anchor](uikit::Bounds<float> b, uikit::App&) { *anchor = b; });
    if (view.model_switcher) container.child(switcher_popup(view, *view.model_switcher, palette, anchor, window, cx));
    container.child(std::move(pill));
    return container;
}

// ---- The send button.

uikit::Box send_button(SendFace face, bool text_empty, const ChatView& view, const settings::ExtendedPalette& palette,
                       uikit::Window& window, ChatViewCx& cx) {
    // Stop and send go by different ids, while idle and send share ai-send. Typing the first
    // letter therefore changes the look of one button, whereas starting an answer puts another in
    // its place.
    const bool stop = face == SendFace::stop;
    uikit::Box button;
    button.id(stop ? "ai-stop" : "ai-send")
        .size(px(30))
        .shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(9)
        .role(uikit::Role::Button)
        .accessible_name(ai_text(view.catalog, stop ? "stop" : "send"));
    // Idle differs in look and cursor, but the click listener at the end is attached in every
    // face; when idle it passes false both for stop and for having text.
    if (face == SendFace::idle) {
        button.border(1).border_color(at(palette.border, 0.8f)).cursor(CursorStyle::OperationNotAllowed);
    } else {
        button.bg(palette.accent_solid)
            .cursor(CursorStyle::PointingHand)
            .hover([fill = settings::mix(palette.accent_solid, palette.background, 0.08f)](uikit::StylePatch& s) {
                s.bg(fill);
            });
    }
    if (stop) {
        uikit::Box square;
        square.size(px(10)).rounded(2.5f).bg(palette.panel);
        if (app::settings::animations_off.load())
            button.child(square.id(ui::components::anim::ai_stop_breath.id));
        else
            button.child(ui::components::with_fade(window, std::move(square), ui::components::anim::ai_stop_breath.id,
                                                   ui::components::anim::ai_stop_breath.spec,
                                                   app::settings::breathe_triangle));
    } else {
        const bool ready = face == SendFace::send;
        button.child(ui::components::icon(fs::Icon::ArrowUp, ready ? fs::IconWeight::Fill : fs::IconWeight::Regular,
                                          ready ? palette.panel : palette.text_faint, 14));
    }
    // What the button showed is what a click acts on.
    button.on_click(cx.listener([stop, text_empty](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&,
                                                   ChatViewCx& vcx) { on_send_or_stop(v, vcx, stop, !text_empty); }));
    return button;
}

}  // namespace

std::string attachment_name(const std::filesystem::path& path) {
    const std::string_view name = last_path_name(path.native());
    // An empty name or a closing .. says nothing about the file, so the whole path is shown:
    // /home/notes/plan.md gives plan.md, but ../.. stays ../.. on the chip.
    if (name.empty() || name == "..") return lossy_utf8(path.native());
    return lossy_utf8(name);
}

std::string composer_placeholder(const settings::CopyCatalog& catalog, std::span<const SuggestionChip> suggestions,
                                 std::uint64_t tick) {
    if (suggestions.empty()) return ai_text(catalog, "ask_placeholder");
    // The modulus lets the tick grow past the list: with 3 suggestions, tick 7 shows index 1. The
    // check above is also what keeps the divisor from being 0.
    return suggestions[tick % suggestions.size()].label;
}

// An answer in flight wins over the text, so the button stays on stop while the user types the
// next question; the text matters only when nothing runs.
SendFace send_face(bool answer_in_flight, bool text_empty) {
    if (answer_in_flight) return SendFace::stop;
    return text_empty ? SendFace::idle : SendFace::send;
}

std::string knowledge_chip_text(const settings::CopyCatalog& catalog, bool knowledge_on, bool knowledge_default) {
    return ai_text(catalog, knowledge_on ? "knowledge_chip_tip_on" : "knowledge_chip_tip_off") + " " +
           ai_text(catalog, knowledge_default ? "knowledge_chip_default_on" : "knowledge_chip_default_off");
}

// For example, with a window of 700 by 800, a popup of 320 by 300 and the anchor at 500, 700, x is
// held to 700 - 8 - 320 = 372, and y is 700 - 8 - 300 = 392, above the lower limit of 492.
uikit::Point<float> switcher_popup_origin(uikit::Point<float> anchor, uikit::Size<float> popup,
                                          uikit::Size<float> window) {
    // Past the right or bottom edge first, then the left and top edges win.
    const float x = std::max(std::min(anchor.x, window.width - kSwitcherGap - popup.width), kSwitcherGap);
    // Taking the maximum last decides the conflict when the popup does not fit: its top stays 8 px
    // inside the window and its foot may run out. With an anchor at y 200 and a popup height of
    // 300, -108 becomes 8, and the popup covers the pill.
    const float y = std::max(
        std::min(anchor.y - kSwitcherGap - popup.height, window.height - kSwitcherGap - popup.height), kSwitcherGap);
    return {x, y};
}

uikit::Element render_composer(ChatView& view, const settings::ExtendedPalette& palette,
                               const std::vector<std::filesystem::path>& attachments, bool answer_in_flight,
                               bool composer_focused, const std::optional<std::string>& chat_model,
                               uikit::Window& window, ChatViewCx& cx) {
    // Read once for the whole frame: the placeholder, the send button's face and the value its
    // click passes on must all stand for the same text.
    const bool text_empty = cx.read(view.composer).text.empty();
    const hub::KnowledgeChipState knowledge = [&] {
        hub::KnowledgeChipState state;
        cx.update(view.hub, [&](hub::AiHub& hub, hub::HubCx&) { state = hub::knowledge_chip_state(hub); });
        return state;
    }();

    uikit::Box card;
    // The card follows the composer's focus handle and listens for keys, so keys typed in the
    // field inside it reach on_composer_key_down. The focused look comes from composer_focused,
    // which the caller passes.
    card.id("ai-panel-input")
        .rounded(16)
        .border(1)
        .pt(px(10))
        .pr(rem(0.75f))
        .pb(rem(0.75f))
        .pl(rem(0.75f))
        .track_focus(cx.read(view.composer).focus_handle)
        .on_key_down(cx.listener([](ChatView& v, const uikit::KeyDownEvent& key, uikit::EventCx& event,
                                    ChatViewCx& vcx) { on_composer_key_down(v, key, event, vcx); }));
    card.style().layout.direction = uikit::FlexDirection::Column;
    if (composer_focused)
        card.border_color(at(palette.accent_solid, 0.4f)).bg(palette.canvas);
    else
        card.border_color(at(palette.border, 0.5f)).bg(settings::mix(palette.surface, palette.canvas, 0.8f));

    // Both halves of the bar may shrink. In a narrow panel the model name is cut on the left and
    // the hint on the right, while the Knowledge chip and the send button keep their size.
    uikit::Box left;
    left.flex_row().items_center().gap(rem(0.375f)).min_w(px(0)).shrink();
    left.child(
        circle_icon_button(window, "ai-attach", fs::Icon::Plus, ai_text(view.catalog, "attach"), palette, look_of(view))
            .on_click(cx.listener([](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) {
                prompt_attach_paths(v, vcx);
            })));
    if (knowledge.available) left.child(knowledge_chip(view, knowledge, palette, window, cx));
    // The pill needs a model to name. Without one the switcher popup, which is built inside it,
    // does not appear either, even if the view still holds its state.
    if (chat_model) left.child(model_pill(view, *chat_model, palette, window, cx));

    uikit::Box hint = one_line(ai_text(view.catalog, "enter_to_send"));
    chip_text(hint).text_color(palette.text_faint);

    uikit::Box right;
    right.flex_row()
        .items_center()
        .justify_end()
        .gap(rem(0.5f))
        .min_w(px(0))
        .shrink()
        .child(std::move(hint))
        .child(send_button(send_face(answer_in_flight, text_empty), text_empty, view, palette, window, cx));

    uikit::Box bar;
    bar.mt(rem(0.5f))
        .flex_row()
        .items_center()
        .justify_between()
        .gap(rem(0.5f))
        .child(std::move(left))
        .child(std::move(right));

    card.child(input_area(view, text_empty, composer_focused, palette, window, cx)).child(std::move(bar));

    uikit::Box column;
    column.flex_col().gap(rem(0.5f)).pt(rem(0.5f)).pr(rem(0.75f)).pb(rem(0.75f)).pl(rem(0.75f)).shrink_0();
    // An empty row would still take the gap of 0.5 rem above the card, so it is left out.
    if (!attachments.empty()) column.child(attachments_row(attachments, view.catalog, palette, cx));
    column.child(std::move(card));
    return column;
}

}  // namespace quillon::app::ui::ai_panel
