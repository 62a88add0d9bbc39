// The knowledge page's card about the sibling's knowledge service, drawn as the page draws
// it over a hub in a temp settings folder whose client talks to the fake knowledge
// service under a temp home, with text one font size wide per character: the offer, the
// shared state with its chip and tooltip, the note, the buttons and what they do, and the
// offer put off for good across a restart.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/config.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/hub_knowledge.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ai/knowledge/service_session.h"
#include "app/ai/tests/hub_world.h"
#include "app/ai/tests/knowledge_section_scene.h"
#include "app/ai/tests/knowledge_world.h"
#include "app/ai/tests/look_scene.h"
#include "app/ai/window/ai_window.h"
#include "app/settings/theme.h"
#include "app/tests/test_support.h"
#include "app/ui/ai_window/knowledge_page/shared_card.h"
#include "uikit/frame/frame.h"

namespace quillon::app::ui::ai_window::knowledge_page {

using ai::window::knowledge_page::KnowledgePage;
using ai::window::knowledge_page::KnowledgePageCx;

namespace hub = ai::hub;
namespace knowledge = ai::knowledge;
namespace shared_card_test {
namespace {

namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;
using ai::testing::HubWorld;
using ai::testing::KnowledgeSectionScene;
using ai::testing::KnowledgeWorld;
using ai::testing::same_colour;
using namespace std::chrono_literals;
using uikit::ElementId;

// The expected texts are written out here, so the tests hold the card's words against fixed
// sentences and not against the function that makes them.
const std::string kOfferNote =
    "Share knowledge both ways? Quillon AI can then search Tarnwel's folders, and Tarnwel yours. Nothing is read "
    "again, and a folder either app keeps on this computer stays on this computer.";
const std::string kManagedThere = " Added in Tarnwel. Remove or change them there.";
// Starts with a space because the count goes in front of it: "2 folders" and this tail make one
// sentence. The plural wording serves zero and two or more; a single folder needs "is in", so
// kOneNote is spelled out on its own.
const std::string kNoteTail =
    " from Tarnwel are in your knowledge too, and Tarnwel can search yours. A folder either app keeps on this "
    "computer stays on this computer.";
// Built from kManagedThere, which has to stay above it: strings at namespace scope in one file are
// initialised in the order they are written, so a swap would append a string that does not exist
// yet.
const std::string kOneNote =
    "1 folder from Tarnwel is in your knowledge too, and Tarnwel can search yours. A folder either app keeps on this "
    "computer stays on this computer." +
    kManagedThere;

// The folders "/srv/shared/f0" … of the sibling.
std::vector<stdfs::path> sibling_folders(std::size_t count) {
    // The names are predictable so that the tests can list them: a count of 3 gives f0, f1 and f2,
    // and 0 gives an empty list. They are plain paths; nothing here creates the folders on disk.
    std::vector<stdfs::path> folders;
    for (std::size_t i = 0; i < count; ++i) folders.emplace_back("/srv/shared/f" + std::to_string(i));
    return folders;
}

// ---- The texts.

TEST(SharedKnowledgeNote, TheOfferOrHowManyFoldersComeFromTheSibling) {
    const settings::CopyCatalog& copy = HubWorld::catalog();
    struct Case {
        std::size_t folders;
        bool linked;
        std::string note;
    };
    // The link decides which text appears, not the number of folders: three folders without a link
    // still give the offer, and a link with no folder gives the shared note with "0 folders".
    for (const Case& c : {
             Case{0, false, kOfferNote},
             Case{3, false, kOfferNote},
             Case{0, true, "0 folders" + kNoteTail + kManagedThere},
             Case{1, true, kOneNote},
             Case{2, true, "2 folders" + kNoteTail + kManagedThere},
             Case{12, true, "12 folders" + kNoteTail + kManagedThere},
         })
        EXPECT_EQ(shared_knowledge_note(copy, {sibling_folders(c.folders), c.linked}), c.note)
            << c.folders << (c.linked ? " linked" : "");
}

// The cases sit on both sides of the limit. Six folders fill the list with no closing line, seven
// add "and 1 more", and 40 add "and 34 more" (40 - 6). A trailing or doubled separator does not
// change the last name, the root has no last name and stands as "/", and an empty list gives an
// empty text.
TEST(SharedFoldersTip, NamesSixFoldersAndCountsTheRest) {
    const settings::CopyCatalog& copy = HubWorld::catalog();
    struct Case {
        std::vector<stdfs::path> folders;
        std::string tip;
    };
    for (const Case& c : {
             Case{{}, ""},
             Case{{"/"}, "/"},
             Case{{"/home/u/Notes/", "/data//Work", "/"}, "Notes\nWork\n/"},
             Case{sibling_folders(6), "f0\nf1\nf2\nf3\nf4\nf5"},
             Case{sibling_folders(7), "f0\nf1\nf2\nf3\nf4\nf5\nand 1 more"},
             Case{sibling_folders(40), "f0\nf1\nf2\nf3\nf4\nf5\nand 34 more"},
         })
        EXPECT_EQ(shared_folders_tip(copy, c.folders), c.tip) << c.folders.size();
}

// ---- When the page shows the card.

TEST(SharedKnowledgeCardSnapshot, NeedsAServiceAndHidesOnlyAPutOffOffer) {
    // The client exists from the start but is not yet in the hub, so the first check sees a hub
    // that has no service to show.
    KnowledgeWorld world;
    const std::shared_ptr<knowledge::KnowledgeServiceClient> client = world.client();
    // Reads the hub anew on each call and takes hand-made settings, so the put-off flag is the one
    // setting that differs between calls.
    const auto snapshot = [&](bool dismissed) {
        store::AiSettings settings;
        settings.tarnwel_offer_dismissed = dismissed;
        return shared_knowledge_card_snapshot(world.hub.read(), settings);
    };
    EXPECT_FALSE(snapshot(false)) << "no service connected";
    world.hub.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.knowledge->shared_knowledge = client; });
    EXPECT_EQ(snapshot(false), (knowledge::SharedKnowledge{{}, false}));
    EXPECT_FALSE(snapshot(true)) << "the offer was put off";
    // Puts the state straight into the client, without an answer from the service. From here on
    // the put-off flag makes no difference: both calls expect the same value.
    client->set_shared({{"/srv/a"}, true});
    EXPECT_EQ(snapshot(true), (knowledge::SharedKnowledge{{"/srv/a"}, true})) << "sharing shows through";
    EXPECT_EQ(snapshot(false), (knowledge::SharedKnowledge{{"/srv/a"}, true}));
    // The hub drops its reference while the world is still whole. The local one goes next, because
    // locals are destroyed in reverse order and `client` was declared after `world`.
    world.hub.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.knowledge->shared_knowledge.reset(); });
}

// ---- The card.

// The card as the knowledge page draws it: only when the hub's snapshot calls for it.
uikit::Element page_with_card(KnowledgePage& w, uikit::Window& window, KnowledgePageCx& cx) {
    // Settings and sharing state are fetched again on every draw, so a test that changes either
    // needs no more than a redraw to see the result.
    const store::AiSettings settings =
        cx.update(w.hub, [](hub::AiHub& h, hub::HubCx&) { return hub::read_ai_settings_copy(h); });
    const std::optional<knowledge::SharedKnowledge> snapshot =
        shared_knowledge_card_snapshot(cx.app().read(w.hub), settings);
    uikit::Box page;
    page.flex_col().w(uikit::frac(1)).items_stretch();
    // Without a snapshot the page stays empty and has no element "card"; the tests tell a hidden
    // card from a drawn one by that id.
    if (snapshot)
        page.child(uikit::Box().id("card").flex_col().child(
            render_shared_knowledge_card(w, *snapshot, settings::extended_palette(false), window, cx)));
    return uikit::Element(std::move(page));
}

// A hub with one knowledge folder whose service client talks to the fake service, and
// the page drawn from it.
struct CardWorld {
    // The scene is built before the hub has the client, so the body puts the client in and then
    // redraws. Without that redraw the tests would look at a page drawn without a service, which
    // has no card.
    explicit CardWorld(uikit::Size<float> size = {720, 200}) : scene(world.hub, page_with_card, size) {
        world.hub.in_hub([&](hub::AiHub& h, hub::HubCx&) {
            hub::ensure_ai_settings(h).knowledge = {"/data/Notes"};
            h.knowledge->shared_knowledge = client;
        });
        scene.redraw();
    }
    // This body runs before any member is destroyed, so the sessions can wind down while the
    // world, the client and the scene are all still there.
    ~CardWorld() {
        // The sessions the buttons started end with the client.
        world.hub.in_hub([&](hub::AiHub& h, hub::HubCx&) {
            // The hookup is checked first because a test may leave the hub without one; the client
            // is let go before idle() waits for the remaining work.
            if (h.knowledge) h.knowledge->shared_knowledge.reset();
        });
        world.idle();
    }
    // Stands in for an answer from the service: the client is told that sharing is on with this
    // many folders, and the page is drawn again from that.
    void shares(std::size_t folders) {
        client->set_shared({sibling_folders(folders), true});
        scene.redraw();
    }
    stdfs::path ai_toml() const { return world.hub.dir.path() / "ai.toml"; }

    // The order of these three members matters. The client is made from the world and the scene is
    // built on the world's hub, so the world must come first; destruction then runs the other way,
    // with the world last.
    KnowledgeWorld world;
    std::shared_ptr<knowledge::KnowledgeServiceClient> client = world.client();
    KnowledgeSectionScene scene;
};

// The same light palette that page_with_card draws with, so the painted colours can be compared
// with its entries.
const settings::ExtendedPalette kLight = settings::extended_palette(false);

TEST(SharedKnowledgeCard, TheOfferHasItsOwnFilledButtonAndNoChip) {
    CardWorld w;
    ASSERT_TRUE(w.scene.has(ElementId("card")));
    EXPECT_TRUE(w.scene.shows("Tarnwel is on this computer"));
    EXPECT_EQ(w.scene.found(ElementId("ai-kb-tarnwel-info")).accessible_name, kOfferNote);
    for (const char* shown : {"ai-kb-tarnwel-share", "ai-kb-tarnwel-later"})
        EXPECT_TRUE(w.scene.has(ElementId(shown))) << shown;
    // These three belong to the shared state. The offer and the shared state have no button in
    // common, so either set also tells which state was drawn.
    for (const char* hidden : {"ai-kb-tarnwel-folders", "ai-kb-open-tarnwel", "ai-kb-tarnwel-stop"})
        EXPECT_FALSE(w.scene.has(ElementId(hidden))) << hidden;
    EXPECT_LT(w.scene.bounds(ElementId("ai-kb-tarnwel-share")).origin.x,
              w.scene.bounds(ElementId("ai-kb-tarnwel-later")).origin.x);

    // The card: 14 px corners, a 1 px border at half the border colour's alpha, no fill;
    // one 28 px row between 8 px above and below.
    const std::vector<uikit::scene::Quad> painted = w.scene.quads_in(ElementId("card"));
    // Stops the test here when nothing was painted, since front() on an empty vector is undefined.
    ASSERT_FALSE(painted.empty());
    const uikit::scene::Quad& frame = painted.front();
    EXPECT_EQ(frame.corner_radii.top_left, 14);
    EXPECT_EQ(frame.border_widths, (uikit::Edges<float>{1, 1, 1, 1}));
    EXPECT_TRUE(same_colour(frame.border_color, settings::with_alpha(kLight.border, kLight.border.a * 0.5f)));
    EXPECT_EQ(frame.background.solid.a, 0);
    // 46 px in all: the border and the padding count twice, the row once. A title that wrapped to
    // a second line would break this sum.
    EXPECT_EQ(w.scene.bounds(ElementId("card")).size.height, 1 + 8 + 28 + 8 + 1);

    // "Share with Tarnwel": the accent's fill, the window background's text, 8 px corners,
    // 12 px beside its 13 px text, 90 % opaque under the pointer.
    const ElementId share("ai-kb-tarnwel-share");
    const uikit::scene::Quad& fill = w.scene.found(share).quads.front();
    EXPECT_TRUE(same_colour(fill.background.solid, kLight.accent_solid));
    EXPECT_EQ(fill.corner_radii.top_left, 8);
    // "Share with Tarnwel" has 18 characters, each 13 px wide in the test's font, so the text
    // takes 234 px and the button 258 px with its padding.
    EXPECT_EQ(w.scene.bounds(share).size, (uikit::Size<float>{12 + 13 * 18 + 12, 28}));
    EXPECT_EQ(w.scene.found(share).accessible_name, "Share with Tarnwel");
    const std::vector<uikit::scene::MonochromeSprite> glyphs = w.scene.sprites_in(share);
    ASSERT_FALSE(glyphs.empty());
    EXPECT_TRUE(same_colour(glyphs.front().color, kLight.background))
        << glyphs.front().color.h << " " << glyphs.front().color.s << " " << glyphs.front().color.l << " "
        << glyphs.size();
    EXPECT_EQ(w.scene.cursor_at(share), uikit::CursorStyle::PointingHand);
    // Checked before the pointer moves, so that the 0.9 below is known to come from the hover and
    // not from the button's resting look.
    EXPECT_EQ(w.scene.found(share).quads.front().background.solid.a, 1);
    w.scene.move_to(share);
    w.scene.after(0ms);
    EXPECT_NEAR(w.scene.found(share).quads.front().background.solid.a, 0.9f, 1e-3);
}

TEST(SharedKnowledgeCard, NotNowPutsTheOfferOffForGoodUntilSharingIsOn) {
    CardWorld w;
    w.scene.click(ElementId("ai-kb-tarnwel-later"));
    // Read from the file and not from the hub, because the file is what the second hub below
    // starts from.
    EXPECT_TRUE(store::read_ai_settings(w.ai_toml()).tarnwel_offer_dismissed);
    w.scene.redraw();
    EXPECT_FALSE(w.scene.has(ElementId("card")));

    // The program starts again: a new hub reads the same ai.toml and finds the service.
    w.world.hub.in_hub([](hub::AiHub& h, hub::HubCx&) { h.knowledge->shared_knowledge.reset(); });
    const hub::HubHandle again = w.world.hub.app().create<hub::AiHub>([&](hub::HubCx&) {
        return hub::make_ai_hub(
            hub::AiHubStart{.settings_path = w.world.hub.settings_file(), .copy = HubWorld::catalog()});
    });
    const std::shared_ptr<knowledge::KnowledgeServiceClient> client = w.world.client();
    const auto refresh = [&] {
        (void)w.world.hub.app().update(again, [&](hub::AiHub& h, hub::HubCx& cx) {
            // The client sits inside the hookup, so a hub that has none gets one before the client
            // is stored.
            if (!h.knowledge) h.knowledge = knowledge::make_knowledge_hookup();
            h.knowledge->shared_knowledge = client;
            ai::hub::refresh_knowledge(h, cx);
        });
    };
    refresh();
    // Waits until the new hub has a knowledge status. Looking for the card earlier would say
    // nothing about the put-off flag, as the service might not have been heard yet.
    ASSERT_TRUE(w.world.settle([&] { return w.world.hub.app().read(again).knowledge_status.has_value(); }));
    // The page draws from whichever hub it holds. Left on the old one, whose client was taken away
    // above, the card would be missing for the wrong reason and the next check would prove
    // nothing.
    w.scene.in_window([&](KnowledgePage& win, KnowledgePageCx&) { win.hub = again; });
    w.scene.redraw();
    EXPECT_FALSE(w.scene.has(ElementId("card"))) << "still put off";

    // Once the two share, the card is back, in its shared state.
    w.world.service.answer("knowledge/status",
                           R"({"state":"ready","roots":[],"links":[["quillon","tarnwel"]],"registrations":)"
                           R"({"tarnwel":["/srv/Notes"]}})");
    // The session arms its next status read only once the change feed has answered, on a
    // thread of its own: the clock moves on until that read has come.
    ASSERT_TRUE(w.world.settle([&] {
        // Moved on in every round of the wait, not once before it: a read armed after one step is
        // still reached by the next.
        w.world.hub.test.advance(knowledge::kNoFeedStatusInterval);
        return knowledge::knowledge_status_snapshot(*client).linked;
    }));
    w.scene.redraw();
    ASSERT_TRUE(w.scene.has(ElementId("card")));
    EXPECT_TRUE(w.scene.shows("Shared with Tarnwel"));
    // The answer registers one folder for the sibling, "/srv/Notes", so the chip uses the
    // singular.
    EXPECT_TRUE(w.scene.shows("1 folder"));
    // Sharing overrides the flag without clearing it, so the offer would stay away if sharing
    // ended later.
    EXPECT_TRUE(store::read_ai_settings(w.ai_toml()).tarnwel_offer_dismissed);
    (void)w.world.hub.app().update(again, [](hub::AiHub& h, hub::HubCx&) { h.knowledge->shared_knowledge.reset(); });
}

TEST(SharedKnowledgeCard, SharedCountsTheSiblingsFoldersInAChip) {
    CardWorld w;
    const ElementId chip("ai-kb-tarnwel-folders");
    const ElementId info("ai-kb-tarnwel-info");

    // Sharing with no folder is a state of its own: the title and the two buttons change, the note
    // counts "0 folders", and the chip is left out.
    w.shares(0);
    EXPECT_TRUE(w.scene.shows("Shared with Tarnwel"));
    EXPECT_EQ(w.scene.found(info).accessible_name, "0 folders" + kNoteTail + kManagedThere);
    EXPECT_FALSE(w.scene.has(chip));
    for (const char* shown : {"ai-kb-open-tarnwel", "ai-kb-tarnwel-stop"})
        EXPECT_TRUE(w.scene.has(ElementId(shown))) << shown;
    for (const char* hidden : {"ai-kb-tarnwel-share", "ai-kb-tarnwel-later"})
        EXPECT_FALSE(w.scene.has(ElementId(hidden))) << hidden;

    w.shares(1);
    EXPECT_EQ(w.scene.found(info).accessible_name, kOneNote);
    ASSERT_TRUE(w.scene.has(chip));
    EXPECT_TRUE(w.scene.shows("1 folder"));
    // The chip is the knowledge chip in the muted text colour, filled with it at 12 %.
    const std::vector<uikit::scene::Quad> pill = w.scene.quads_in(chip);
    ASSERT_FALSE(pill.empty());
    EXPECT_TRUE(same_colour(pill.front().background.solid,
                            settings::with_alpha(kLight.text_muted, kLight.text_muted.a * 0.12f)));
    ASSERT_FALSE(w.scene.sprites_in(chip).empty());
    EXPECT_TRUE(same_colour(w.scene.sprites_in(chip).front().color, kLight.text_muted));

    // Seven is the smallest count that goes past the six names the tooltip lists.
    w.shares(7);
    EXPECT_TRUE(w.scene.shows("7 folders"));
    EXPECT_EQ(w.scene.found(info).accessible_name, "7 folders" + kNoteTail + kManagedThere);
    // The chip's tooltip names six of them, one per line, and counts the seventh.
    w.scene.move_to(chip);
    w.scene.after(300ms);
    w.scene.after(200ms);
    ASSERT_FALSE(w.scene.window->frame().find_all("tooltip").empty());
    // Picks the tooltip's lines out of all the text on the page. The folder names start with "f"
    // and the closing line with "and "; the chip's own "7 folders" starts with a digit and is left
    // out.
    const std::vector<std::string> names =
        w.scene.lines_where([](const std::string& line) { return line.starts_with("f") || line.starts_with("and "); });
    EXPECT_EQ(names, (std::vector<std::string>{"f0", "f1", "f2", "f3", "f4", "f5", "and 1 more"}));
}

TEST(SharedKnowledgeCard, TheChipsTooltipNamesTheRootFolderAsItIs) {
    CardWorld w;
    // The root has no last name and the other path ends in a separator, the two shapes for which
    // taking the last path component alone would give an empty name.
    w.client->set_shared({{"/", "/srv/Notes/"}, true});
    w.scene.redraw();
    w.scene.move_to(ElementId("ai-kb-tarnwel-folders"));
    w.scene.after(300ms);
    w.scene.after(200ms);
    EXPECT_TRUE(w.scene.shows("/"));
    EXPECT_TRUE(w.scene.shows("Notes"));
    // Two folders are below the limit of six, so the closing line has to be absent and must not
    // appear with a count of zero.
    EXPECT_FALSE(w.scene.shows("and 0 more"));
}

TEST(SharedKnowledgeCard, ALongTitleStaysOnOneLineEndingInAnEllipsis) {
    // Room for the buttons, not for the whole title beside them.
    CardWorld w({600, 200});
    const uikit::Bounds<float> info = w.scene.bounds(ElementId("ai-kb-tarnwel-info"));
    EXPECT_EQ(w.scene.bounds(ElementId("card")).size.height, 1 + 8 + 28 + 8 + 1) << "one line";
    // The test's glyph ids are character codes, so U+2026 among the requested glyphs shows that
    // the ellipsis itself was asked for.
    EXPECT_TRUE(std::ranges::any_of(w.scene.text->asked,
                                    [](const uikit::RenderGlyphParams& glyph) { return glyph.glyph_id == 0x2026; }));
    std::size_t title_glyphs = 0;
    for (const auto& glyph : w.scene.sprites_in(ElementId("card"))) {
        // The title lies to the left of the "i" and the buttons to its right, so the position
        // alone sorts the title's glyphs from the rest.
        if (glyph.bounds.origin.x >= info.origin.x) continue;
        EXPECT_LE(glyph.bounds.origin.x + glyph.bounds.size.width, info.origin.x + 0.01f);
        ++title_glyphs;
    }
    // Both bounds are needed: more than two glyphs means that a readable piece of the title is
    // left, and fewer than its 27 characters means that it really was cut.
    EXPECT_GT(title_glyphs, 2u);
    EXPECT_LT(title_glyphs, std::string("Tarnwel is on this computer").size());
    EXPECT_LT(info.origin.x, w.scene.bounds(ElementId("ai-kb-tarnwel-share")).origin.x);
    // The right end of the last button may reach 583 px: the width of 600 less the 1 px border and
    // 16 px inside it. The title gives way, not the buttons.
    EXPECT_LE(w.scene.bounds(ElementId("ai-kb-tarnwel-later")).origin.x +
                  w.scene.bounds(ElementId("ai-kb-tarnwel-later")).size.width,
              600 - 1 - 16 + 0.01f)
        << "the buttons keep their place";
}

TEST(SharedKnowledgeCard, TheButtonsShareStopAndOpenNothing) {
    CardWorld w;
    // The answer is in place before the click, so the request finds it however soon it arrives.
    w.world.service.answer("knowledge/link", "{}");
    w.scene.click(ElementId("ai-kb-tarnwel-share"));
    ASSERT_TRUE(w.world.service.wait_for("knowledge/link", 1));
    // The fallback is the opposite of what is expected, so a request without the field fails. The
    // check of the stop button turns both values round for the same reason.
    EXPECT_EQ(nlohmann::json::parse(w.world.service.params_of("knowledge/link")[0]).value("linked", false), true);
    EXPECT_FALSE(store::read_ai_settings(w.ai_toml()).tarnwel_offer_dismissed);
    // Lets the work started by the click finish before the next step sets the sharing state by
    // hand.
    w.world.idle();

    w.shares(2);
    const store::AiSettings before = store::read_ai_settings(w.ai_toml());
    w.scene.click(ElementId("ai-kb-open-tarnwel"));
    w.world.idle();
    EXPECT_EQ(store::read_ai_settings(w.ai_toml()), before);
    // The count covers the whole test, so it is still the one request of the share button: opening
    // the sibling sent no link request.
    EXPECT_EQ(w.world.requests("knowledge/link"), 1u);
    EXPECT_TRUE(w.scene.shows("Open in Tarnwel"));
    // The click left the pointer on the button, so letting time pass is enough to bring up its
    // tooltip.
    w.scene.after(300ms);
    w.scene.after(200ms);
    EXPECT_TRUE(w.scene.shows("Manage these folders in Tarnwel's Knowledge"));

    w.scene.click(ElementId("ai-kb-tarnwel-stop"));
    // Waits for the second request in all, which is why its parameters are read at index 1 below.
    ASSERT_TRUE(w.world.service.wait_for("knowledge/link", 2));
    EXPECT_EQ(nlohmann::json::parse(w.world.service.params_of("knowledge/link")[1]).value("linked", true), false);
}

}  // namespace
}  // namespace shared_card_test
}  // namespace quillon::app::ui::ai_window::knowledge_page
