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

using namespace app::ai;

namespace {

constexpr std::size_t kLongestCitation = 120;
constexpr int kLastNumberedName = 999;

// A decimal number of 32 bits without sign, an optional "+" before it.
std::optional<std::uint32_t> citation_number(std::string_view piece) {
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    for (const char c : piece)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

std::optional<std::vector<std::uint32_t>> citation_numbers(std::string_view content) {
    std::vector<std::uint32_t> numbers;
    for (;;) {
        const std::size_t comma = content.find(',');
        const auto number = citation_number(trim(content.substr(0, comma)));
        if (!number) return std::nullopt;
        numbers.push_back(*number);
        if (comma == std::string_view::npos) return numbers;
        content.remove_prefix(comma + 1);
    }
}

// The picture's file name without its last extension; a name whose only "." leads keeps it.
std::string picture_stem(const std::filesystem::path& name) {
    const std::string text = name.string();
    if (text == "." || text == "..") return text;
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0) return text;
    return text.substr(0, dot);
}

// Creates the first free name of the stem in `folder`: the open file and its name.
std::expected<std::pair<int, std::string>, std::string> create_text_file(const std::filesystem::path& folder,
                                                                         const std::string& stem) {
    for (int number = 1; number <= kLastNumberedName; ++number) {
        std::string name = number == 1 ? stem + ".txt" : stem + " " + std::to_string(number) + ".txt";
        const std::filesystem::path path = folder / name;
        const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) return std::pair{fd, std::move(name)};
        if (errno != EEXIST) return std::unexpected(std::string(std::strerror(errno)));
    }
    return std::unexpected(std::string("entity already exists"));
}

std::expected<std::string, std::string> write_beside(const std::filesystem::path& picture, std::string_view text) {
    const std::filesystem::path folder = picture.parent_path();
    if (folder.empty() || !picture.has_filename()) return std::unexpected(std::string("entity not found"));
    auto created = create_text_file(folder, picture_stem(picture.filename()));
    if (!created) return std::unexpected(std::move(created.error()));
    const auto [fd, name] = std::move(*created);
    std::string_view rest = text;
    std::optional<std::string> failure;
    while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            failure = std::strerror(errno);
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::close(fd) != 0 && !failure && errno != EINTR) failure = std::strerror(errno);
    if (failure) return std::unexpected(std::move(*failure));
    return name;
}

}  // namespace

std::vector<CitationMarker> answer_sources(std::string_view text) {
    std::vector<CitationMarker> markers;
    std::size_t from = 0;
    for (;;) {
        const std::size_t open = text.find('[', from);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find(']', open + 1);
        if (close == std::string_view::npos) break;
        from = close + 1;
        const std::string_view content = text.substr(open + 1, close - open - 1);
        const bool link = close + 1 < text.size() && text[close + 1] == '(';
        if (content.empty() || content.size() > kLongestCitation || link || content.contains('[')) continue;
        CitationMarker marker{.start = open, .end = close + 1, .cites = std::string(trim(content))};
        if (auto numbers = citation_numbers(content)) marker.cites = std::move(*numbers);
        markers.push_back(std::move(marker));
    }
    return markers;
}

void save_answer_text(hub::AiHub& hub, hub::HubCx& cx, std::size_t index) {
    if (index >= hub.chat.messages.size()) return;
    const ::quillon::ai::ChatMessage& message = hub.chat.messages[index];
    if (!message.ocr) return;
    auto saved = write_beside(*message.ocr, message.text);
    if (saved) {
        std::string notice = hub::ai_text(hub.copy, "text_saved");
        if (const std::size_t at = notice.find("{name}"); at != std::string::npos)
            notice.replace(at, std::string_view("{name}").size(), *saved);
        hub::push_notice(hub, std::move(notice));
    } else {
        hub::push_notice(hub, std::move(saved.error()));
    }
    hub::save_open_chat(hub);
    cx.notify();
}

// ---- The sources list.

namespace {

namespace store = ::quillon::ai;
namespace stdfs = std::filesystem;
using uikit::px;
using uikit::rem;

template <typename Range, typename Value>
bool contains(const Range& range, const Value& value) {
    return std::ranges::find(range, value) != std::ranges::end(range);
}

constexpr std::string_view kMiddleDot = " \u00b7 ";
constexpr std::size_t kShownFolderNames = 3;
constexpr auto kSourceTooltipDelay = std::chrono::milliseconds(300);

bool is_normal_name(const stdfs::path& component) {
    return !component.empty() && component != "." && component != ".." && !component.has_root_directory();
}

std::vector<std::string> normal_names(const stdfs::path& path) {
    std::vector<std::string> names;
    for (const stdfs::path& component : path)
        if (is_normal_name(component)) names.push_back(lossy_utf8(component.native()));
    return names;
}

std::string joined(std::span<const std::string> names) {
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty()) out += '/';
        out += name;
    }
    return out;
}

// All the names, or "…/" and the last three of four or more.
std::string shortened(std::span<const std::string> names) {
    if (names.size() <= kShownFolderNames) return joined(names);
    return "\u2026/" + joined(names.last(kShownFolderNames));
}

std::optional<stdfs::path> home_folder() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return std::nullopt;
    return stdfs::path(home);
}

using hub::ai_text;

uikit::Rgba at(const uikit::Rgba& colour, float share) {
    return settings::with_alpha(colour, colour.a * share);
}

// Inter 0.625 rem, weight 500, 0.875 rem lines: the caption, the toggle and the details.
template <typename B>
B& small_text(B& box) {
    return box.font_family("Inter").text_size(rem(0.625f)).font_weight(500).line_height(rem(0.875f));
}

constexpr const char* kCaptionGroup = "ai-sources-caption";

// A text that takes `hovered` while the caption's group is under the pointer. Text colours
// are settled at layout, so the hovered colour is a second copy over the first, faded in.
uikit::Box hover_coloured_text(std::string text, uikit::Rgba hovered) {
    uikit::Box resting;
    resting.whitespace_nowrap()
        .group_hover(kCaptionGroup, [](uikit::StylePatch& s) { s.opacity(0); })
        .child(uikit::Text(text));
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
    if (!hub.knowledge || !hub.knowledge->shared_knowledge) return std::nullopt;
    knowledge::SharedKnowledge shared = knowledge::knowledge_status_snapshot(*hub.knowledge->shared_knowledge);
    if (!shared.linked) return std::nullopt;
    return SiblingShare{.roots = std::move(shared.sibling_roots), .label = ai_text(catalog, "source_from_tarnwel")};
}

uikit::Box lead_box(const SourceRow& row, const settings::ExtendedPalette& palette) {
    uikit::Box lead;
    lead.size(px(20)).shrink_0().flex_row().items_center().justify_center().rounded(6);
    lead.font_family("Inter").text_size(rem(0.625f)).line_height(rem(0.875f));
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
    box.hover([fill = palette.accent_wash](uikit::StylePatch& s) { s.bg(fill); })
        .child(lead_box(row, palette))
        .child(std::move(text))
        .on_click(cx.listener([path = row.path.native()](ChatView& view, const uikit::ClickEvent&, uikit::EventCx&,
                                                         ChatViewCx& vcx) { on_open_path(view, vcx, path); }));
    uikit::tooltip(window, box, id, kSourceTooltipDelay, ui::components::tooltip_builder(shown(row.path), look));
    return box;
}

}  // namespace

std::string source_name(const stdfs::path& path) {
    const stdfs::path last = path.filename();
    if (is_normal_name(last)) return lossy_utf8(last.native());
    return shown(path);
}

std::string source_folder_line(const stdfs::path& path, const std::optional<stdfs::path>& home) {
    if (!path.has_relative_path()) return {};  // the root, or nothing at all
    const stdfs::path parent = path.parent_path();
    if (home) {
        if (const std::optional<std::string> rest = path_below(parent.native(), home->native())) {
            const std::vector<std::string> names = normal_names(stdfs::path(*rest));
            return names.empty() ? std::string("~") : "~/" + shortened(names);
        }
    }
    const std::vector<std::string> names = normal_names(parent);
    if (names.empty()) return shown(parent);
    if (parent.is_absolute() && names.size() <= kShownFolderNames) return "/" + joined(names);
    return shortened(names);
}

std::vector<SourceRow> source_rows(std::string_view text, std::span<const store::Source> sources,
                                   const std::optional<stdfs::path>& home, const std::optional<SiblingShare>& sibling) {
    const std::string_view visible = store::visible_answer_text(text);
    std::vector<std::uint32_t> cited_numbers;
    std::vector<std::string> cited_names;
    for (const CitationMarker& marker : answer_sources(visible)) {
        if (const auto* numbers = std::get_if<std::vector<std::uint32_t>>(&marker.cites)) {
            for (const std::uint32_t number : *numbers)
                if (!contains(cited_numbers, number)) cited_numbers.push_back(number);
        } else {
            cited_names.push_back(unicode::to_lower_full(std::get<std::string>(marker.cites)));
        }
    }
    const std::string lower_text = unicode::to_lower_full(visible);

    std::vector<SourceRow> rows;
    rows.reserve(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const store::Source& source = sources[i];
        SourceRow row{
            .path = source.path,
            .name = source_name(source.path),
            .folder = source_folder_line(source.path, home),
            .cites = source.cites,
            .heading = source.heading,
            .index = i,
        };
        const std::string lower_name = unicode::to_lower_full(row.name);
        row.cited = std::ranges::any_of(row.cites, [&](std::uint32_t n) { return contains(cited_numbers, n); }) ||
                    contains(cited_names, lower_name) || lower_text.find(lower_name) != std::string::npos;
        if (sibling &&
            std::ranges::any_of(sibling->roots, [&](const stdfs::path& root) { return path_within(row.path, root); })) {
            row.folder = row.folder.empty() ? sibling->label : row.folder + std::string(kMiddleDot) + sibling->label;
        }
        rows.push_back(std::move(row));
    }
    std::ranges::stable_partition(rows, &SourceRow::cited);
    return rows;
}

std::string source_detail(const SourceRow& row) {
    const bool has_heading = row.heading && !row.heading->empty();
    if (!has_heading) return row.folder;
    if (row.folder.empty()) return *row.heading;
    return row.folder + std::string(kMiddleDot) + *row.heading;
}

uikit::Element render_sources(ChatView& view, std::size_t m, const store::ChatMessage& message,
                              const settings::ExtendedPalette& palette, uikit::Window& window, ChatViewCx& cx) {
    const std::vector<SourceRow> rows =
        source_rows(message.text, message.sources, home_folder(), sibling_share(cx.read(view.hub), view.catalog));
    const std::size_t count = rows.size();
    const bool togglable = count > kCollapsedSources;
    const bool all_shown = !togglable || view.expanded_sources.contains(m);
    const settings::Theme look = view.dark ? settings::Theme::dark : settings::Theme::light;
    const std::string word = ai_text(view.catalog, "sources");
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
    std::string caption_text = fmt::format("{}{}{}", unicode::to_upper_full(word), kMiddleDot, count);
    if (!togglable) {
        caption.child(uikit::Text(std::move(caption_text)));
    } else {
        uikit::Svg caret = ui::components::icon(fs::Icon::CaretDown, fs::IconWeight::Regular, palette.text_muted, 10);
        caret.transform(all_shown ? 0.0f : -std::numbers::pi_v<float> / 2);
        caption.group(kCaptionGroup)
            .child(hover_coloured_text(std::move(caption_text), palette.text))
            .child(std::move(caret))
            .cursor(uikit::CursorStyle::PointingHand)
            .on_click(toggle());
    }

    uikit::Box box;
    box.flex_col().rounded(10).bg(palette.canvas).border(1).border_color(at(palette.border, 0.5f)).p(rem(0.25f));
    const std::size_t shown_rows = all_shown ? count : kCollapsedSources;
    for (std::size_t r = 0; r < shown_rows; ++r) {
        const bool flashed = view.flashed_source == FlashedSource{.message = m, .source = rows[r].index};
        box.child(source_row(rows[r], m, flashed, palette, look, window, cx));
    }
    if (togglable) {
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
