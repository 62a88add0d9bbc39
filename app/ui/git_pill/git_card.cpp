/*
 * Turns a git state into finished texts and figures, then draws them as a tooltip card with an
 * animated ring. build_git_card resolves the catalog texts and leaves absent facts as empty
 * optionals, which later decide the parts that are drawn. new_git_card stamps the opening time on
 * its own copy, and the returned builder hands that copy to render_git_card. The ring's shape, the
 * count cells and the accessible label are derived from the card alone, so they can be tested
 * without a window. Painting happens later through a canvas callback, which measures the sweep
 * from the opening time.
 */
#include "app/ui/git_pill/git_card.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "app/settings/format.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/circles.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/git_pill/git_pill.h"
#include "core/utf8.h"
#include "uikit/app.h"
#include "uikit/element/text.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"
#include "uikit/scene/path.h"

namespace quillon::app::ui::git_pill {

namespace {

namespace stdfs = std::filesystem;
using uikit::px;
using uikit::rem;

constexpr float kPi = std::numbers::pi_v<float>;
// The ring test draws at 200 ms and 420 ms and expects no further frame at the second, so a longer
// sweep has to change there too.
constexpr double kRingSweepSeconds = 0.42;
constexpr std::int64_t kStaleFetchSeconds = 86'400;

// The brace lists in card_colours fill these fields by position. Moving a field means moving its
// value in both the dark and the light list, since the types are all alike and a mix-up would
// still compile.
struct CardColours {
    uikit::Rgba background, border, text, muted, faint, green, clean_bg, amber, grey_arc, unknown_bg;
};

CardColours card_colours(bool dark) {
    using uikit::rgb8;
    if (dark)
        return {rgb8(0x34312B), rgb8(0x35312B), rgb8(0xEAE6DD), rgb8(0xA29A8C), rgb8(0x6E675C),
                rgb8(0x9FBFAE), rgb8(0x2C3429), rgb8(0xC9A15E), rgb8(0xA29A8C), rgb8(0x262320)};
    return {rgb8(0xFFFDFA), rgb8(0xE3E0DA), rgb8(0x2A2723), rgb8(0x686053), rgb8(0xA39B8E),
            rgb8(0x3D6B55), rgb8(0xE3EEE6), rgb8(0x9E7636), rgb8(0x88806F), rgb8(0xFAF8F5)};
}

// The background moved 16 % of the way toward the amber, channel by channel.
uikit::Rgba file_chip_background(const CardColours& c) {
    // Works in either direction. On a 0 to 255 scale, the dark background's red of 52 moves toward
    // 201 and lands near 76, while the light one's 255 falls toward 158 and lands near 239.
    const auto step = [](float from, float to) { return from + 0.16f * (to - from); };
    return {step(c.background.r, c.amber.r), step(c.background.g, c.amber.g), step(c.background.b, c.amber.b), 1};
}

// Yields the last path component, so "/work/quillon" gives "quillon". The filename is empty for
// "/" and for a path ending in a slash, and those give an empty name, as do "." and "..". An empty
// name is skipped when the accessible label is joined.
std::string last_normal_name(const stdfs::path& root) {
    const stdfs::path name = root.filename();
    if (name.empty() || name == "." || name == "..") return {};
    return lossy_utf8(name.native());
}

// Whole Unix seconds, with a clock set before 1970 read as zero so that ages are never measured
// from a negative time.
std::int64_t wall_seconds_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// Text in the card's font at one size.
template <typename B>
B& card_text(B& b, float size_rem, float line_rem, float weight) {
    b.font_family("Inter").font_weight(weight).text_size(rem(size_rem)).line_height(rem(line_rem));
    return b;
}

// A flex child normally refuses to get narrower than its content. The zero minimum width lets a
// long name or commit subject shrink, which is what gives the truncation something to cut.
uikit::Box one_line(std::string text) {
    uikit::Box b;
    b.whitespace_nowrap().truncate().min_w(px(0)).child(uikit::Text(std::move(text)));
    return b;
}

// Paints in layers: the track first, then the arc over it, then round dots on the arc's ends, and
// last the amber dot for changes. The ring test counts these paths, so an added or dropped layer
// shows up there.
void paint_ring(const GitCard& card, uikit::Bounds<float> bounds, uikit::PaintCx& cx) {
    const CardColours colours = card_colours(card.dark);
    const GitRing ring = git_card_ring(card);
    const double elapsed = std::chrono::duration<double>(cx.window().app().now() - card.opened).count();
    // The clamp holds the sweep at its start for a negative elapsed time and at its end for a card
    // that has been open longer than the sweep.
    const double t = std::clamp(elapsed / kRingSweepSeconds, 0.0, 1.0);
    // The ring keeps itself moving by asking for the next frame while it is unfinished. Without
    // the condition an open card would redraw for as long as it is shown.
    if (t < 1) cx.window().request_frame();
    // Cubic ease-out: fast at first, slow at the end. Halfway through, at 0.21 s, t is 0.5 and the
    // eased value is already 0.875, so a fraction of 0.8 has swept 0.7 of the circle.
    const float eased = static_cast<float>(1 - std::pow(1 - t, 3));
    const uikit::Point<float> centre{bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
    constexpr float radius = 16.5f;
    constexpr float width = 3;
    components::paint_ring(cx, colours.border, centre, radius, width);
    if (!ring.arc) return;
    const uikit::Rgba arc_colour = ring.grey ? colours.grey_arc : colours.green;
    const float sweep = ring.fraction * eased;
    // An arc this long has its ends practically touching, so a closed circle replaces the arc and
    // its end dots. No amber dot is lost by returning here: a fraction of 1 requires zero changed
    // files, and the other fractions stop at 0.8.
    if (sweep > 0.995f) {
        components::paint_ring(cx, arc_colour, centre, radius, width);
        return;
    }
    if (sweep > 0) {
        // A quarter turn back from the angle's zero puts the start at the top of the ring, the
        // same point that move_to uses. The end point below is computed from the same angles, so
        // the dots sit exactly on the arc's ends.
        const float start = -kPi / 2;
        const float angle = sweep * 2 * kPi;
        uikit::PathBuilder path;
        path.move_to({centre.x, centre.y - radius}).arc(centre, radius, start, angle);
        cx.paint_path(path.stroke(width, 4, 0.1f), arc_colour);
        components::paint_dot(cx, arc_colour, {centre.x, centre.y - radius}, 1.5f);
        const uikit::Point<float> end{centre.x + radius * std::cos(start + angle),
                                      centre.y + radius * std::sin(start + angle)};
        components::paint_dot(cx, arc_colour, end, 1.5f);
        // The amber dot is wider than the stroke's 1.5 px half width and is painted after the end
        // dot, so it covers it. It grows with the sweep up to 2.6 px.
        if (ring.dot) components::paint_dot(cx, colours.amber, end, 2.6f * eased);
    } else if (ring.dot) {
        components::paint_dot(cx, colours.amber, {centre.x, centre.y - radius}, 2.6f * eased);
    }
}

// Picks one of three looks, or returns an empty element when the number of files is not known; the
// caller tests for that and adds no chip.
uikit::Element status_chip(const GitCard& card, const CardColours& colours) {
    std::string text;
    uikit::Rgba ink;
    uikit::Rgba fill;
    // Tested before the count, because an unanswered state can still carry a file count of zero
    // and would otherwise be shown as clean.
    if (card.unanswered) {
        text = card.unknown_text;
        ink = colours.muted;
        fill = colours.unknown_bg;
    } else if (card.file_count == 0u) {
        text = card.clean_text;
        ink = colours.green;
        fill = colours.clean_bg;
    } else if (card.file_count) {
        text =
            settings::fill_placeholder(card.file_count_template, "{count}", settings::format_count(*card.file_count));
        ink = colours.amber;
        fill = file_chip_background(colours);
    } else {
        return {};
    }
    uikit::Box chip;
    chip.id("git-card-status").rounded(9999).ml(px(2)).padding_x(px(6)).shrink_0().text_color(ink).bg(fill);
    card_text(chip, 0.6875f, 0.875f, 500).whitespace_nowrap().child(uikit::Text(std::move(text)));
    return uikit::Element(std::move(chip));
}

}  // namespace

uikit::Rgba git_change_colour(bool dark) {
    return card_colours(dark).amber;
}

// Fills everything except `opened`, which new_git_card sets. Taking `now` as an argument keeps the
// ages and the stale check repeatable in tests.
GitCard build_git_card(const places::GitState& state, const settings::CopyCatalog& catalog, bool dark,
                       std::int64_t now) {
    const auto text = [&](std::string_view key) { return settings::copy_text(catalog, "git", key); };
    GitCard card;
    // With 2 staged, 3 unstaged, 1 untracked and no conflicted files this becomes (2, 4). When the
    // changes are absent the optional stays empty, which removes the counts row and the ring's arc
    // instead of showing zeros.
    if (state.changes)
        card.counts = std::pair{state.changes->staged,
                                state.changes->unstaged + state.changes->untracked + state.changes->conflicted};
    card.file_count = state.entries;
    if (state.root) card.folder_name = last_normal_name(*state.root);
    // A branch name is shown as it is, while a detached head's text goes into the catalog's
    // sentence. An unknown head leaves the text empty.
    switch (state.head.kind) {
        case places::GitHead::Kind::branch:
            card.head_text = state.head.text;
            break;
        case places::GitHead::Kind::detached:
            card.head_text = settings::fill_placeholder(text("card_detached"), "{hash}", state.head.text);
            break;
        case places::GitHead::Kind::unknown:
            break;
    }
    card.push_text = text("card_push");
    card.pull_text = text("card_pull");
    card.staged_text = text("card_staged");
    card.changed_text = text("card_changed");
    card.clean_text = text("card_status_clean");
    // The singular text is chosen for exactly 1. Zero, larger counts and an absent count all take
    // the plural one, and the placeholder is filled later by the chip and the label.
    card.file_count_template = text(card.file_count == 1u ? "card_status_file" : "card_status_files");
    card.unknown_text = text("card_status_unknown");
    card.unanswered_text = text("card_unanswered");
    card.copy_text = text("card_copy");
    // Without a file count no claim is made about the upstream. Otherwise a named upstream wins,
    // then ahead and behind figures without a name, and the text for no remote is what remains.
    if (card.file_count) {
        if (state.upstream)
            card.upstream_line = settings::fill_placeholder(text("card_tracks"), "{upstream}", *state.upstream);
        else if (state.ahead_behind)
            card.upstream_line = text("card_tracks_unnamed");
        else
            card.upstream_line = text("card_no_remote");
    }
    // The remote line is a warning, so a recent fetch adds none. A missing or negative fetch time
    // counts as never fetched; an age of exactly 86,400 seconds is still recent and 86,401 is
    // stale.
    if (state.ahead_behind) {
        const bool fetched = state.fetched_at && state.fetched_at->seconds >= 0;
        if (!fetched)
            card.remote_check_line = text("card_never_fetched");
        else if (now - state.fetched_at->seconds > kStaleFetchSeconds)
            card.remote_check_line = settings::fill_placeholder(text("card_stale"), "{age}",
                                                                format_age(state.fetched_at->seconds, now, catalog));
    }
    if (state.last_commit)
        card.last_commit = GitCard::Commit{state.last_commit->subject, state.last_commit->short_hash,
                                           format_age(state.last_commit->time, now, catalog)};
    card.sync = state.ahead_behind;
    card.detached = state.head.kind == places::GitHead::Kind::detached;
    card.unanswered = state.unanswered;
    card.dark = dark;
    return card;
}

GitCard build_git_card(const places::GitState& state, const settings::CopyCatalog& catalog, bool dark) {
    return build_git_card(state, catalog, dark, wall_seconds_now());
}

// The opening time is taken once, here, and the closure owns the copy. Repeated calls of the
// builder therefore continue the same sweep, whereas stamping inside the closure would restart the
// ring on each draw.
std::function<uikit::Element(uikit::Window&)> new_git_card(uikit::App& app, const GitCard& card) {
    GitCard shown = card;
    shown.opened = app.now();
    return [shown = std::move(shown)](uikit::Window& window) { return render_git_card(window, shown); };
}

// Missing counts are read as zeros here, so callers check `counts` first if they must not present
// them as real figures.
std::vector<GitCardCount> git_card_counts(const GitCard& card) {
    using Tone = GitCardCount::Tone;
    const auto [staged, changed] = card.counts.value_or(std::pair<std::uint64_t, std::uint64_t>{0, 0});
    // An unknown figure becomes a dash and a known zero stays "0", both in the quiet tone. The
    // glyph is kept as a view, so it has to outlive the cell; the string literals passed below do.
    const auto sync_cell = [&](std::optional<std::uint32_t> n, const std::string& label, std::string_view glyph) {
        if (!n) return GitCardCount{"—", label, glyph, Tone::quiet};
        return GitCardCount{settings::format_count(*n), label, glyph, *n > 0 ? Tone::normal : Tone::quiet};
    };
    return {
        sync_cell(card.sync ? std::optional(card.sync->first) : std::nullopt, card.push_text, "↑"),
        sync_cell(card.sync ? std::optional(card.sync->second) : std::nullopt, card.pull_text, "↓"),
        GitCardCount{settings::format_count(staged), card.staged_text, "✓", staged > 0 ? Tone::normal : Tone::quiet},
        GitCardCount{settings::format_count(changed), card.changed_text, "●",
                     changed > 0 ? Tone::attention : Tone::quiet},
    };
}

// The fraction is set even when there is no arc to draw, so painting has to check `arc` before
// using it.
GitRing git_card_ring(const GitCard& card) {
    GitRing ring;
    ring.arc = card.counts.has_value();
    ring.dot = card.counts && card.counts->second > 0;
    // No ahead and behind figures means nothing to measure, so the ring shows a short grey stub.
    if (!card.sync) {
        ring.fraction = 0.15f;
        ring.grey = true;
    } else if (card.counts && card.counts->first == 0 && card.counts->second == 0 && card.sync->first == 0 &&
               card.sync->second == 0) {
        ring.fraction = 1.0f;
    } else {
        // Each commit ahead or behind shortens the arc. None moved, with local changes, gives 2.4
        // / 3 = 0.8; one gives 0.6 and three give 0.4. From 13 on the floor of 0.15 applies, so
        // the arc never vanishes. The sum is made in double, so two large counts cannot wrap.
        const double moved = static_cast<double>(card.sync->first) + static_cast<double>(card.sync->second);
        ring.fraction = static_cast<float>(std::max(0.15, 2.4 / (moved + 3)));
    }
    return ring;
}

// Collects the texts in the card's order from top to bottom. The status joins the head's line, as
// the chip does on screen, and optional parts are left out under the same conditions as their
// boxes.
std::string git_card_label(const GitCard& card) {
    std::vector<std::string> lines;
    lines.push_back(card.folder_name);
    std::string head = card.head_text;
    if (card.upstream_line) head += " " + *card.upstream_line;
    if (card.file_count)
        head += ", " + (*card.file_count == 0 ? card.clean_text
                                              : settings::fill_placeholder(card.file_count_template, "{count}",
                                                                           std::to_string(*card.file_count)));
    lines.push_back(std::move(head));
    if (card.unanswered) lines.push_back(card.unanswered_text);
    if (card.counts) {
        std::string cells;
        for (const GitCardCount& cell : git_card_counts(card)) {
            if (!cells.empty()) cells += " · ";
            cells += cell.figure + " " + cell.label;
        }
        lines.push_back(std::move(cells));
    }
    if (card.remote_check_line) lines.push_back(*card.remote_check_line);
    if (card.last_commit)
        lines.push_back(card.last_commit->subject + " · " + card.last_commit->short_hash + " · " +
                        card.last_commit->age);
    lines.push_back(card.copy_text);
    std::string label;
    for (const std::string& line : lines) {
        // Empty texts are dropped before the separator is added, so a missing folder name does not
        // leave a leading or doubled comma.
        if (line.empty()) continue;
        if (!label.empty()) label += ", ";
        label += line;
    }
    return label;
}

uikit::Box git_card_divider(bool dark) {
    uikit::Box rule;
    // The negative margins cancel the card's 20 px side padding so the rule reaches both edges. A
    // change to that padding has to be made here as well.
    rule.h(px(1)).ml(px(-20)).mr(px(-20)).bg(card_colours(dark).border);
    return rule;
}

// Builds the tree from top to bottom, adding each optional part just when its field is filled.
uikit::Element render_git_card(uikit::Window& window, const GitCard& card) {
    const CardColours colours = card_colours(card.dark);

    // The canvas keeps its own copy of the card because the callback travels with the returned
    // element and runs after this function has ended.
    uikit::Canvas ring([card](uikit::Bounds<float> bounds, uikit::PaintCx& cx) { paint_ring(card, bounds, cx); });
    ring.id("git-card-ring").w(px(38)).h(px(38)).shrink_0();

    uikit::Box title = one_line(card.folder_name);
    card_text(title, 0.875f, 1.125f, 600);

    uikit::Box head_line;
    head_line.flex_row().items_center().gap(rem(0.25f)).text_color(colours.muted).min_w(px(0));
    card_text(head_line, 0.75f, 1, 400);
    uikit::Box head = one_line(card.head_text);
    // About 190 px remain beside the ring: 280 less two paddings of 20, the ring's 38 and the gap
    // of 12. The cap keeps a long branch name from taking all of it from the upstream and the
    // chip.
    head.font_family("DejaVu Sans Mono").max_w(px(140));
    head_line.child(std::move(head));
    if (card.upstream_line) head_line.child(one_line(*card.upstream_line));
    if (uikit::Element chip = status_chip(card, colours)) head_line.child(std::move(chip));

    uikit::Box heading;
    heading.flex_col().min_w(px(0)).shrink(1).grow(1).child(std::move(title)).child(std::move(head_line));
    uikit::Box header;
    header.flex_row().items_center().gap(px(12)).child(std::move(ring)).child(std::move(heading));

    uikit::Box root;
    root.id("git-card")
        .accessible_name(git_card_label(card))
        .flex_col()
        .w(px(280))
        .pt(px(18))
        .pr(px(20))
        .pb(px(6))
        .pl(px(20))
        .rounded(16)
        .border(1)
        .border_color(colours.border)
        .bg(colours.background)
        .shadow(components::large_shadow())
        .text_color(colours.text);
    root.child(std::move(header));

    if (card.counts) {
        uikit::Box row;
        row.id("git-card-counts").flex_row().justify_between().items_start().mt(px(16)).text_color(colours.muted);
        card_text(row, 0.75f, 1, 400);
        for (const GitCardCount& cell : git_card_counts(card)) {
            uikit::Box figure;
            figure.font_family("Inter")
                .font_weight(500)
                .text_size(rem(0.8125f))
                .line_height(rem(1.125f))
                .font_features(components::tabular_figures())
                .text_color(cell.tone == GitCardCount::Tone::quiet    ? colours.faint
                            : cell.tone == GitCardCount::Tone::normal ? colours.text
                                                                      : colours.amber)
                .child(uikit::Text(cell.figure));
            uikit::Box caption;
            caption.whitespace_nowrap().child(uikit::Text(std::string(cell.glyph) + " " + cell.label));
            uikit::Box column;
            column.flex_col().gap(px(1)).shrink_0().child(std::move(figure)).child(std::move(caption));
            row.child(std::move(column));
        }
        root.child(std::move(row));
    }
    if (card.unanswered) {
        uikit::Box message;
        message.id("git-card-unanswered").mt(px(14)).text_color(colours.muted).child(uikit::Text(card.unanswered_text));
        card_text(message, 0.75f, 1, 400);
        root.child(std::move(message));
    }
    if (card.remote_check_line) {
        uikit::Box remote;
        remote.id("git-card-remote").mt(px(8)).flex_row().items_center().gap(px(5)).text_color(colours.faint);
        card_text(remote, 0.75f, 1, 400);
        remote.child(components::icon(fs::Icon::ArrowClockwise, fs::IconWeight::Light, colours.faint, 11))
            .child(one_line(*card.remote_check_line));
        root.child(std::move(remote));
    }
    // This rule is drawn with or without a commit. The commit row brings its own second rule, so
    // the footer has a line directly above it either way.
    uikit::Box first_rule = git_card_divider(card.dark);
    first_rule.mt(px(14));
    root.child(std::move(first_rule));
    if (card.last_commit) {
        uikit::Box subject = one_line(card.last_commit->subject);
        subject.grow(1).shrink(1).text_color(colours.text);
        uikit::Box hash;
        hash.font_family("DejaVu Sans Mono").shrink_0().child(uikit::Text(card.last_commit->short_hash));
        uikit::Box age;
        age.shrink_0().child(uikit::Text(card.last_commit->age));
        uikit::Box commit;
        commit.id("git-card-commit").flex_row().items_end().pt(px(11)).pb(px(10)).gap(px(8)).text_color(colours.muted);
        card_text(commit, 0.75f, 1, 400);
        commit.child(std::move(subject)).child(std::move(hash)).child(std::move(age));
        root.child(std::move(commit));
        root.child(git_card_divider(card.dark));
    }
    uikit::Box footer;
    footer.id("git-card-footer").flex_row().justify_center().padding_y(px(8)).text_color(colours.faint);
    card_text(footer, 0.75f, 1, 400);
    footer.child(uikit::Text(card.copy_text));
    root.child(std::move(footer));

    // The entrance runs on a holder, so the card keeps its own id.
    uikit::Box holder;
    holder.flex_col().child(std::move(root));
    // As e runs from 0 to 1 the card fades in and its top margin falls from 4 px to 0, so it rises
    // into place; at 0.5 it is half opaque and 2 px low.
    return components::animate(window, std::move(holder), uikit::ElementId(components::anim::git_card_in.id),
                               components::anim::git_card_in.spec, [](uikit::Box b, float e) {
                                   b.opacity(e).mt(px((1 - e) * 4));
                                   return b;
                               });
}

}  // namespace quillon::app::ui::git_pill
