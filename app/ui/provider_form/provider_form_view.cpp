/*
 * Draws the sheet for adding or editing a provider, and turns the state of a connection check into
 * words, a colour and an icon. render_provider_form takes the form as const, reads its fields
 * once, stacks the pieces into one body and hands that to ai_sheet_frame. Changes happen later, in
 * listeners that carry the AiLink and act on the AiHost. A check flows from ConnectionCheck
 * through check_view to a CheckView, which check_panel draws without knowing what went wrong. Both
 * drop-downs share one open_list value, one highlight, one scroll state and one hover state, so at
 * most one of them is drawn.
 */
#include "app/ui/provider_form/provider_form_view.h"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <variant>

#include "app/ai/ai_host.h"
#include "app/ai/hub/ai_text.h"
#include "app/ai/hub/model_switcher.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/scroll_box.h"
#include "app/ui/components/text_field.h"
#include "app/ui/components/text_input.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/sheet_frame/sheet_frame.h"
#include "core/ascii.h"
#include "core/log.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::provider_form {

using ai::provider_form::change_provider_kind;
using ai::provider_form::CheckIdle;
using ai::provider_form::CheckRunning;
using ai::provider_form::ConnectionCheck;
using ai::provider_form::filter_model_list;
using ai::provider_form::form_click_listener;
using ai::provider_form::form_move_listener;
using ai::provider_form::form_wheel_listener;
using ai::provider_form::FormInput;
using ai::provider_form::FormList;
using ai::provider_form::kind_needs_key;
using ai::provider_form::ModelListing;
using ai::provider_form::ModelsFailed;
using ai::provider_form::ModelsLoaded;
using ai::provider_form::ModelsLoading;
using ai::provider_form::open_provider_form_state;
using ai::provider_form::pick_listed_model;
using ai::provider_form::provider_icon;
using ai::provider_form::ProviderFields;
using ai::provider_form::ProviderForm;
using ai::provider_form::refresh_models;
using ai::provider_form::reveal_open_list_listener;
using ai::provider_form::start_connection_check;
using ui::sheet_frame::ai_sheet_frame;
using ui::sheet_frame::AiSheetFrame;

namespace hub = ai::hub;
using hub::ai_text;
using lumenforge::providers::CheckProblem;
using lumenforge::providers::ProviderKind;
using ui::components::TextInput;
using uikit::px;
using uikit::rem;
using uikit::Rgba;

namespace {

constexpr std::string_view kLog = "quillon::ai::provider_form";
constexpr auto kTooltipDelay = std::chrono::milliseconds(300);
// Eight rows of kListRow plus the 4 px padding above and below them: 8 * 28 + 2 * 4 = 232. Longer
// lists scroll inside this height. Change it together with kListRow or the list padding, or the
// last visible row will be cut at a different point.
constexpr float kListMaxHeight = 232;
constexpr float kListRow = 28;
constexpr float kSheetWidth = 560;

// The error case breaks out to the final return, so each path returns a colour and a value outside
// the enum would show as an error. There is no default label, which lets a compiler warn when a
// new tone is not handled here.
Rgba tone_colour(CheckTone tone, const FormColours& c) {
    switch (tone) {
        case CheckTone::running:
            return c.neutral;
        case CheckTone::ok:
            return c.accent;
        case CheckTone::notice:
            return c.notice;
        case CheckTone::error:
            break;
    }
    return c.error;
}

// The four tones have four different glyphs, so an outcome can be told apart without relying on
// its colour. Errors leave the switch as they do in tone_colour.
fs::Icon tone_icon(CheckTone tone) {
    switch (tone) {
        case CheckTone::running:
            return fs::Icon::SpinnerGap;
        case CheckTone::ok:
            return fs::Icon::Check;
        case CheckTone::notice:
            return fs::Icon::Info;
        case CheckTone::error:
            break;
    }
    return fs::Icon::X;
}

// Plain digits with no grouping: 12000 becomes "12000".
std::string count_text(std::uint64_t n) {
    return fmt::format("{}", n);
}

// A title and its hint from the pair of texts named by `word`.
CheckView pair_view(std::string_view word, CheckTone tone, const ProviderFields& fields, std::string_view provider,
                    const settings::CopyCatalog& catalog) {
    // The catalog key is put together from the word and the suffix: "no_key" reads
    // check_no_key_title and check_no_key_hint. A new word therefore needs both texts in the
    // catalog, and a search for the full key will not find its use here.
    auto filled = [&](std::string_view suffix) {
        return fill_check_placeholders(ai_text(catalog, fmt::format("check_{}_{}", word, suffix)), provider,
                                       fields.base_url, fields.model);
    };
    // There is exactly one line, the hint, even if its text is empty. The rate-limit case in
    // problem_view relies on this when it edits lines.front().
    return {filled("title"), {filled("hint")}, tone};
}

// Chooses texts and tone by the type held in the problem. Notice is used for a timeout, a dropped
// connection, a rate limit, an unavailable service and a cancelled check; the other kinds are
// errors. The placeholders are filled from the fields as they are at this moment, not from a copy
// kept with the problem.
CheckView problem_view(const CheckProblem& problem, const ProviderFields& fields,
                       const settings::CopyCatalog& catalog) {
    const std::string_view provider = hub::provider_kind_label(fields.kind);
    auto pair = [&](std::string_view word, CheckTone tone) { return pair_view(word, tone, fields, provider, catalog); };
    // Takes a whole catalog key, unlike the suffix helper in pair_view. It serves the cases whose
    // detail line comes from the problem itself and so have no hint text.
    auto filled = [&](std::string_view key) {
        return fill_check_placeholders(ai_text(catalog, key), provider, fields.base_url, fields.model);
    };
    // The branches are resolved at compile time, one instantiation for each alternative, so each
    // may use members that exist only in its own type, such as on_local_network or wait_seconds.
    return std::visit(
        [&]<typename P>(const P& p) -> CheckView {
            if constexpr (std::is_same_v<P, CheckProblem::BadAddress>) {
                return pair("bad_address", CheckTone::error);
            } else if constexpr (std::is_same_v<P, CheckProblem::NoKey>) {
                return pair("no_key", CheckTone::error);
            } else if constexpr (std::is_same_v<P, CheckProblem::KeyRejected>) {
                return pair("key_rejected", CheckTone::error);
            } else if constexpr (std::is_same_v<P, CheckProblem::ConnectionRefused>) {
                // The same refusal gets different advice depending on whether the address is on
                // the local network: the word selects check_refused_local_* or
                // check_refused_remote_*.
                return pair(p.on_local_network ? "refused_local" : "refused_remote", CheckTone::error);
            } else if constexpr (std::is_same_v<P, CheckProblem::NoHost>) {
                return pair("no_host", CheckTone::error);
            } else if constexpr (std::is_same_v<P, CheckProblem::TimedOut>) {
                return pair("timed_out", CheckTone::notice);
            } else if constexpr (std::is_same_v<P, CheckProblem::Certificate>) {
                return pair("certificate", CheckTone::error);
            } else if constexpr (std::is_same_v<P, CheckProblem::Dropped>) {
                return pair("dropped", CheckTone::notice);
            } else if constexpr (std::is_same_v<P, CheckProblem::WrongPlace>) {
                return pair("wrong_place", CheckTone::error);
            } else if constexpr (std::is_same_v<P, CheckProblem::RateLimited>) {
                CheckView view = pair("rate_limited", CheckTone::notice);
                // The wait sentence is built apart from the hint because the time may be unknown.
                // With 30 seconds, {seconds} becomes "30" and the whole sentence then replaces
                // {wait} in the hint. With no time given, {wait} is replaced by an empty string,
                // so the marker itself does not reach the screen.
                const std::string wait = p.wait_seconds
                                             ? settings::fill_placeholder(ai_text(catalog, "check_rate_wait"),
                                                                          "{seconds}", count_text(*p.wait_seconds))
                                             : std::string();
                view.lines.front() = settings::fill_placeholder(view.lines.front(), "{wait}", wait);
                return view;
            } else if constexpr (std::is_same_v<P, CheckProblem::OutOfCredit>) {
                return pair("out_of_credit", CheckTone::error);
            } else if constexpr (std::is_same_v<P, CheckProblem::Unavailable>) {
                return pair("unavailable", CheckTone::notice);
            } else if constexpr (std::is_same_v<P, CheckProblem::ModelMissing>) {
                CheckView view = pair("model_missing", CheckTone::error);
                // The extra line appears only when there are similar names to offer; two names "a"
                // and "b" are shown as "a, b". With none, the panel keeps just the title and the
                // hint.
                if (!p.similar.empty())
                    view.lines.push_back(settings::fill_placeholder(ai_text(catalog, "check_model_missing_similar"),
                                                                    "{names}",
                                                                    fmt::format("{}", fmt::join(p.similar, ", "))));
                return view;
            } else if constexpr (std::is_same_v<P, CheckProblem::ModelRefused>) {
                // The message goes in as it came, without placeholder filling, so braces inside it
                // are shown literally. Only the title comes from the catalog.
                return {filled("check_model_refused_title"), {p.message}, CheckTone::error};
            } else if constexpr (std::is_same_v<P, CheckProblem::Rejected>) {
                // {status} is filled after the three common placeholders, which
                // fill_check_placeholders handles without touching it. A status of 404 puts "404"
                // in the title.
                return {settings::fill_placeholder(filled("check_rejected_title"), "{status}", count_text(p.status)),
                        {p.message},
                        CheckTone::error};
            } else if constexpr (std::is_same_v<P, CheckProblem::Cancelled>) {
                return pair("cancelled", CheckTone::notice);
            } else {
                // Stops the build when the problem gains an alternative that has no branch above,
                // instead of letting it fall silently into the general text.
                static_assert(std::is_same_v<P, CheckProblem::Other>);
                return {filled("check_other_title"), {p.text}, CheckTone::error};
            }
        },
        problem.value);
}

// ---- Small pieces.

uikit::Box text_line(std::string_view id, std::string text, Rgba colour, float size, float weight, float line) {
    uikit::Box box;
    // An empty id means the box gets none. Labels that need no identity pass "", which avoids
    // several elements sharing the same empty id.
    if (!id.empty()) box.id(uikit::ElementId(id));
    // The text is copied for the accessible name before the last call in the chain moves it into
    // the element; naming the box after that move would read a moved-from string. The zero minimum
    // width lets the box shrink below the width of its text in a flex row.
    box.accessible_name(text)
        .text_size(rem(size))
        .font_weight(weight)
        .line_height(rem(line))
        .text_color(colour)
        .min_w(px(0))
        .child(uikit::Text(std::move(text)));
    return box;
}

uikit::Box section_label(std::string text, const FormColours& c) {
    uikit::Box label = text_line("", std::move(text), c.label, 0.6875f, 600, 0.875f);
    label.pt(rem(0.25f));
    return label;
}

// The field box of `input`: its text, or `placeholder` over it while it is empty.
uikit::Box form_input_box(uikit::App& app, std::string_view id, const uikit::Handle<TextInput>& input,
                          std::string placeholder, bool focused, std::optional<uikit::Element> trailing,
                          const FormColours& c, const settings::ThemePalette& palette) {
    // The placeholder is built in any case and handed to text_field together with the input. It is
    // kept on one line because the box has a fixed height of 34 px.
    uikit::Box shown =
        text_line(fmt::format("{}-placeholder", id), std::move(placeholder), c.label, 0.8125f, 400, 1.125f);
    shown.whitespace_nowrap();
    // The border's own alpha is scaled, not replaced: a border at 0.5 is drawn at 0.4, so a theme
    // with a faint border keeps it faint. Tracking the input's focus handle ties the whole box,
    // not just the text inside it, to the focus of the input.
    uikit::Box box;
    box.id(uikit::ElementId(id))
        .h(px(34))
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .padding_x(rem(0.75f))
        .border(1)
        .border_color(settings::with_alpha(c.border, c.border.a * 0.8f))
        .rounded(10)
        .bg(c.field)
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .text_color(c.text)
        .track_focus(app.read(input).focus_handle)
        .child(ui::components::text_field(app, input, focused, uikit::Element(std::move(shown)), palette));
    // Added after the text field, so it sits at the right end of the row. The model and embedding
    // fields use it for their list toggle; the address and key fields pass nothing.
    if (trailing) box.child(std::move(*trailing));
    return box;
}

uikit::Box labelled(std::string label, uikit::Element field, const FormColours& c) {
    uikit::Box column;
    column.flex_col()
        .gap(rem(0.25f))
        .child(text_line("", std::move(label), c.neutral, 0.75f, 400, 1.0f))
        .child(std::move(field));
    return column;
}

// The id given here identifies the tooltip, and the callers reuse the id of the box it belongs to.
// The theme is passed to the builder because the tooltip is built later, after the delay, apart
// from the colours used for this drawing.
void add_tooltip(uikit::Window& window, uikit::Box& box, std::string_view id, std::string text, bool dark) {
    uikit::tooltip(
        window, box, uikit::ElementId(id), kTooltipDelay,
        ui::components::tooltip_builder(std::move(text), dark ? settings::Theme::dark : settings::Theme::light));
}

// ---- The kind chooser.

uikit::Box kind_chip(const ProviderForm& form, ProviderKind kind, const settings::CopyCatalog& catalog,
                     const FormColours& c, bool dark, uikit::Window& window, const ai::AiLink& link) {
    const std::string name(lumenforge::providers::provider_kind_name(kind));
    const bool chosen = form.kind == kind;
    // Whether a kind counts as local is decided only by whether it needs a key. That one answer
    // sets both the colour of the dot and the tooltip text, so the two cannot disagree.
    const bool local = !kind_needs_key(kind);
    const std::string tag = ai_text(catalog, local ? "tag_local" : "tag_online");
    // Differs from the chip's own id, "ai-kind-" plus the name, because the dot and the chip each
    // carry a tooltip and need separate ids.
    const std::string dot_id = "ai-kind-dot-" + name;

    uikit::Box dot;
    dot.id(uikit::ElementId(dot_id))
        .absolute()
        .top(px(0))
        .right(px(0))
        .size(px(4))
        .rounded(9999)
        .bg(local ? c.notice : c.accent);
    add_tooltip(window, dot, dot_id, tag, dark);
    // The relative box is what the absolutely placed dot is measured from, which puts the dot at
    // the top right corner of the icon and not of the chip. The dot is moved in here, so its
    // tooltip has to be attached before this point.
    uikit::Box icon_box;
    icon_box.relative().child(provider_icon(kind, chosen ? c.accent : c.neutral)).child(std::move(dot));

    uikit::Box label = text_line("", std::string(hub::provider_kind_label(kind)),
                                 settings::with_alpha(c.neutral, c.neutral.a * 0.8f), 0.625f, 500, 0.875f);
    label.whitespace_nowrap();

    // An equal flex share and a zero minimum width give the chips in a row the same width, however
    // long their labels are. The click handler captures the kind by value, since it runs after
    // this function has returned.
    uikit::Box chip;
    chip.id(uikit::ElementId("ai-kind-" + name))
        .role(uikit::Role::RadioButton)
        .selected(chosen)
        .accessible_name(std::string(hub::provider_kind_label(kind)))
        .flex_1()
        .min_w(px(0))
        .h(px(44))
        .flex_col()
        .items_center()
        .justify_center()
        .gap(rem(0.25f))
        .padding_x(rem(0.5f))
        .border(1)
        .rounded(10)
        .cursor(uikit::CursorStyle::PointingHand)
        .child(std::move(icon_box))
        .child(std::move(label))
        .on_click(form_click_listener(
            [kind](ai::AiHost& host, const uikit::ClickEvent&, uikit::EventCx&) { change_provider_kind(host, kind); },
            link));
    // A chosen chip gets no hover style, as hovering would replace the tint that marks it as
    // chosen. The others copy the hover colour into the lambda, because c is a reference that may
    // be gone when the style is applied.
    if (chosen) {
        chip.bg(settings::with_alpha(c.accent, 0.08f)).border_color(c.accent);
    } else {
        chip.bg(c.card)
            .border_color(settings::with_alpha(c.border, c.border.a * 0.8f))
            .hover([hover = c.hover](uikit::StylePatch& p) { p.bg(hover); });
    }
    add_tooltip(window, chip, "ai-kind-" + name, tag, dark);
    return chip;
}

uikit::Box kind_chooser(const ProviderForm& form, const settings::CopyCatalog& catalog, const FormColours& c, bool dark,
                        uikit::Window& window, const ai::AiLink& link) {
    uikit::Box grid;
    grid.id("ai-kinds").flex_col().gap(rem(0.5f));
    // Rows are cut from the flat list of kinds in steps of three. Seven kinds would start rows at
    // 0, 3 and 6, and the check against kinds.size() ends the last one after a single chip, which
    // then stretches over the full row.
    constexpr std::size_t kPerRow = 3;
    const auto& kinds = lumenforge::providers::kAllProviderKinds;
    for (std::size_t first = 0; first < kinds.size(); first += kPerRow) {
        uikit::Box row;
        row.flex_row().gap(rem(0.5f));
        for (std::size_t i = first; i < first + kPerRow && i < kinds.size(); ++i)
            row.child(kind_chip(form, kinds[i], catalog, c, dark, window, link));
        grid.child(std::move(row));
    }
    return grid;
}

// ---- The drop-downs.

std::string trimmed_text(const uikit::App& app, const uikit::Handle<TextInput>& input) {
    return std::string(trim(app.read(input).text));
}

// Sits at the end of a model field and asks the host to toggle that field's list. The list is
// captured by value, so the same builder serves both fields while their ids stay different.
uikit::Box list_toggle(FormList list, const FormColours& c, const ai::AiLink& link) {
    uikit::Box toggle;
    toggle.id(list == FormList::model ? "ai-model-toggle" : "ai-embed-toggle")
        .role(uikit::Role::Button)
        .size(px(22))
        .shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover = c.hover](uikit::StylePatch& p) { p.bg(hover); })
        .child(ui::components::icon(fs::Icon::CaretDown, fs::IconWeight::Regular, c.neutral, 12))
        .on_click(form_click_listener(
            [list](ai::AiHost& host, const uikit::ClickEvent&, uikit::EventCx&) { toggle_form_list(host, list); },
            link));
    return toggle;
}

uikit::Element model_drop_down(const ProviderForm& form, FormList list, const settings::CopyCatalog& catalog,
                               const FormColours& c, uikit::App& app, const ai::AiLink& link) {
    const bool model = list == FormList::model;
    const std::vector<std::string> names = filter_model_list(form, list, app);
    const std::string typed = trimmed_text(app, model ? form.model_input : form.embed_input);
    // False after the wheel has paused hovering. Rows then get no hover style, so they do not
    // light up one after another while they scroll beneath a pointer that is standing still.
    const bool hover_on = form.list_hover.hover_enabled();

    uikit::Box rows;
    rows.flex_col()
        .p(px(4))
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .text_color(c.text)
        .on_scroll_wheel(form_wheel_listener(
            [](ai::AiHost& host, const uikit::ScrollWheelEvent& wheel, uikit::EventCx&) {
                // The form is looked up again instead of being captured, as the sheet may have
                // closed by the time the event arrives; a null result means there is nothing to
                // do. The pointer position goes into the pause, and the move handler below passes
                // its own position when it tries to end it.
                if (ProviderForm* open = open_provider_form_state(host)) {
                    uikit::pause_hover(open->list_hover, wheel.position);
                    host.notify();
                }
            },
            link))
        .on_mouse_move(form_move_listener(
            [](ai::AiHost& host, const uikit::MouseMoveEvent& move, uikit::EventCx&) {
                // Pointer moves are frequent, so the host is notified only when this move really
                // ended the pause. Other moves cause no redraw from here.
                if (ProviderForm* open = open_provider_form_state(host);
                    open && uikit::end_hover_pause(open->list_hover, move.position))
                    host.notify();
            },
            link));
    // When the filter leaves nothing, one line says so, and the list does not collapse into an
    // empty frame. The loop below then adds no rows.
    if (names.empty()) {
        uikit::Box none = text_line("ai-models-none", ai_text(catalog, "models_none_match"), c.neutral, 0.75f, 400, 1);
        none.padding_x(rem(0.5f)).padding_y(rem(0.375f));
        rows.child(std::move(none));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        uikit::Box row;
        // The id is made from the list and the name, not from the position, so a row keeps its
        // identity when the filter moves it up or down. The fixed height together with shrink_0
        // stops the rows from being squeezed when there are more than fit; they scroll instead.
        row.id(uikit::ElementId(fmt::format("{}{}", model ? "ai-model-" : "ai-embed-", name)))
            .role(uikit::Role::ListItem)
            .selected(i == form.highlighted)
            .accessible_name(name)
            .h(px(kListRow))
            .shrink_0()
            .flex_row()
            .items_center()
            .justify_between()
            .gap(rem(0.5f))
            .padding_x(rem(0.5f))
            .rounded(6)
            .cursor(uikit::CursorStyle::PointingHand)
            .child(uikit::Box().min_w(px(0)).truncate().child(uikit::Text(name)))
            .on_click(form_click_listener([list, name](ai::AiHost& host, const uikit::ClickEvent&,
                                                       uikit::EventCx&) { pick_listed_model(host, list, name); },
                                          link));
        // form.highlighted counts positions in the filtered names, not in the full listing. It
        // gets the same background as hovering, and it stays visible while hovering is paused.
        if (i == form.highlighted) row.bg(c.hover);
        if (hover_on) row.hover([hover = c.hover](uikit::StylePatch& p) { p.bg(hover); });
        // The tick needs an exact match with the trimmed text. Typing " alpha " marks the row
        // "alpha", while "alph" may still list that row but does not tick it.
        if (name == typed) {
            uikit::Box mark;
            mark.id(uikit::ElementId(fmt::format("{}{}-check", model ? "ai-model-" : "ai-embed-", name)))
                .child(ui::components::icon(fs::Icon::Check, fs::IconWeight::Regular, c.accent, 13));
            row.child(std::move(mark));
        }
        rows.child(std::move(row));
    }
    // The scroll state lives in the form, because this element is built anew for each drawing and
    // could not remember the position itself.
    ui::components::ScrollBox box(uikit::ElementId(model ? "ai-model-list" : "ai-embed-list"), form.list_scroll,
                                  std::move(rows));
    box.max_h(px(kListMaxHeight)).border(1).border_color(c.border).rounded(10).bg(c.card).overflow_hidden();
    return uikit::Element(std::move(box));
}

// ---- The Test row and the check panel.

uikit::Element spinning(uikit::Window& window, uikit::Svg icon, const ui::components::NamedAnimation& named) {
    if (app::settings::animations_off.load(std::memory_order_relaxed)) return uikit::Element(std::move(icon));
    return ui::components::with_icon_motion(window, std::move(icon), uikit::ElementId(named.id), named.spec,
                                            app::settings::spin);
}

// The label has three states: "testing" while a check runs, "test" before the first result, and
// "check_again" once a result of either sort is held in form.check.
uikit::Box test_button(const ProviderForm& form, const settings::CopyCatalog& catalog, const FormColours& c,
                       uikit::Window& window, const ai::AiLink& link) {
    const bool running = std::holds_alternative<CheckRunning>(form.check);
    const bool idle = std::holds_alternative<CheckIdle>(form.check);
    std::string label = ai_text(catalog, running ? "testing" : idle ? "test" : "check_again");
    uikit::Svg icon = ui::components::icon(running ? fs::Icon::SpinnerGap : fs::Icon::ArrowsLeftRight,
                                           fs::IconWeight::Regular, c.text, 14);
    uikit::Box button;
    button.id("ai-test-connection")
        .role(uikit::Role::Button)
        .accessible_name(label)
        .h(px(28))
        .shrink_0()
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .padding_x(rem(0.75f))
        .border(1)
        .border_color(c.border)
        .rounded(8)
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .text_color(c.text)
        .child(running ? spinning(window, std::move(icon), ui::components::anim::ai_check_spin)
                       : uikit::Element(std::move(icon)))
        .child(uikit::Text(std::move(label)));
    // While a check runs the button neither lights up nor takes clicks: one check per form.
    if (!running) {
        button.cursor(uikit::CursorStyle::PointingHand)
            .hover([hover = c.hover](uikit::StylePatch& p) { p.bg(hover); })
            .on_click(form_click_listener(
                [](ai::AiHost& host, const uikit::ClickEvent&, uikit::EventCx&) { start_connection_check(host); },
                link));
    }
    return button;
}

// Shows how the listing of models stands, in the space beside the Test button. It is drawn only
// while no check is running or finished, as the panel speaks for the check after that. The initial
// icon and colour remain for a listing that is neither loading, loaded nor failed.
uikit::Box status_line(const ProviderForm& form, const settings::CopyCatalog& catalog, const FormColours& c) {
    fs::Icon icon = fs::Icon::Info;
    Rgba colour = c.neutral;
    if (std::holds_alternative<ModelsLoading>(form.models)) {
        icon = fs::Icon::SpinnerGap;  // still: the line only says the names are on their way
    } else if (std::holds_alternative<ModelsLoaded>(form.models)) {
        icon = fs::Icon::Check;
        colour = c.accent;
    } else if (std::holds_alternative<ModelsFailed>(form.models)) {
        icon = fs::Icon::X;
        colour = c.error;
    }
    std::string text = model_status_text(form.models, catalog);
    uikit::Box line;
    // The background is the text colour at 0.08 alpha, so one choice of colour above tints the
    // whole line. A long error is cut off with truncate to protect the row, while the accessible
    // name keeps the full text.
    line.id("ai-status")
        .accessible_name(text)
        .flex_1()
        .min_w(px(0))
        .min_h(px(28))
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .padding_x(rem(0.75f))
        .padding_y(rem(0.25f))
        .rounded(10)
        .bg(settings::with_alpha(colour, 0.08f))
        .text_size(rem(0.75f))
        .font_weight(400)
        .line_height(rem(1))
        .text_color(colour)
        .child(ui::components::icon(icon, fs::IconWeight::Regular, colour, 13))
        .child(uikit::Box().min_w(px(0)).truncate().child(uikit::Text(std::move(text))));
    return line;
}

// The button shows only an icon, so the same catalog text is given both as its accessible name and
// as its tooltip.
uikit::Box refresh_button(const settings::CopyCatalog& catalog, const FormColours& c, bool dark, uikit::Window& window,
                          const ai::AiLink& link) {
    uikit::Box button;
    button.id("ai-models-refresh")
        .role(uikit::Role::Button)
        .accessible_name(ai_text(catalog, "refresh_models"))
        .size(px(24))
        .shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(9999)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover = c.hover](uikit::StylePatch& p) { p.bg(hover); })
        .child(ui::components::icon(fs::Icon::ArrowClockwise, fs::IconWeight::Regular, c.neutral, 13))
        .on_click(form_click_listener(
            [](ai::AiHost& host, const uikit::ClickEvent&, uikit::EventCx&) { refresh_models(host); }, link));
    add_tooltip(window, button, "ai-models-refresh", ai_text(catalog, "refresh_models"), dark);
    return button;
}

// Draws any CheckView in the same way: the tone gives icon, border and background their colour,
// while title and lines keep the normal text colours. The lines may be empty, as they are during a
// running check, and then only the title is shown.
uikit::Box check_panel(const CheckView& view, const FormColours& c, uikit::Window& window) {
    const Rgba colour = tone_colour(view.tone, c);
    uikit::Svg icon = ui::components::icon(tone_icon(view.tone), fs::IconWeight::Regular, colour, 14);
    uikit::Box icon_box;
    // The icon must not shrink beside long text, and the 1 px above it lowers it slightly against
    // the first line of the title.
    icon_box.pt(px(1)).shrink_0().child(
        view.tone == CheckTone::running ? spinning(window, std::move(icon), ui::components::anim::ai_check_panel_spin)
                                        : uikit::Element(std::move(icon)));
    uikit::Box column;
    column.flex_col().gap(px(2)).flex_1().min_w(px(0)).child(
        text_line("ai-check-title", view.title, c.text, 0.8125f, 500, 1.125f));
    for (std::size_t i = 0; i < view.lines.size(); ++i)
        column.child(text_line(fmt::format("ai-check-line-{}", i), view.lines[i], c.neutral, 0.75f, 400, 1));
    // The row fills the panel, so the text column has the width beside the icon; sized
    // by its content it would give the column, whose basis is nothing, no width at all.
    uikit::Box row;
    row.w(uikit::frac(1)).flex_row().items_start().gap(rem(0.5f)).child(std::move(icon_box)).child(std::move(column));
    uikit::Box panel;
    panel.id("ai-check-result")
        .accessible_name(view.title)
        .padding_x(rem(0.75f))
        .padding_y(rem(0.5f))
        .rounded(10)
        .border(1)
        .border_color(settings::with_alpha(colour, 0.3f))
        .bg(settings::with_alpha(colour, 0.08f))
        .child(std::move(row));
    return panel;
}

// ---- The key.

uikit::Box key_link(ProviderKind kind, const settings::CopyCatalog& catalog, const FormColours& c,
                    const ai::AiLink& host_link) {
    std::string text = ai_text(catalog, "get_key");
    uikit::Box link = text_line("ai-key-link", std::move(text), c.link, 0.75f, 400, 1);
    link.role(uikit::Role::Button)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover = c.accent](uikit::StylePatch& p) { p.text_color(hover); })
        .on_click(form_click_listener(
            [kind](ai::AiHost& host, const uikit::ClickEvent&, uikit::EventCx&) {
                // Not every kind has a page for keys; without one the click does nothing. A
                // browser that fails to open is only logged, and the form stays as it was.
                const std::optional<std::string_view> page = provider_key_page(kind);
                if (!page) return;
                if (auto opened = host.app().open_url(*page); !opened)
                    QLOG_WARN(kLog, "the key page {} did not open: {}", *page, opened.error());
            },
            host_link));
    return link;
}

}  // namespace

// Gives the palette colours the names used by this form. The accent and link entries are different
// palette colours: accent is the solid one, used for chosen and successful things, and link is the
// one for clickable text.
FormColours form_colours(bool dark) {
    const settings::ExtendedPalette p = settings::extended_palette(dark);
    return {.neutral = p.text_muted,
            .accent = p.accent_solid,
            .notice = p.warning,
            .error = p.danger,
            .card = p.surface,
            .hover = p.surface_raised,
            .field = p.canvas,
            .label = p.text_faint,
            .link = p.accent,
            .border = p.border,
            .text = p.text};
}

// Fills the three placeholders that check texts have in common. Others, such as {wait}, {status}
// or {seconds}, are left for the caller to fill afterwards, so a text may mix both sorts.
std::string fill_check_placeholders(std::string_view text, std::string_view provider, std::string_view address,
                                    std::string_view model) {
    std::string out = settings::fill_placeholder(text, "{provider}", provider);
    out = settings::fill_placeholder(out, "{address}", address);
    return settings::fill_placeholder(out, "{model}", model);
}

std::string answer_seconds_text(std::chrono::nanoseconds took) {
    // Without this limit a quick answer of 40 ms would be rounded to "0.0 s". From 100 ms on, one
    // decimal is shown: 100 ms gives "0.1 s" and 1240 ms gives "1.2 s".
    if (took < std::chrono::milliseconds(100)) return "< 0.1 s";
    return fmt::format("{:.1f} s", std::chrono::duration<double>(took).count());
}

// An empty result means that no panel is drawn at all, which is the case only for an idle check.
// All other states give a view with a title.
std::optional<CheckView> check_view(const ConnectionCheck& check, const ProviderFields& fields,
                                    const settings::CopyCatalog& catalog) {
    const std::string_view provider = hub::provider_kind_label(fields.kind);
    if (std::holds_alternative<CheckIdle>(check)) return std::nullopt;
    if (std::holds_alternative<CheckRunning>(check)) {
        // The title that can name the model is used only when a model has been entered, so the
        // sentence does not end up with a gap where {model} stood.
        const std::string title =
            fields.model.empty() ? ai_text(catalog, "check_running") : ai_text(catalog, "check_running_model");
        return CheckView{
            fill_check_placeholders(title, provider, fields.base_url, fields.model), {}, CheckTone::running};
    }
    if (const auto* problem = std::get_if<CheckProblem>(&check)) return problem_view(*problem, fields, catalog);
    // The earlier returns must stay ahead of this line: std::get throws if the check holds
    // anything but a connected result. A new alternative in ConnectionCheck needs its own branch
    // before it.
    const hub::CheckConnected& passed = std::get<hub::CheckConnected>(check);
    CheckView view{ai_text(catalog, "check_ok_title"), {}, CheckTone::ok};
    const std::size_t n = passed.models.size();
    // None, one and several models have separate texts. Only the last contains a number: 12 models
    // fill {count} with "12".
    view.lines.push_back(
        n == 0   ? ai_text(catalog, "check_ok_models_none")
        : n == 1 ? ai_text(catalog, "check_ok_models_one")
                 : settings::fill_placeholder(ai_text(catalog, "check_ok_models"), "{count}", count_text(n)));
    // A time exists only if a model was made to answer. Without one the view says that none was
    // asked, so a passed check does not claim more than was tried.
    if (passed.answer_time) {
        const std::string answered =
            fill_check_placeholders(ai_text(catalog, "check_ok_answered"), provider, fields.base_url, fields.model);
        view.lines.push_back(settings::fill_placeholder(
            answered, "{seconds}",
            answer_seconds_text(std::chrono::duration_cast<std::chrono::nanoseconds>(*passed.answer_time))));
    } else {
        view.lines.push_back(ai_text(catalog, "check_ok_not_asked"));
    }
    return view;
}

// Also used as the accessible name of the status line. The loaded text is chosen by the number of
// names, to suit singular and plural, and the same number then fills {count}. A failure puts its
// own text into {error}.
std::string model_status_text(const ModelListing& models, const settings::CopyCatalog& catalog) {
    if (std::holds_alternative<ModelsLoading>(models)) return ai_text(catalog, "testing");
    if (const auto* loaded = std::get_if<ModelsLoaded>(&models))
        return settings::fill_placeholder(settings::counted_str(catalog, "ai", "status_ok", loaded->names.size()),
                                          "{count}", count_text(loaded->names.size()));
    if (const auto* failed = std::get_if<ModelsFailed>(&models))
        return settings::fill_placeholder(ai_text(catalog, "test_failed"), "{error}", failed->text);
    return ai_text(catalog, "status_idle");
}

// Builds the whole sheet anew from the current state, so a section appears or disappears simply
// because its condition holds or not. The order in which children are added to body is the order
// on screen.
uikit::Element render_provider_form(const ProviderForm& form, const settings::CopyCatalog& catalog, bool dark,
                                    bool focused, uikit::Size<float> window_size, uikit::Window& window,
                                    const ai::AiLink& link, uikit::Ctx<app::window::QuillonWindow>& cx) {
    uikit::App& app = cx.app();
    const FormColours c = form_colours(dark);
    const settings::ThemePalette palette = settings::theme_palette(dark);
    // Read once for this drawing and used for the check panel, so all placeholders in the panel
    // come from the same set of values.
    const ProviderFields fields = read_provider_form(form, app);
    // A field counts as focused only if the sheet has the focus and the form names that field, so
    // no two fields show a caret together.
    auto caret = [&](FormInput which) { return focused && form.focused_input == which; };

    uikit::Box body;
    body.id("ai-provider-body").flex_col().gap(rem(0.75f)).text_color(c.text);
    body.child(section_label(ai_text(catalog, "provider_kind"), c));
    body.child(kind_chooser(form, catalog, c, dark, window, link));
    body.child(section_label(ai_text(catalog, "connection"), c));
    // The default address of the kind is shown only as a placeholder. It changes with the chosen
    // kind and does not fill the field.
    body.child(labelled(ai_text(catalog, "address"),
                        uikit::Element(form_input_box(app, "ai-address-field", form.address_input,
                                                      std::string(lumenforge::providers::default_base_url(form.kind)),
                                                      caret(FormInput::address), std::nullopt, c, palette)),
                        c));
    // Kinds that work without a key get neither the field nor the link to a key page. When an
    // existing provider is edited, the placeholder is the "api_key_keep" text in place of the
    // usual prompt.
    if (kind_needs_key(form.kind)) {
        uikit::Box label_row;
        label_row.flex_row()
            .items_center()
            .justify_between()
            .child(text_line("", ai_text(catalog, "api_key"), c.neutral, 0.75f, 400, 1))
            .child(key_link(form.kind, catalog, c, link));
        uikit::Box key;
        key.flex_col()
            .gap(rem(0.25f))
            .child(std::move(label_row))
            .child(form_input_box(app, "ai-key-field", form.key_input,
                                  ai_text(catalog, form.editing_id ? "api_key_keep" : "api_key_placeholder"),
                                  caret(FormInput::key), std::nullopt, c, palette));
        body.child(std::move(key));
    }

    const bool idle = std::holds_alternative<CheckIdle>(form.check);
    uikit::Box test_row;
    test_row.id("ai-test-row")
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .child(test_button(form, catalog, c, window, link));
    // Exactly one flexible child stands between the two buttons: the status line while idle,
    // otherwise an empty box. Without that box the refresh button would slide left, next to the
    // Test button, as soon as a check starts.
    if (idle)
        test_row.child(status_line(form, catalog, c));
    else
        test_row.child(uikit::Box().id("ai-test-space").flex_1());
    test_row.child(refresh_button(catalog, c, dark, window, link));
    body.child(std::move(test_row));
    if (std::optional<CheckView> view = check_view(form.check, fields, catalog))
        body.child(check_panel(*view, c, window));

    body.child(section_label(ai_text(catalog, "models_section"), c));
    uikit::Box model;
    model.flex_col()
        .gap(rem(0.25f))
        .child(
            labelled(ai_text(catalog, "model"),
                     uikit::Element(form_input_box(app, "ai-model-field", form.model_input,
                                                   ai_text(catalog, "model_placeholder"), caret(FormInput::model),
                                                   uikit::Element(list_toggle(FormList::model, c, link)), c, palette)),
                     c));
    // The list is a child of the field's column, so it opens in the flow and pushes the rest of
    // the form down instead of covering it.
    if (form.open_list == FormList::model) {
        model.child(model_drop_down(form, FormList::model, catalog, c, app, link));
        // The bounds of field and list are known only after layout, so bringing them into view is
        // left to this listener. It is attached only while reveal_list is set; otherwise each
        // later layout could move the sheet while the user is scrolling.
        if (form.reveal_list) model.on_bounds(reveal_open_list_listener(link));
    }
    body.child(std::move(model));
    if (form.save_error) body.child(text_line("ai-save-error", *form.save_error, c.error, 0.75f, 400, 1));
    // The embedding field and its note appear together, and only for kinds that have such a field.
    // It mirrors the model field above, including the reveal step.
    if (kind_has_embedding_field(form.kind)) {
        uikit::Box embed;
        embed.flex_col()
            .gap(rem(0.25f))
            .child(labelled(
                ai_text(catalog, "embed_model"),
                uikit::Element(form_input_box(app, "ai-embed-field", form.embed_input,
                                              ai_text(catalog, "embed_model_placeholder"), caret(FormInput::embed),
                                              uikit::Element(list_toggle(FormList::embed, c, link)), c, palette)),
                c));
        if (form.open_list == FormList::embed) {
            embed.child(model_drop_down(form, FormList::embed, catalog, c, app, link));
            if (form.reveal_list) embed.on_bounds(reveal_open_list_listener(link));
        }
        body.child(std::move(embed));
        body.child(text_line("ai-embed-note", ai_text(catalog, "embed_model_note"), c.neutral, 0.75f, 400, 1));
    }

    // While a save is under way the confirm button changes its label and is disabled, so it cannot
    // start a second save. The scroll state of the body comes from the form for the same reason as
    // that of the lists: it has to outlive this drawing.
    AiSheetFrame frame;
    frame.title = ai_text(catalog, form.editing_id ? "edit_provider" : "add_provider_title");
    frame.confirm_label = ai_text(catalog, form.saving ? "provider_saving" : "save");
    frame.back_label = settings::copy_text(catalog, "dialogs", "cancel");
    frame.id = "ai-provider-sheet";
    frame.body = uikit::Element(std::move(body));
    frame.width = kSheetWidth;
    frame.destructive = false;
    frame.confirm_enabled = !form.saving;
    frame.header_kind = form.kind;
    frame.body_scroll = form.body_scroll;
    return ai_sheet_frame(window_size, std::move(frame), dark, window, cx);
}

}  // namespace quillon::app::ui::provider_form
