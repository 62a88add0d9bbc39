/*
 * Builds the visual pieces of the apps sheet as element trees and works out a list row's height
 * without building it. `app_row_body` joins the icon box, the name line, the description, the
 * change lines and the meta line, and `app_row_frame` gives the padding and border around them.
 * `app_row_height` adds up the same constants those two draw with, so a size or an added line must
 * change in both places or the rows of a long list lie in the wrong spots. The buttons and the
 * spinner take their colours from palette slots or from the caller and keep no state here.
 */
#include "app/ui/apps_sheet/list_pieces.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "ai/apps/name_key.h"
#include "app/ai/hub/ai_text.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/tooltip.h"
#include "core/log.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"

namespace quillon::app::ui::apps_sheet {

using ai::apps_sheet::kind_label;
using ai::apps_sheet::sheet_listener;
using ai::apps_sheet::SheetHost;
using ai::apps_sheet::SheetLink;
namespace {

using ::quillon::ai::App;
using ::quillon::ai::AppKind;
using uikit::px;
using uikit::rem;
using uikit::Rgba;

constexpr std::string_view kListLog = "quillon::ai";
constexpr auto kPieceTooltipDelay = std::chrono::milliseconds(300);
constexpr std::string_view kMetaSeparator = " · ";
constexpr std::string_view kHttps = "https://";

// The box is the floor of a row's height in `app_row_height` as well as the size `icon_box` draws.
constexpr float kIconBox = 36;
constexpr float kIconPicture = 32;
constexpr float kIconCorner = 9;
constexpr float kTagIcon = 11;
constexpr float kSpinnerSize = 13;
constexpr float kTextButtonHeight = 26;
constexpr float kWebsiteHeight = 24;
// Drawn by `app_row_frame` above and below the content, hence counted twice in `app_row_height`.
constexpr float kRowPaddingY = 10;
constexpr float kRowBorder = 1;

// The line heights of a row's texts, in rem.
constexpr float kNameLine = 1.125f;
constexpr float kDescriptionLine = 1.0f;
constexpr float kSmallLine = 0.875f;  // the tag, the change lines and the meta line

// Palette slots the pieces paint with.
constexpr std::size_t kSurfaceRaised = 2;
constexpr std::size_t kPrimary = 4;
constexpr std::size_t kSecondary = 5;
constexpr std::size_t kFaint = 12;

using ai::hub::ai_text;

// One line of text in the given size (rem), weight, line height (rem) and colour.
uikit::Box text_piece(std::string text, float size, int weight, float line, Rgba colour) {
    // The accessible name is passed before the last call of the chain moves `text` away. The zero
    // minimum width lets a flex row squeeze the piece below its text's width, and `truncate` then
    // cuts the text to one line, which the fixed row heights depend on.
    uikit::Box box;
    box.role(uikit::Role::Text)
        .accessible_name(text)
        .text_size(rem(size))
        .font_weight(weight)
        .line_height(rem(line))
        .text_color(colour)
        .min_w(px(0))
        .truncate()
        .child(uikit::Text(std::move(text)));
    return box;
}

// An icon wins over the monogram. With neither, the box is still made at its full size, so the
// texts of all rows begin at the same x.
uikit::Box icon_box(const AppRowView& view, std::string id, const settings::ThemePalette& palette) {
    uikit::Box box;
    box.id(uikit::ElementId(std::move(id)))
        .size(px(kIconBox))
        .shrink_0()
        .rounded(kIconCorner)
        .overflow_hidden()
        .flex_row()
        .items_center()
        .justify_center();
    if (view.row_icon) {
        // A 32 px picture centred in the 36 px box leaves 2 px on each side. No accessible name is
        // set on this path, unlike the monogram's.
        box.child(uikit::Img(view.row_icon).size(px(kIconPicture)));
    } else if (std::string letter = app_monogram(view.app->name); !letter.empty()) {
        box.accessible_name(letter).child(uikit::Box()
                                              .text_size(rem(0.8125f))
                                              .font_weight(500)
                                              .line_height(rem(1.125f))
                                              .text_color(palette.slot(kPrimary))
                                              .child(uikit::Text(std::move(letter))));
    }
    return box;
}

}  // namespace

// Walks the name one code point at a time and returns the first kept one. "µ-Edit" stops at its
// first character, while "+++" runs to the end and gives an empty string.
std::string app_monogram(std::string_view name) {
    for (std::size_t pos = 0; pos < name.size();) {
        const DecodedChar decoded = decode_utf8(name, pos);
        // A zero length would leave `pos` where it is and the loop would not end.
        if (decoded.length == 0) break;
        // An invalid sequence is stepped over like a character the key drops, so a kept letter
        // after it can still become the monogram.
        if (decoded.valid && ::quillon::ai::kept_in_name_key(decoded.code_point))
            return unicode::to_upper_full(name.substr(pos, decoded.length));
        pos += decoded.length;
    }
    return {};
}

std::string app_meta_line(const App& app, const settings::CopyCatalog& catalog) {
    std::string line = kind_label(app.kind, catalog);
    // The separator is added together with the license, so an app without one reads "Paid · a.org"
    // with no empty part between.
    if (app.license) {
        line += kMetaSeparator;
        line += *app.license;
    }
    line += kMetaSeparator;
    line += ::quillon::ai::link_host(app.url);
    return line;
}

bool opens_as_website(std::string_view url) {
    return url.starts_with(kHttps);
}

uikit::Box app_row_body(const AppRowView& view, std::string_view row_id, const settings::CopyCatalog& catalog,
                        const settings::ThemePalette& palette) {
    // `view.app` must point to an app here; `app_row_height` is the one that accepts null.
    const App& app = *view.app;
    // The lambda keeps a view of `row_id`, which is enough because the ids are formatted before
    // this call returns.
    auto piece_id = [row_id](std::string_view piece) { return uikit::ElementId(fmt::format("{}-{}", row_id, piece)); };
    uikit::Box first;
    first.flex_row().items_center().gap(px(3)).min_w(px(0)).child(
        text_piece(app.name, 0.8125f, 500, kNameLine, palette.slot(view.removal ? kSecondary : kPrimary))
            .id(piece_id("name")));
    if (view.tag) {
        uikit::Box tag;
        // The tag does not shrink, so a long name is cut short and the tag stays whole.
        tag.flex_row().items_center().gap(px(3)).shrink_0();
        if (view.tag_icon != kNoTagIcon)
            tag.child(ui::components::icon(static_cast<fs::Icon>(view.tag_icon), fs::IconWeight::Regular,
                                           palette.slot(kSecondary), kTagIcon));
        tag.child(text_piece(*view.tag, 0.625f, 500, kSmallLine, palette.slot(kSecondary)).id(piece_id("tag")));
        first.child(std::move(tag));
    }

    uikit::Box texts;
    // The zero minimum width lets this column become narrower than its longest text; otherwise a
    // long description would push the row's controls out.
    texts.flex_col().flex_1().min_w(px(0)).overflow_hidden().child(std::move(first));
    if (app.description)
        texts.child(text_piece(*app.description, 0.75f, 400, kDescriptionLine, palette.slot(kSecondary))
                        .id(piece_id("description")));
    // Ids count from zero in the order of `change_lines`, and each line adds one small line to the
    // height `app_row_height` expects.
    for (std::size_t i = 0; i < view.change_lines.size(); ++i)
        texts.child(
            change_line(view.change_lines[i], palette.slot(kSecondary)).id(piece_id(fmt::format("line-{}", i))));
    texts.child(
        text_piece(app_meta_line(app, catalog), 0.625f, 500, kSmallLine, palette.slot(kFaint)).id(piece_id("meta")));

    uikit::Box row;
    row.flex_row()
        .items_center()
        .gap(rem(0.5f))
        .flex_1()
        .min_w(px(0))
        .child(icon_box(view, fmt::format("{}-icon", row_id), palette))
        .child(std::move(texts));
    return row;
}

// At 16 px a rem, name and meta take 2 rem = 32 px, less than the icon box, so the row is 36 + 20
// + 1 = 57 px. A description makes 3 rem = 48 px and the row 69 px.
float app_row_height(const AppRowView& view, float rem_px) {
    // The name's line holds the tag, whose line is lower.
    float texts = kNameLine + kSmallLine;
    // A null app counts as one without a description.
    if (view.app && view.app->description) texts += kDescriptionLine;
    texts += kSmallLine * static_cast<float>(view.change_lines.size());
    return std::max(kIconBox, texts * rem_px) + 2 * kRowPaddingY + kRowBorder;
}

uikit::Box app_row_frame(Rgba colour) {
    uikit::Box frame;
    frame.flex_row()
        .items_center()
        .gap(rem(0.75f))
        .padding_y(px(kRowPaddingY))
        .padding_x(rem(0.5f))
        .rounded(7.5f)
        .border_b(kRowBorder)
        .border_color(settings::with_alpha(colour, colour.a * 0.5f));
    return frame;
}

// The label is read for the accessible name before it is moved into the text, and `leading` is
// added first so that it stands left of the label.
uikit::Box sheet_text_button(std::string_view id, std::string label, std::optional<uikit::Element> leading,
                             bool enabled, const settings::ThemePalette& palette) {
    uikit::Box button;
    button.id(uikit::ElementId(id))
        .role(uikit::Role::Button)
        .accessible_name(label)
        .h(px(kTextButtonHeight))
        .shrink_0()
        .padding_x(rem(0.5f))
        .flex_row()
        .items_center()
        .gap(rem(0.25f))
        .rounded(6)
        .text_size(rem(0.75f))
        .font_weight(400)
        .line_height(rem(1.0f))
        .text_color(palette.slot(enabled ? kSecondary : kFaint));
    if (leading) button.child(std::move(*leading));
    button.child(uikit::Text(std::move(label)));
    // The hover closure holds its own two colours, so it does not depend on `palette` outliving
    // this call.
    if (enabled)
        button.cursor(uikit::CursorStyle::PointingHand)
            .hover([text = palette.slot(kPrimary), fill = palette.slot(kSurfaceRaised)](uikit::StylePatch& p) {
                p.text_color(text);
                p.bg(fill);
            });
    return button;
}

uikit::Element sheet_spinner(uikit::Window& window, std::string_view id, Rgba colour) {
    uikit::Svg icon = ui::components::icon(fs::Icon::SpinnerGap, fs::IconWeight::Regular, colour, kSpinnerSize);
    // With animations off the icon stands still but keeps the same id, so lookups find it either
    // way. Relaxed order is enough, as no other data is read on the strength of this flag.
    if (app::settings::animations_off.load(std::memory_order_relaxed)) {
        icon.id(uikit::ElementId(id));
        return uikit::Element(std::move(icon));
    }
    return ui::components::with_icon_motion(window, std::move(icon), uikit::ElementId(id),
                                            ui::components::anim::apps_spinner.spec, app::settings::spin);
}

uikit::Box website_button(std::string_view id, const std::string& url, const settings::CopyCatalog& catalog,
                          const settings::ThemePalette& palette, bool dark, uikit::Window& window,
                          const SheetLink& link) {
    // Decides the label's colour, the hover effect and which click handler is attached, so that
    // look and behaviour cannot disagree.
    const bool opens = opens_as_website(url);
    std::string label = ai_text(catalog, "apps_visit");
    uikit::Box button;
    button.id(uikit::ElementId(id))
        .role(uikit::Role::Button)
        .accessible_name(label)
        .h(px(kWebsiteHeight))
        .shrink_0()
        .padding_x(rem(0.5f))
        .flex_row()
        .items_center()
        .rounded(6)
        .text_size(rem(0.75f))
        .font_weight(400)
        .line_height(rem(1.0f))
        .text_color(palette.slot(opens ? kSecondary : kFaint))
        .child(uikit::Text(std::move(label)));
    // A click on the link, even one that opens nothing, is the link's alone: the review
    // row around it does not tick.
    if (opens)
        button.cursor(uikit::CursorStyle::PointingHand)
            .hover([text = palette.slot(kPrimary), fill = palette.slot(kSurfaceRaised)](uikit::StylePatch& p) {
                p.text_color(text);
                p.bg(fill);
            })
            .on_click(sheet_listener(link, [url](SheetHost& host, const uikit::ClickEvent&, uikit::EventCx& ecx) {
                // Called before the address is opened, so a failure to open does not let the click
                // through to the row.
                ecx.stop_propagation();
                // A failure is logged and otherwise ignored; the sheet does not change.
                if (auto opened = host.app().open_url(url); !opened)
                    QLOG_WARN(kListLog, "the website {} did not open: {}", url, opened.error());
            }));
    else
        button.on_click([](const uikit::ClickEvent&, uikit::EventCx& ecx) { ecx.stop_propagation(); });
    // Attached for both kinds of address, so a disabled button still tells which text it holds.
    uikit::tooltip(window, button, uikit::ElementId(id), kPieceTooltipDelay,
                   ui::components::tooltip_builder(url, dark ? settings::Theme::dark : settings::Theme::light));
    return button;
}

// Uses the same line height that `app_row_height` multiplies by the number of change lines.
uikit::Box change_line(std::string text, Rgba colour) {
    return text_piece(std::move(text), 0.625f, 500, kSmallLine, colour);
}

}  // namespace quillon::app::ui::apps_sheet
