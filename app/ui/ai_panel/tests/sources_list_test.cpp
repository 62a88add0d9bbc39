// The sources under an answer and the message's small controls, drawn on the test
// platform with the program's icons and text measured by hand: the caption, the rows and
// their order, the toggle for four sources and more, a citation's highlight, the row's
// tooltip and click; the text buttons and the icon buttons under the pointer.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "ai/chats/chat.h"
#include "app/ai/chat_state.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ai/knowledge/service_session.h"
#include "app/ai/tests/composer_world.h"
#include "app/ai/tests/look_scene.h"
#include "app/settings/theme.h"
#include "app/tests/test_support.h"
#include "app/ui/ai_panel/chat_controls.h"
#include "app/ui/ai_panel/chat_view_handlers.h"
#include "app/ui/ai_panel/sources.h"
#include "lumenforge-core/lf-kb/service_connection.h"
#include "lumenforge-core/test-support/fake_knowledge_service.h"

namespace quillon::app::ui::ai_panel {

using namespace app::ai;
namespace {

namespace store = ::quillon::ai;
using namespace std::chrono_literals;
using ai::testing::ComposerWorld;
using ai::testing::LookScene;
using ai::testing::same_colour;
using uikit::CursorStyle;
using uikit::Rgba;

// The same palette that render_sources is given, so a colour check tells which slot of the palette
// was used and does not depend on the slot's actual value.
const settings::ExtendedPalette kPalette = settings::extended_palette(false);

// Scales the colour's own alpha instead of replacing it: with a share of 0.16 an alpha of 1
// becomes 0.16, and an alpha of 0.5 becomes 0.08.
Rgba alpha_times(const Rgba& colour, float share) {
    return settings::with_alpha(colour, colour.a * share);
}

// Without `cites` the source counts as uncited, which gives its row a file icon in place of a
// number badge.
store::Source source_at(std::string path, std::vector<std::uint32_t> cites = {}) {
    return store::Source{.path = std::move(path), .heading = std::nullopt, .cites = std::move(cites)};
}

store::ChatMessage answer_with(std::string text, std::vector<store::Source> sources) {
    store::ChatMessage message;
    message.who = store::ChatAuthor::Assistant;
    message.text = std::move(text);
    message.sources = std::move(sources);
    return message;
}

// A chat view drawing only the sources of one answer, message 0, under HOME=/home/u.
struct SourcesWorld {
    // HOME is set before the first redraw because the rows shorten their folder against it. The
    // draw callback holds `this`, so a world must stay where it was built and must not be copied
    // or moved. The 0 passed to render_sources is the message index that ends up in the ids, as in
    // "ai-source-0-2".
    explicit SourcesWorld(store::ChatMessage shown) : message(std::move(shown)) {
        env.set("HOME", "/home/u");
        w.draw = [this](ChatView& view, uikit::Window& window, ChatViewCx& cx) {
            uikit::Box body;
            body.size_full().flex_col().child(render_sources(view, 0, message, kPalette, window, cx));
            return uikit::Element(std::move(body));
        };
        w.redraw();
    }

    // Probes one id for each source of the message. The last number in an id is the source's place
    // in `message.sources`, not its place on screen, so the count holds whatever the order of the
    // rows.
    std::size_t rows_shown() {
        std::size_t shown = 0;
        for (std::size_t i = 0; i < message.sources.size(); ++i)
            shown += w.has(uikit::ElementId("ai-source-0-" + std::to_string(i))) ? 1 : 0;
        return shown;
    }
    // The caret's drawing matrix: 1 pointing down, 0 turned a quarter.
    std::optional<float> caret_turn() {
        // The caret has no id of its own and is picked out by colour: it is the sprite in the
        // caption drawn in text_muted, while the caption's text is text_faint at rest and `text`
        // under the pointer. The first matrix entry is the cosine of the angle, so no turn gives 1
        // and a quarter turn gives 0. Without a caret the result is empty.
        for (const auto& sprite : w.sprites_in("ai-sources-0"))
            if (same_colour(sprite.color, kPalette.text_muted)) return sprite.transformation.rotation_scale[0];
        return std::nullopt;
    }
    // The row's first quad is its fill. A row that draws no quad counts as unlit, so the check can
    // also be made on a row without a fill.
    bool row_on_accent(std::string id) {
        const auto& quads = w.found(uikit::ElementId(id)).quads;
        return !quads.empty() && same_colour(quads.front().background.solid, alpha_times(kPalette.accent_solid, 0.16f));
    }
    // Searches every batch of text recorded since the world was made, so a hit means that the text
    // was laid out at some point, not that it is on screen now. Only a whole line matches.
    bool laid_out(const std::string& text) {
        for (const auto& batch : w.text->line_batches)
            for (const std::string& line : batch)
                if (line == text) return true;
        return false;
    }

    // Members are destroyed from the last to the first: `w`, whose draw callback reads `message`,
    // goes before the message does, and HOME is restored after both. Keep `w` last.
    app::testing::ScopedEnv env;
    store::ChatMessage message;
    ComposerWorld w;
};

// Paths count from 0 and citation numbers from 1, so the source at index 3 is /home/u/x/f3.txt and
// is cited as [4].
std::vector<store::Source> numbered_sources(std::size_t count) {
    std::vector<store::Source> sources;
    for (std::size_t i = 0; i < count; ++i)
        sources.push_back(source_at("/home/u/x/f" + std::to_string(i) + ".txt", {static_cast<std::uint32_t>(i + 1)}));
    return sources;
}

TEST(SourcesList, ThreeSourcesShowEveryRowAndACaptionThatIsNoControl) {
    SourcesWorld s(answer_with("See [1].", numbered_sources(3)));
    // Three is the largest count shown whole. From four on the list starts collapsed to three
    // rows, as the next test shows.
    EXPECT_EQ(s.rows_shown(), 3u);
    EXPECT_FALSE(s.w.has("ai-sources-more-0"));
    EXPECT_FALSE(s.caret_turn().has_value()) << "no chevron";
    EXPECT_TRUE(s.laid_out("SOURCES \u00b7 3"));
    const uikit::FoundElement& caption = s.w.found("ai-sources-0");
    // The caption reports the button role even here, so what tells it apart from the working
    // toggle is the cursor, the unchanged colour and a click that does nothing.
    EXPECT_EQ(caption.role, uikit::Role::Button);
    EXPECT_EQ(caption.accessible_name, "Sources 3");
    EXPECT_NE(s.w.cursor_at(s.w.centre_of("ai-sources-0")), CursorStyle::PointingHand);

    s.w.move(s.w.centre_of("ai-sources-0"));
    for (const auto& sprite : s.w.sprites_in("ai-sources-0"))
        EXPECT_TRUE(same_colour(sprite.color, kPalette.text_faint)) << "the caption keeps its colour";
    s.w.click("ai-sources-0");
    // expanded_sources holds the indexes of messages whose list is open. Message 0 staying out of
    // it shows that the click left no hidden state behind, which a look at the rows alone would
    // miss.
    EXPECT_FALSE(s.w.read().expanded_sources.contains(0));
}

TEST(SourcesList, FourSourcesShowThreeRowsAndOpenFromTheButtonOrTheCaption) {
    // Each opener gets a fresh world, so both start from a collapsed list and neither run can lean
    // on state left by the other.
    for (const std::string opener : {"ai-sources-more-0", "ai-sources-0"}) {
        SourcesWorld s(answer_with("[1] [2] [3] [4]", numbered_sources(4)));
        EXPECT_EQ(s.rows_shown(), 3u) << opener;
        EXPECT_FALSE(s.w.has("ai-source-0-3"));
        // Stops the test here when there is no caret, since the next line reads the value out of
        // the optional.
        ASSERT_TRUE(s.caret_turn().has_value());
        EXPECT_NEAR(*s.caret_turn(), 0, 1e-5) << "turned while collapsed";
        // Four sources less the three rows shown leaves 1 for the label.
        EXPECT_EQ(s.w.found("ai-sources-more-0").accessible_name, "Show 1 more");
        EXPECT_EQ(s.w.found("ai-sources-more-0").role, uikit::Role::Button);
        EXPECT_TRUE(s.laid_out("SOURCES \u00b7 4"));
        EXPECT_EQ(s.w.cursor_at(s.w.centre_of("ai-sources-0")), CursorStyle::PointingHand);
        s.w.move(s.w.centre_of("ai-sources-0"));
        // One matching sprite is enough. The caret is drawn inside the same element and keeps its
        // muted colour under the pointer, so asking for every sprite to match would fail.
        bool hovered_text = false;
        for (const auto& sprite : s.w.sprites_in("ai-sources-0"))
            hovered_text = hovered_text || same_colour(sprite.color, kPalette.text);
        EXPECT_TRUE(hovered_text) << "the caption's text turns slot 4 under the pointer";

        // The pointer ends up on the opener. When that is the caption, its text is now in the
        // hover colour, but caret_turn still finds the caret because only the text changes.
        s.w.click(uikit::ElementId(opener));
        EXPECT_EQ(s.rows_shown(), 4u) << opener;
        EXPECT_NEAR(*s.caret_turn(), 1, 1e-5);
        EXPECT_EQ(s.w.found("ai-sources-more-0").accessible_name, "Show fewer");

        s.w.click(uikit::ElementId(opener));
        EXPECT_EQ(s.rows_shown(), 3u) << "and closes again";
    }
}

TEST(SourcesList, RowsShowTheCitedFirstWithTheirBadgeNameAndFolder) {
    // The answer cites only [2], which belongs to the second source. On screen the order becomes
    // beta, alpha, plain, while the ids keep the stored indexes 1, 0, 2.
    SourcesWorld s(
        answer_with("As [2] shows.", {source_at("/home/u/x/alpha.txt", {1}), source_at("/home/u/w/x/y/z/beta.txt", {2}),
                                      source_at("/a/plain.txt")}));
    const uikit::Bounds<float> first = s.w.bounds("ai-source-0-1");
    const uikit::Bounds<float> second = s.w.bounds("ai-source-0-0");
    EXPECT_LT(first.origin.y, second.origin.y) << "the cited source leads";
    EXPECT_LT(second.origin.y, s.w.bounds("ai-source-0-2").origin.y);
    EXPECT_GE(first.size.height, 36);
    const uikit::FoundElement& row = s.w.found("ai-source-0-1");
    EXPECT_EQ(row.role, uikit::Role::Link);
    // The home folder becomes ~ first, giving ~/w/x/y/z. That is deeper than the line shows, so
    // the last three folders stay and the ones before them become an ellipsis. The next check has
    // a folder outside the home, which is kept as it is.
    EXPECT_EQ(row.accessible_name, "beta.txt ~/\u2026/x/y/z");
    EXPECT_EQ(s.w.found("ai-source-0-2").accessible_name, "plain.txt /a");
    EXPECT_TRUE(s.laid_out("2")) << "the badge of the first row";
    EXPECT_TRUE(s.laid_out("1"));
    EXPECT_TRUE(s.w.assets->asked.contains("icons/FileText-Regular.svg")) << "the uncited row's icon";
    EXPECT_EQ(s.w.cursor_at(s.w.centre_of("ai-source-0-2")), CursorStyle::PointingHand);

    s.w.move(s.w.centre_of("ai-source-0-2"));
    EXPECT_TRUE(same_colour(s.w.quad("ai-source-0-2").background.solid, kPalette.accent_wash));
    // The tooltip appears only after the pointer has rested for a while. The test clock is moved
    // on by 500 ms in two steps before the frame is searched for it.
    s.w.after(300ms);
    s.w.after(200ms);
    EXPECT_FALSE(s.w.window->frame().find_all("tooltip").empty());
    // The row lays out its name and its folder as separate texts, "plain.txt" and "/a", so the
    // joined path can only come from the tooltip.
    EXPECT_TRUE(s.laid_out("/a/plain.txt")) << "the tooltip holds the full path";
}

TEST(SourcesList, ARowClickAsksTheHolderToOpenItsPath) {
    // The byte 0xff is never valid in UTF-8, so this name cannot be shown as it is. The event must
    // still carry the raw path, because a path rebuilt from displayed text would name another
    // file.
    SourcesWorld s(answer_with("", {source_at("/home/u/x/a.txt"), source_at("/home/u/x/b\xff.txt")}));
    s.w.click("ai-source-0-1");
    ASSERT_EQ(s.w.events().size(), 1u);
    EXPECT_EQ(s.w.events()[0], ChatViewEvent(chat_view_event::OpenPath{.path = "/home/u/x/b\xff.txt"}))
        << "the path's own bytes";
}

TEST(SourcesList, ACitationClickOpensTheListAndLightsItsRowFor1_8Seconds) {
    SourcesWorld s(answer_with("", numbered_sources(5)));
    // Row 4 has to be hidden at first, otherwise the later check for five rows would not show that
    // the citation opened the list.
    ASSERT_FALSE(s.w.has("ai-source-0-4"));
    // The last argument is the source's index and not its citation number: 4 lights the fifth
    // source, whose number is 5.
    s.w.in_view([](ChatView& view, ChatViewCx& cx) { on_cite_click(view, cx, 0, 4); });
    s.w.redraw();
    EXPECT_EQ(s.rows_shown(), 5u);
    EXPECT_TRUE(s.row_on_accent("ai-source-0-4"));
    EXPECT_FALSE(s.row_on_accent("ai-source-0-3"));
    // The highlight is checked on both sides of its end: still lit at 1700 ms, gone 100 ms later
    // at 1800 ms. Only the highlight runs out, and the list's open state is kept apart from it.
    s.w.after(1700ms);
    EXPECT_TRUE(s.row_on_accent("ai-source-0-4"));
    s.w.after(100ms);
    EXPECT_FALSE(s.row_on_accent("ai-source-0-4"));
    EXPECT_EQ(s.rows_shown(), 5u) << "the list stays open";
}

TEST(SourcesList, NoKnowledgeServiceMeansNoAttribution) {
    SourcesWorld s(answer_with("", {source_at("/home/u/x/a.txt")}));
    // With no knowledge client given to the hub, the name ends after the folder. The sharing test
    // below expects a further part in that place.
    EXPECT_EQ(s.w.found("ai-source-0-0").accessible_name, "a.txt ~/x");
}

TEST(SourcesList, TheSiblingsSharedFoldersAreMarkedOnlyWhileItShares) {
    app::testing::TempDir home{"/tmp"};  // short enough for the service socket inside it
    // The service is created before the client connects, because the connection is made to its
    // socket. Locals are destroyed in reverse, so the view's world goes first, then the client,
    // then the service and last the folder that holds the socket.
    lumenforge::test_support::FakeKnowledgeService service{lumenforge::kb::knowledge_socket_path(home.path())};
    auto request = lumenforge::kb::connect_knowledge_service(service.socket());
    ASSERT_TRUE(request.has_value());
    auto client = std::make_shared<knowledge::KnowledgeServiceClient>(std::move(*request));

    SourcesWorld s(answer_with("", {source_at("/t/shared/a.txt"), source_at("/t/other/b.txt")}));
    // The hub and the test share one client, so the test can change what is shared later without
    // touching the hub again.
    s.w.world.in_hub([&](hub::AiHub& hub, hub::HubCx&) { hub.knowledge->shared_knowledge = client; });
    // The list names folders, and a file is matched by the folder it lies in: /t/shared/a.txt is
    // marked, /t/other/b.txt is not. The flag beside the list switches sharing as a whole, so the
    // same folder with false marks nothing.
    client->set_shared({{"/t/shared"}, true});
    s.w.redraw();
    EXPECT_EQ(s.w.found("ai-source-0-0").accessible_name, "a.txt /t/shared \u00b7 Tarnwel");
    EXPECT_EQ(s.w.found("ai-source-0-1").accessible_name, "b.txt /t/other");

    client->set_shared({{"/t/shared"}, false});
    s.w.redraw();
    EXPECT_EQ(s.w.found("ai-source-0-0").accessible_name, "a.txt /t/shared") << "sharing off";
    s.w.world.in_hub([&](hub::AiHub& hub, hub::HubCx&) { hub.knowledge->shared_knowledge.reset(); });
}

TEST(SourcesList, WithoutAHomeFolderTheFolderLineStaysWhole) {
    SourcesWorld s(answer_with("", {source_at("/home/u/x/a.txt")}));
    // The world has already drawn once with /home/u as the home. The changed name after the redraw
    // shows that the home folder is looked up again when the rows are drawn and not kept from the
    // first time.
    s.env.set("HOME", "");
    s.w.redraw();
    EXPECT_EQ(s.w.found("ai-source-0-0").accessible_name, "a.txt /home/u/x");
}

// ---- The message's small controls.

TEST(MessageControls, PillButtonsFillUnderThePointerAndTheSecondaryKeepsItsBorder) {
    // The draw callback holds the colours by reference and runs again on later redraws, so they
    // must be declared before the scene and outlive it.
    const PillColours colours = pill_colours(kPalette);
    LookScene scene([&](uikit::Window&) {
        uikit::Box row;
        row.flex_row()
            .gap(uikit::px(20))
            .child(pill_button(colours, "ai-setting-apply", "Apply", PillKind::primary))
            .child(pill_button(colours, "ai-setting-decline", "Decline", PillKind::secondary));
        return uikit::Element(std::move(row));
    });
    const uikit::FoundElement& apply = scene.found("ai-setting-apply");
    EXPECT_EQ(apply.role, uikit::Role::Button);
    EXPECT_EQ(apply.accessible_name, "Apply");
    EXPECT_TRUE(same_colour(scene.quad("ai-setting-apply").background.solid, kPalette.accent_solid));
    EXPECT_EQ(scene.quad("ai-setting-apply").corner_radii.top_left, 6);
    // The secondary button has a quad even at rest, since its border needs one. Its fill is
    // therefore tested by alpha, not by the quad being absent.
    EXPECT_EQ(scene.quad("ai-setting-decline").background.solid.a, 0) << "no fill until hovered";
    EXPECT_TRUE(same_colour(scene.quad("ai-setting-decline").border_color, kPalette.border));

    scene.move(scene.centre_of("ai-setting-apply"));
    EXPECT_TRUE(same_colour(scene.quad("ai-setting-apply").background.solid,
                            settings::mix(kPalette.accent_solid, kPalette.background, 0.08f)));
    EXPECT_EQ(scene.window->frame().cursor_at(scene.centre_of("ai-setting-apply")), CursorStyle::PointingHand);

    // The quad is looked up after the move, so that it belongs to the frame drawn with the pointer
    // on the button.
    scene.move(scene.centre_of("ai-setting-decline"));
    const uikit::scene::Quad& decline = scene.quad("ai-setting-decline");
    EXPECT_TRUE(same_colour(decline.background.solid, kPalette.surface_raised));
    EXPECT_TRUE(same_colour(decline.border_color, kPalette.border));
    EXPECT_EQ(decline.border_widths.top, 1);
    EXPECT_EQ(decline.border_widths.left, 1);
}

TEST(MessageControls, AnIconButtonIsNamedAndTippedByItsLabel) {
    const IconButtonColours colours = icon_button_colours(kPalette, false);
    LookScene scene([&](uikit::Window& window) {
        uikit::Box row;
        row.flex_row().child(icon_button(window, colours, "ai-copy-0", "Copy", fs::Icon::Copy));
        return uikit::Element(std::move(row));
    });
    const uikit::FoundElement& copy = scene.found("ai-copy-0");
    EXPECT_EQ(copy.bounds.size, (uikit::Size<float>{24, 24}));
    EXPECT_EQ(copy.role, uikit::Role::Button);
    EXPECT_EQ(copy.accessible_name, "Copy");
    // A single sprite means that the button draws its icon and no text. The label is left to the
    // accessible name and the tooltip, and the tooltip check below relies on that.
    ASSERT_EQ(scene.sprites_in("ai-copy-0").size(), 1u);
    EXPECT_TRUE(same_colour(scene.sprites_in("ai-copy-0")[0].color, kPalette.text_muted));
    // The icon is 14 px wide in a 24 px button, so the area that takes a click is 10 px wider than
    // the picture.
    EXPECT_EQ(scene.sprites_in("ai-copy-0")[0].bounds.size.width, 14);

    const uikit::Point<float> centre = scene.centre_of("ai-copy-0");
    scene.move(centre);
    EXPECT_TRUE(same_colour(scene.quad("ai-copy-0").background.solid, kPalette.surface_raised));
    // The press is sent without its release so that the held colour can be seen. The release
    // follows before the wait for the tooltip, so the button is no longer held down by then.
    scene.send(uikit::MouseDownEvent{uikit::MouseButton::Left, centre, {}, 1});
    scene.redraw();
    EXPECT_TRUE(same_colour(scene.quad("ai-copy-0").background.solid, kPalette.accent_tint_soft));
    scene.send(uikit::MouseUpEvent{uikit::MouseButton::Left, centre, {}, 1});

    scene.after(300ms);
    scene.after(200ms);
    EXPECT_FALSE(scene.window->frame().find_all("tooltip").empty());
    // The button itself lays out no text, so a line reading "Copy" must come from the tooltip.
    bool tipped = false;
    for (const auto& batch : scene.text->line_batches)
        for (const std::string& line : batch) tipped = tipped || line == "Copy";
    EXPECT_TRUE(tipped);
}

TEST(MessageControls, ACaptionRowSpreadsItsTitleAndDetail) {
    LookScene scene([&](uikit::Window&) {
        uikit::Box frame;
        frame.w(uikit::px(300)).flex_col();
        // The rows get their ids here so that the sprites of the one with a detail can be told
        // from those of the one without.
        frame.child(caption_row(kPalette.text_muted, "Reasoning", std::string("3 s")).id("with"))
            .child(caption_row(kPalette.text_muted, "Reasoning", std::nullopt).id("without"));
        return uikit::Element(std::move(frame));
    });
    std::vector<std::string> lines;
    for (const auto& batch : scene.text->line_batches) lines.insert(lines.end(), batch.begin(), batch.end());
    EXPECT_EQ(std::ranges::count(lines, std::string("Reasoning")) > 0, true);
    EXPECT_EQ(std::ranges::count(lines, std::string("3 s")) > 0, true);
    // The detail sits at the far end: its glyphs start past the middle of the row.
    float last_x = 0;
    // The largest glyph start in the row belongs to its last glyph. The row is 300 px wide, so the
    // bound of 250 puts the end of the detail within the last 50 px.
    for (const auto& sprite : scene.sprites_in("with")) last_x = std::max(last_x, sprite.bounds.origin.x);
    EXPECT_GT(last_x, 250);
    for (const auto& sprite : scene.sprites_in("with")) EXPECT_TRUE(same_colour(sprite.color, kPalette.text_muted));
}

}  // namespace
}  // namespace quillon::app::ui::ai_panel
