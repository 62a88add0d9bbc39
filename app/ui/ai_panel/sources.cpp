/*
 * Draws the list of sources under an answer and writes the text read from a picture into a file
 * beside that picture; the two jobs share no state. For the list, `render_sources` has the
 * answer's text and sources worked into rows, draws the caption and as many rows as the view's set
 * of expanded answers allows, and leaves clicks to the view's handlers. For the file,
 * `save_answer_text` checks the message and passes its picture path and text to `write_beside`,
 * which creates a file under a free name, fills it and closes it. Errors travel back as plain text
 * and end up in a notice.
 */
#include "app/ui/ai_panel/sources.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <limits>
#include <numbers>
#include <utility>

#include <fmt/format.h>

#include "ai/tags/answer_tags.h"
#include "app/ai/hub/ai_text.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ai/knowledge/service_session.h"
#include "app/settings/copy.h"
#include "app/ui/ai_panel/chat_view_handlers.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/tooltip.h"
#include "core/ascii.h"
#include "core/path.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"

namespace quillon::app::ui::ai_panel {

namespace hub = ai::hub;
namespace knowledge = ai::knowledge;
using ai::ChatView;
using ai::ChatViewCx;
using ai::FlashedSource;
using ai::kMiddleDot;
using ai::SiblingShare;
using ai::source_detail;
using ai::source_rows;
using ai::SourceRow;

namespace {

constexpr int kLastNumberedName = 999;

// The picture's file name without its last extension; a name whose only "." leads keeps it.
std::string picture_stem(const std::filesystem::path& name) {
    const std::string text = name.string();
    // Both names consist of dots alone. Without this line ".." would have its last dot found at
    // position 1 and be cut down to ".".
    if (text == "." || text == "..") return text;
    // Only the last dot counts: "scan.v2.png" gives "scan.v2", while ".png" has its dot at 0 and
    // stays whole.
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0) return text;
    return text.substr(0, dot);
}

// Creates the first free name of the stem in `folder`: the open file and its name.
std::expected<std::pair<int, std::string>, std::string> create_text_file(const std::filesystem::path& folder,
                                                                         const std::string& stem) {
    // The first try carries no number, so the names run "scan.txt", "scan 2.txt", "scan 3.txt".
    // The loop ends early on success or on an error other than a taken name.
    for (int number = 1; number <= kLastNumberedName; ++number) {
        std::string name = number == 1 ? stem + ".txt" : stem + " " + std::to_string(number) + ".txt";
        const std::filesystem::path path = folder / name;
        // O_EXCL together with O_CREAT makes the test for a free name and the creation one step. A
        // file that is already there, even one made by another process a moment ago, gives EEXIST
        // and is never opened or cut short. The process's umask narrows the 0666.
        const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) return std::pair{fd, std::move(name)};
        // Only a taken name is worth another number. A folder that is missing or may not be
        // written to would refuse the next name too, so that error goes straight back.
        if (errno != EEXIST) return std::unexpected(std::string(std::strerror(errno)));
    }
    return std::unexpected(std::string("entity already exists"));
}

// Gives back the bare name of the new file, not its path, since the caller puts it into a notice;
// on failure it gives the error's text.
std::expected<std::string, std::string> write_beside(const std::filesystem::path& picture, std::string_view text) {
    const std::filesystem::path folder = picture.parent_path();
    // A bare "scan.png" has no parent folder and "/a/" has no file name. Both are turned down
    // before anything is created on disk.
    if (folder.empty() || !picture.has_filename()) return std::unexpected(std::string("entity not found"));
    auto created = create_text_file(folder, picture_stem(picture.filename()));
    if (!created) return std::unexpected(std::move(created.error()));
    // The descriptor belongs to this function from here on, so there must be no return before the
    // close below.
    const auto [fd, name] = std::move(*created);
    std::string_view rest = text;
    std::optional<std::string> failure;
    // One write may take fewer bytes than it was offered, so the rest is cut from the front until
    // nothing remains: of 10 bytes with 4 written, 6 are offered next. An empty text skips the
    // loop and leaves an empty file.
    while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0) {
            // A signal came before any byte was taken, so `rest` still stands and the same bytes
            // are offered again.
            if (errno == EINTR) continue;
            failure = std::strerror(errno);
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    // The close comes first in the condition so that it runs after a failed write as well. An
    // earlier write error is kept over one from closing, and an interrupted close does not count
    // as a failure.
    if (::close(fd) != 0 && !failure && errno != EINTR) failure = std::strerror(errno);
    if (failure) return std::unexpected(std::move(*failure));
    return name;
}

}  // namespace

void save_answer_text(hub::AiHub& hub, hub::HubCx& cx, std::size_t index) {
    // The index is tested against the messages as they are now; one past the end returns without a
    // notice and without saving the chat.
    if (index >= hub.chat.messages.size()) return;
    const ::quillon::ai::ChatMessage& message = hub.chat.messages[index];
    // The picture's path is optional and is dereferenced just below, so this test has to come
    // first.
    if (!message.ocr) return;
    auto saved = write_beside(*message.ocr, message.text);
    if (saved) {
        std::string notice = hub::ai_text(hub.copy, "text_saved");
        // Only the first "{name}" is filled in. A text without the placeholder is shown as it
        // stands.
        if (const std::size_t at = notice.find("{name}"); at != std::string::npos)
            notice.replace(at, std::string_view("{name}").size(), *saved);
        hub::push_notice(hub, std::move(notice));
    } else {
        hub::push_notice(hub, std::move(saved.error()));
    }
    // Both outcomes arrive here: the chat is saved and the context notified after a failed write
    // too.
    hub::save_open_chat(hub);
    cx.notify();
}

// ---- The sources list.

namespace {

namespace store = ::quillon::ai;
namespace stdfs = std::filesystem;
using uikit::px;
using uikit::rem;

constexpr auto kSourceTooltipDelay = std::chrono::milliseconds(300);

// An empty HOME counts as unset, so `source_rows` gets either no home at all or a path with
// something in it.
std::optional<stdfs::path> home_folder() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return std::nullopt;
    return stdfs::path(home);
}

using hub::ai_text;

// Scales the alpha the colour already has instead of replacing it: a share of 0.14 gives 0.14 on
// an opaque colour, but 0.07 on one whose alpha is 0.5.
uikit::Rgba at(const uikit::Rgba& colour, float share) {
    return settings::with_alpha(colour, colour.a * share);
}

// Inter 0.625 rem, weight 500, 0.875 rem lines: the caption, the toggle and the details.
template <typename B>
B& small_text(B& box) {
    // Styles the caller's box in place and returns a reference, so the chain can go on with colour
    // and children.
    return box.font_family("Inter").text_size(rem(0.625f)).font_weight(500).line_height(rem(0.875f));
}

// Ties the two halves of the hover effect together: `render_sources` puts this group on the
// caption, and both copies of the text react to it by the same name.
constexpr const char* kCaptionGroup = "ai-sources-caption";

// A text that takes `hovered` while the caption's group is under the pointer. Text colours
// are settled at layout, so the hovered colour is a second copy over the first, faded in.
uikit::Box hover_coloured_text(std::string text, uikit::Rgba hovered) {
    // This copy stays in the normal flow and so gives the pair its size. It sets no colour and
    // takes the caption's.
    uikit::Box resting;
    resting.whitespace_nowrap()
        .group_hover(kCaptionGroup, [](uikit::StylePatch& s) { s.opacity(0); })
        .child(uikit::Text(text));
    // Lies exactly over the first copy and adds nothing to the width, being absolute inside the
    // `relative` parent below. The text is moved here, so the first copy has to be built before
    // this one.
    uikit::Box lit;
    lit.absolute()
        .inset(px(0))
        .whitespace_nowrap()
        .text_color(hovered)
        .opacity(0)
        .group_hover(kCaptionGroup, [](uikit::StylePatch& s) { s.opacity(1); })
        .child(uikit::Text(std::move(text)));
    uikit::Box both;
    both.relative().child(std::move(resting)).child(std::move(lit));
    return both;
}

std::optional<SiblingShare> sibling_share(const hub::AiHub& hub, const settings::CopyCatalog& catalog) {
    // Either pointer may be null, and then the rows are worked out with no sibling to compare
    // against.
    if (!hub.knowledge || !hub.knowledge->shared_knowledge) return std::nullopt;
    knowledge::SharedKnowledge shared = knowledge::knowledge_status_snapshot(*hub.knowledge->shared_knowledge);
    if (!shared.linked) return std::nullopt;
    return SiblingShare{.roots = std::move(shared.sibling_roots), .label = ai_text(catalog, "source_from_tarnwel")};
}

uikit::Box lead_box(const SourceRow& row, const settings::ExtendedPalette& palette) {
    uikit::Box lead;
    lead.size(px(20)).shrink_0().flex_row().items_center().justify_center().rounded(6);
    lead.font_family("Inter").text_size(rem(0.625f)).line_height(rem(0.875f));
    // Besides choosing the look, this guards `front()`, which must not be called on an empty list.
    // A row cited as 2 and 5 shows "2".
    if (row.cites.empty()) {
        lead.child(ui::components::icon(fs::Icon::FileText, fs::IconWeight::Regular, palette.text_muted, 13));
    } else {
        lead.bg(at(palette.accent_solid, 0.14f))
            .text_color(palette.accent_solid)
            .font_weight(600)
            .child(uikit::Text(std::to_string(row.cites.front())));
    }
    return lead;
}

uikit::Box source_row(const SourceRow& row, std::size_t m, bool flashed, const settings::ExtendedPalette& palette,
                      settings::Theme look, uikit::Window& window, ChatViewCx& cx) {
    const std::string detail = source_detail(row);
    // Built from the answer's number and the source's own index, not its place in the list: source
    // 2 of answer 4 is "ai-source-4-2".
    const uikit::ElementId id(fmt::format("ai-source-{}-{}", m, row.index));

    uikit::Box name;
    name.truncate()
        .font_family("Inter")
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .text_color(palette.text)
        .child(uikit::Text(row.name));
    uikit::Box text;
    // The zero basis and zero minimum width let this column become narrower than its text; without
    // them a long name would push the row wider instead of being truncated.
    text.grow(1).shrink(1).basis(px(0)).min_w(px(0)).flex_col().child(std::move(name));
    if (!detail.empty()) {
        uikit::Box line;
        small_text(line).truncate().text_color(palette.text_muted).child(uikit::Text(detail));
        text.child(std::move(line));
    }

    uikit::Box box;
    box.id(id)
        .role(uikit::Role::Link)
        .accessible_name(detail.empty() ? row.name : row.name + " " + detail)
        .min_h(px(36))
        .padding_y(rem(0.25f))
        .padding_x(rem(0.5f))
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .rounded(7)
        .cursor(uikit::CursorStyle::PointingHand);
    if (flashed) box.bg(at(palette.accent_solid, 0.16f));
    // The click listener holds its own copy of the path, because the row lives in a local list of
    // `render_sources` that is gone by the time of a click.
    box.hover([fill = palette.accent_wash](uikit::StylePatch& s) { s.bg(fill); })
        .child(lead_box(row, palette))
        .child(std::move(text))
        .on_click(cx.listener([path = row.path.native()](ChatView& view, const uikit::ClickEvent&, uikit::EventCx&,
                                                         ChatViewCx& vcx) { on_open_path(view, vcx, path); }));
    uikit::tooltip(window, box, id, kSourceTooltipDelay, ui::components::tooltip_builder(shown(row.path), look));
    return box;
}

}  // namespace

uikit::Element render_sources(ChatView& view, std::size_t m, const store::ChatMessage& message,
                              const settings::ExtendedPalette& palette, uikit::Window& window, ChatViewCx& cx) {
    const std::vector<SourceRow> rows =
        source_rows(message.text, message.sources, home_folder(), sibling_share(cx.read(view.hub), view.catalog));
    const std::size_t count = rows.size();
    // Three sources are simply listed; the fourth brings the toggle.
    const bool togglable = count > kCollapsedSources;
    // A list too short to toggle counts as open whatever the view's set holds, so the rest of the
    // function needs only this one flag.
    const bool all_shown = !togglable || view.expanded_sources.contains(m);
    const settings::Theme look = view.dark ? settings::Theme::dark : settings::Theme::light;
    const std::string word = ai_text(view.catalog, "sources");
    // Makes a new listener on each call, since the caption and the button at the bottom each need
    // one. The listener keeps `m` by value and may outlive this call; the outer lambda works by
    // reference and must not.
    auto toggle = [&] {
        return cx.listener([m](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) {
            toggle_sources(v, vcx, m);
        });
    };

    uikit::Box caption;
    caption.id(uikit::ElementId(fmt::format("ai-sources-{}", m)))
        .role(uikit::Role::Button)
        .accessible_name(fmt::format("{} {}", word, count))
        .flex_row()
        .items_center()
        .gap(rem(0.25f))
        .padding_x(rem(0.25f));
    small_text(caption).text_color(palette.text_faint);
    // Only the visible caption is in capitals; the accessible name above keeps the catalog's own
    // spelling.
    std::string caption_text = fmt::format("{}{}{}", unicode::to_upper_full(word), kMiddleDot, count);
    if (!togglable) {
        caption.child(uikit::Text(std::move(caption_text)));
    } else {
        uikit::Svg caret = ui::components::icon(fs::Icon::CaretDown, fs::IconWeight::Regular, palette.text_muted, 10);
        // The caret is unturned while the list is open and takes a quarter turn while it is
        // collapsed.
        caret.transform(all_shown ? 0.0f : -std::numbers::pi_v<float> / 2);
        caption.group(kCaptionGroup)
            .child(hover_coloured_text(std::move(caption_text), palette.text))
            .child(std::move(caret))
            .cursor(uikit::CursorStyle::PointingHand)
            .on_click(toggle());
    }

    uikit::Box box;
    box.flex_col().rounded(10).bg(palette.canvas).border(1).border_color(at(palette.border, 0.5f)).p(rem(0.25f));
    // Stays within the rows: a collapsed list has at least four of them, so its first three exist.
    const std::size_t shown_rows = all_shown ? count : kCollapsedSources;
    for (std::size_t r = 0; r < shown_rows; ++r) {
        // Compared by answer and by the source's own index, because `r` is only the place in this
        // list.
        const bool flashed = view.flashed_source == FlashedSource{.message = m, .source = rows[r].index};
        box.child(source_row(rows[r], m, flashed, palette, look, window, cx));
    }
    if (togglable) {
        // The subtraction cannot wrap, as a togglable list has more than three rows: with 7 the
        // label counts 4.
        std::string label = all_shown ? ai_text(view.catalog, "sources_fewer")
                                      : settings::fill_placeholder(ai_text(view.catalog, "sources_more"), "{count}",
                                                                   std::to_string(count - kCollapsedSources));
        uikit::Box more;
        more.id(uikit::ElementId(fmt::format("ai-sources-more-{}", m)))
            .role(uikit::Role::Button)
            .accessible_name(label)
            .h(px(26))
            .padding_x(rem(0.5f))
            .flex_row()
            .items_center()
            .rounded(7)
            .cursor(uikit::CursorStyle::PointingHand);
        small_text(more)
            .text_color(palette.accent_solid)
            .hover([fill = palette.accent_wash](uikit::StylePatch& s) { s.bg(fill); })
            .child(uikit::Text(std::move(label)))
            .on_click(toggle());
        box.child(std::move(more));
    }

    uikit::Box column;
    column.flex_col().gap(rem(0.25f)).child(std::move(caption)).child(std::move(box));
    return uikit::Element(std::move(column));
}

}  // namespace quillon::app::ui::ai_panel
