#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/places/git.h"
#include "app/settings/copy.h"
#include "uikit/base/color.h"
#include "uikit/element/element.h"
#include "uikit/exec/executor.h"
#include "uikit/fwd.h"

// The card the git pill shows while the pointer rests on it: the working copy's folder,
// branch, upstream, counts, remote check and last commit, with a ring that sums them up.
// The pill turns the state into finished texts on every frame; the card only draws them.
namespace quillon::app::ui::git_pill {

// The card's texts and figures, all finished when the pill renders.
struct GitCard {
    // (staged, changed): changed sums the unstaged, untracked and conflicted counts.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> counts;
    std::optional<std::uint64_t> file_count;
    std::string folder_name;
    std::string head_text;
    std::string push_text;
    std::string pull_text;
    std::string staged_text;
    std::string changed_text;
    std::string clean_text;
    std::string file_count_template;  // "1 file" or "{count} files", placeholder kept
    std::string unknown_text;
    std::string unanswered_text;
    std::string copy_text;
    std::optional<std::string> upstream_line;
    std::optional<std::string> remote_check_line;
    struct Commit {
        std::string subject;
        std::string short_hash;
        std::string age;
        bool operator==(const Commit&) const = default;
    };
    std::optional<Commit> last_commit;
    uikit::TimePoint opened{};
    std::optional<std::pair<std::uint32_t, std::uint32_t>> sync;  // (ahead, behind)
    bool detached = false;
    bool unanswered = false;
    bool dark = false;
};

// One cell of the counts row.
struct GitCardCount {
    enum class Tone : std::uint8_t { quiet, normal, attention };
    std::string figure;
    std::string label;
    std::string_view glyph;
    Tone tone = Tone::quiet;
    bool operator==(const GitCardCount&) const = default;
};

// The amber of changes: the pill's dot, the card's dot and attention figures.
uikit::Rgba git_change_colour(bool dark);

// The card for a state, its ages measured against `now` (Unix seconds).
GitCard build_git_card(const places::GitState& state, const settings::CopyCatalog& catalog, bool dark,
                       std::int64_t now);
// The same against the wall clock.
GitCard build_git_card(const places::GitState& state, const settings::CopyCatalog& catalog, bool dark);

// The pill's tooltip builder: a card view holding its own copy, opened now.
std::function<uikit::Element(uikit::Window&)> new_git_card(uikit::App& app, const GitCard& card);

// The cells push, pull, staged and changed.
std::vector<GitCardCount> git_card_counts(const GitCard& card);
// How far round the ring goes (0.15 to 1) and whether it is drawn in grey.
struct GitRing {
    float fraction = 0;
    bool grey = false;
    bool arc = false;  // drawn only with counts
    bool dot = false;
    bool operator==(const GitRing&) const = default;
};
GitRing git_card_ring(const GitCard& card);
// The card's accessible label.
std::string git_card_label(const GitCard& card);

// The card's element tree, drawn from its own fields.
uikit::Element render_git_card(uikit::Window& window, const GitCard& card);
// The card's horizontal rule across its side padding.
uikit::Box git_card_divider(bool dark);

}  // namespace quillon::app::ui::git_pill
