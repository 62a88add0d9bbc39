// The git pill, the tab markers and the git card: the texts and figures as tables, then the
// pill and card in a main window on the test platform.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/browse/tabs.h"
#include "app/places/git.h"
#include "app/places/places_record.h"
#include "app/settings/copy.h"
#include "app/ui/git_pill/git_card.h"
#include "app/ui/git_pill/git_pill.h"
#include "app/window/state.h"
#include "title_bar_fixture.h"

namespace quillon::app::testing {
namespace {

using namespace std::chrono_literals;
using places::GitChangeCounts;
using places::GitHead;
using places::GitState;
using ui::git_pill::build_git_card;
using ui::git_pill::format_age;
using ui::git_pill::GitCard;
using ui::git_pill::GitCardCount;
using ui::git_pill::shorten_label;

// Loaded once and shared by the tests in this file, so each expected text below is the wording of
// the real catalogue; changing a catalogue entry means changing it here too.
const settings::CopyCatalog& catalog() {
    static const settings::CopyCatalog loaded = settings::load_copy_catalog();
    return loaded;
}

// Ages are measured against this fixed moment instead of the system clock, which keeps cases one
// second either side of an edge exact.
constexpr std::int64_t kNow = 1'800'000'000;

// The baseline the card tests start from: nothing changed, level with its upstream, fetched 10 s
// ago, last commit 7200 s (2 h) ago. Tests alter single fields of a copy, so a new default here
// shifts several expectations at once.
GitState clean_main() {
    GitState s;
    s.root = "/work/quillon";
    s.head = GitHead::branch("main");
    s.dirty = false;
    s.entries = 0;
    s.changes = GitChangeCounts{};
    s.ahead_behind = std::pair(0u, 0u);
    s.upstream = "origin/main";
    s.fetched_at = places::GitFetchTime{kNow - 10, 0};
    s.last_commit = places::GitCommit{"Fix the ring", "abc1234", kNow - 7200};
    return s;
}

TEST(GitTexts, AgesAtTheirEdges) {
    // The rows sit in pairs around the edges where the unit changes. A month counts as 30 days and
    // a year as 365, so 31,535,999 s is still 12 whole months and one second more is a year. The
    // minus 5 row is a time ahead of the clock, which reads as now instead of a negative age.
    const struct {
        std::int64_t elapsed;
        const char* text;
    } cases[] = {{59, "now"},          {60, "1m"},         {3'599, "59m"},  {3'600, "1h"},     {86'399, "23h"},
                 {86'400, "1d"},       {604'799, "6d"},    {604'800, "1w"}, {2'591'999, "4w"}, {2'592'000, "1mo"},
                 {31'535'999, "12mo"}, {31'536'000, "1y"}, {-5, "now"}};
    // The elapsed seconds are streamed so that a failure names its row.
    for (const auto& c : cases) EXPECT_EQ(format_age(kNow - c.elapsed, kNow, catalog()), c.text) << c.elapsed;
}

TEST(GitTexts, LabelsAreCutByCharacters) {
    EXPECT_EQ(shorten_label("abcdefghijklmnopqrstuvwx"), "abcdefghijklmnopqrstuvwx");
    // 25 characters are one too many: 23 are kept and the ellipsis is the 24th, so the result has
    // the full permitted length.
    EXPECT_EQ(shorten_label("abcdefghijklmnopqrstuvwxy"), "abcdefghijklmnopqrstuvw…");
    // This is 48 bytes, so a limit counted in bytes would cut it, or split a character in two.
    const std::string wide = "ääääääääääääääääääääääää";  // 24 two-byte characters
    EXPECT_EQ(shorten_label(wide), wide);
    EXPECT_EQ(shorten_label(wide + "ö"), "äääääääääääääääääääääää…");
    EXPECT_EQ(shorten_label(""), "");
}

TEST(GitCardRecord, CleanCopyInStep) {
    const GitCard card = build_git_card(clean_main(), catalog(), false, kNow);
    EXPECT_EQ(card.folder_name, "quillon");
    EXPECT_EQ(card.head_text, "main");
    EXPECT_EQ(card.upstream_line, "→ origin/main");
    // A fetch 10 s old is recent enough that the card says nothing about the remote.
    EXPECT_EQ(card.remote_check_line, std::nullopt);
    ASSERT_TRUE(card.last_commit);
    EXPECT_EQ(card.last_commit->age, "2h");
    const auto ring = ui::git_pill::git_card_ring(card);
    // A full ring without grey or dot stands for a clean copy level with its upstream; the next
    // test takes these away one by one.
    EXPECT_EQ(ring.fraction, 1.0f);
    EXPECT_FALSE(ring.grey);
    EXPECT_FALSE(ring.dot);
    for (const GitCardCount& cell : ui::git_pill::git_card_counts(card)) {
        EXPECT_EQ(cell.figure, "0");
        EXPECT_EQ(cell.tone, GitCardCount::Tone::quiet);
    }
    // The spoken label joins the card's parts in a fixed order: folder, branch with upstream,
    // state, the four counts, commit, hint.
    EXPECT_EQ(ui::git_pill::git_card_label(card),
              "quillon, main → origin/main, clean, 0 push · 0 pull · 0 staged · 0 changed, "
              "Fix the ring · abc1234 · 2h, Click to copy the branch");
}

TEST(GitCardRecord, ChangesCountsAndRemote) {
    GitState s = clean_main();
    s.dirty = true;
    s.entries = 1234;
    // The first count is the staged one; the others make up the changed cell, 1000 + 232 + 0 =
    // 1232. With the 2 staged that gives the 1234 entries.
    s.changes = GitChangeCounts{2, 1000, 232, 0};
    GitCard card = build_git_card(s, catalog(), false, kNow);
    auto ring = ui::git_pill::git_card_ring(card);
    EXPECT_FLOAT_EQ(ring.fraction, 0.8f);
    EXPECT_TRUE(ring.dot);
    // The card keeps the placeholder and leaves the number to whoever shows the text. The label
    // fills it in without a thousands separator (1234), while the cells group their digits
    // (1,232).
    EXPECT_EQ(card.file_count_template, "{count} files");
    const auto cells = ui::git_pill::git_card_counts(card);
    EXPECT_EQ(cells[2], (GitCardCount{"2", "staged", "✓", GitCardCount::Tone::normal}));
    EXPECT_EQ(cells[3], (GitCardCount{"1,232", "changed", "●", GitCardCount::Tone::attention}));
    EXPECT_NE(ui::git_pill::git_card_label(card).find("main → origin/main, 1234 files"), std::string::npos);

    s.entries = 1;
    // The singular text has no placeholder, as its number is part of the wording.
    EXPECT_EQ(build_git_card(s, catalog(), false, kNow).file_count_template, "1 file");

    // One commit either way: 0.6.
    s.ahead_behind = std::pair(1u, 0u);
    // The changes from above are still set, so this also shows that a commit not yet pushed lowers
    // the arc below the 0.8 of changes alone.
    EXPECT_FLOAT_EQ(ui::git_pill::git_card_ring(build_git_card(s, catalog(), false, kNow)).fraction, 0.6f);

    // No upstream: "no remote", dashes, a grey arc at 15 %, no remote row.
    s.ahead_behind.reset();
    // Both fields go together: without an upstream there is nothing to count ahead or behind of.
    s.upstream.reset();
    card = build_git_card(s, catalog(), false, kNow);
    EXPECT_EQ(card.upstream_line, "no remote");
    // Cells 0 and 1 are push and pull. A dash keeps an unknown count apart from a real zero, and
    // it stays quiet because it asks for no action.
    EXPECT_EQ(ui::git_pill::git_card_counts(card)[0].figure, "—");
    EXPECT_EQ(ui::git_pill::git_card_counts(card)[1].tone, GitCardCount::Tone::quiet);
    ring = ui::git_pill::git_card_ring(card);
    EXPECT_FLOAT_EQ(ring.fraction, 0.15f);
    EXPECT_TRUE(ring.grey);
    EXPECT_EQ(card.remote_check_line, std::nullopt);

    // The remote check of a tracked branch.
    s = clean_main();
    // Exactly one day is still recent; the line appears from 86,401 s on, so the limit itself is
    // excluded.
    s.fetched_at = places::GitFetchTime{kNow - 86'400, 0};
    EXPECT_EQ(build_git_card(s, catalog(), false, kNow).remote_check_line, std::nullopt);
    s.fetched_at = places::GitFetchTime{kNow - 86'401, 0};
    EXPECT_EQ(build_git_card(s, catalog(), false, kNow).remote_check_line, "Remote last checked 1d ago");
    // A missing fetch time gets its own sentence, unlike a recent one, which gives no line.
    s.fetched_at.reset();
    EXPECT_EQ(build_git_card(s, catalog(), false, kNow).remote_check_line, "Remote never checked from here");

    // A detached head, and a repository at the root.
    s.head = GitHead::detached("abc1234");
    // The root has no last path component, so the folder name is empty and the label has to start
    // with the head, not with a stray comma.
    s.root = "/";
    card = build_git_card(s, catalog(), true, kNow);
    EXPECT_EQ(card.head_text, "Detached at abc1234");
    EXPECT_EQ(card.folder_name, "");
    EXPECT_TRUE(ui::git_pill::git_card_label(card).starts_with("Detached at abc1234"));
    EXPECT_EQ(ui::git_pill::git_change_colour(false), uikit::rgb8(0x9E7636));
    EXPECT_EQ(ui::git_pill::git_change_colour(true), uikit::rgb8(0xC9A15E));
}

class GitPill : public TitleBarFixture {
protected:
    void SetUp() override {
        TitleBarFixture::SetUp();
        // A fatal failure here keeps the test body from running against a window that did not
        // start.
        ASSERT_TRUE(start());
    }
    // Writes a state straight into the window's record with git status switched on, so the tests
    // need no real repository. The generation is raised before the state is placed; otherwise the
    // answer of an earlier read could replace it.
    void show_state(GitState s) {
        act([&](QuillonWindow& win, Window&, auto&) {
            win.settings.git_status = true;
            // Reads still under way are stale now.
            ++win.places->git.generation;
            win.places->git.state = std::move(s);
        });
    }
    // Sets no upstream, ahead and behind counts, fetch time or commit; a test that needs them adds
    // them. A dirty state has three entries, all of them unstaged.
    GitState state_here(GitHead head, bool dirty) {
        GitState s;
        s.root = work() / "Documents";
        s.head = std::move(head);
        s.dirty = dirty;
        s.entries = dirty ? 3 : 0;
        s.changes = GitChangeCounts{0, dirty ? 3u : 0u, 0, 0};
        return s;
    }
};

TEST_F(GitPill, LabelDotAndFontFollowTheHead) {
    show_state(state_here(GitHead::branch("main"), false));
    EXPECT_EQ(found("git-pill").accessible_name, "Git branch main");
    EXPECT_EQ(find("git-pill-dot"), nullptr);
    // The marker's id carries the tab's id, so the search finds the mark of this tab and no other.
    EXPECT_NE(find(ElementId("git-superscript-mark", w().tab.id)), nullptr);

    show_state(state_here(GitHead::branch("main"), true));
    EXPECT_EQ(found("git-pill").accessible_name, "Git branch main, uncommitted changes");
    EXPECT_NE(find("git-pill-dot"), nullptr);

    show_state(state_here(GitHead::detached("abc1234"), true));
    // For a detached head the accessible name leaves out the uncommitted changes, though the dot
    // still shows them.
    EXPECT_EQ(found("git-pill").accessible_name, "Detached commit abc1234");
    EXPECT_EQ(text->family_of["abc1234"], "DejaVu Sans Mono");
    EXPECT_NE(find("git-pill-dot"), nullptr);

    // Git did not answer: no dot.
    GitState unanswered = state_here(GitHead::branch("main"), false);
    // An empty dirty value means unknown, which differs from clean but is drawn the same way:
    // without a dot.
    unanswered.dirty.reset();
    unanswered.unanswered = true;
    show_state(unanswered);
    EXPECT_EQ(found("git-pill").accessible_name, "Git branch main");
    EXPECT_EQ(find("git-pill-dot"), nullptr);

    // A head that cannot be read: no pill, the marker stays.
    show_state(state_here(GitHead{}, false));
    EXPECT_EQ(find("git-pill"), nullptr);
    EXPECT_NE(find(ElementId("git-superscript-mark", w().tab.id)), nullptr);

    // Git status off: neither.
    act([](QuillonWindow& win, Window&, auto&) { win.settings.git_status = false; });
    EXPECT_EQ(find("git-pill"), nullptr);
    EXPECT_EQ(find(ElementId("git-superscript-mark", w().tab.id)), nullptr);
}

TEST_F(GitPill, NarrowWindowKeepsOnlyTheMarker) {
    show_state(state_here(GitHead::branch("main"), false));
    // The same state shows a pill in the first test, so here its absence comes from the window's
    // width.
    t.platform().resize(id(), {800, 700}, 1);
    draw();
    draw();
    EXPECT_EQ(find("git-pill"), nullptr);
    EXPECT_NE(find(ElementId("git-superscript-mark", w().tab.id)), nullptr);
}

TEST_F(GitPill, ClickCopiesTheBranch) {
    show_state(state_here(GitHead::branch("main"), false));
    click("git-pill");
    // The clipboard holds the bare name, ready to paste into a command; the sentence around it
    // goes only to the echo.
    EXPECT_EQ(t.platform().read_clipboard_text(), "main");
    EXPECT_EQ(w().echo(), "Copied the branch name main");
}

TEST_F(GitPill, RestingOnThePillOpensTheCardEachTime) {
    GitState s = state_here(GitHead::branch("main"), true);
    // The counts are set but the upstream has no name, so the card falls back to the word
    // upstream, as the label below expects.
    s.ahead_behind = std::pair(0u, 0u);
    s.last_commit = places::GitCommit{"Fix the ring", "abc1234", 0};
    show_state(s);
    const auto pill = centre("git-pill");
    // The second round catches a card that opens only once, or a ring that does not start its
    // sweep anew.
    for (int shown = 0; shown < 2; ++shown) {
        input(uikit::MouseMoveEvent{pill, std::nullopt, {}});
        t.advance(300ms);
        draw();
        const FoundElement* card = find("git-card");
        // Has to be fatal, because the pointer is used on the next line.
        ASSERT_NE(card, nullptr) << shown;
        EXPECT_NE(card->accessible_name.find("main → upstream, 3 files"), std::string::npos) << card->accessible_name;
        EXPECT_NE(find("git-card-counts"), nullptr);
        EXPECT_NE(find("git-card-commit"), nullptr);
        EXPECT_NE(find("git-card-remote"), nullptr);  // never fetched
        EXPECT_EQ(find("git-card-unanswered"), nullptr);
        // The ring sweeps from nothing: its arc grows until 0.42 s have passed.
        const std::size_t early = found("git-card-ring").paths.size();
        // Together with the time already passed this is beyond the 0.42 s sweep, so the arc is
        // complete and has more paths than in the first sample.
        t.advance(500ms);
        draw();
        EXPECT_GT(found("git-card-ring").paths.size(), early);
        // Leaving the pill closes the card without any time passing, and gives the next round a
        // closed card to start from.
        input(uikit::MouseMoveEvent{{5, 600}, std::nullopt, {}});
        EXPECT_EQ(find("git-card"), nullptr);
    }
}

}  // namespace
}  // namespace quillon::app::testing
