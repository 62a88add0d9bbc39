// The composer drawn from the chat body's copy of a hub in a temp settings folder, on the
// test platform with the program's icons and text measured by hand: the send button's
// faces and clicks, the field's height and placeholder, the card's focus look, the
// attached files, the Knowledge chip and the model pill.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ai/chats/chat.h"
#include "ai/config.h"
#include "app/ai/chat_state.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ai/tests/composer_world.h"
#include "app/ai/tests/look_scene.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/composer.h"
#include "lumenforge-core/lf-providers/stop_signal.h"

namespace quillon::app::ui::ai_panel {

using namespace app::ai;
namespace {

namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;
using namespace std::chrono_literals;
using ai::testing::ComposerWorld;
using ai::testing::same_colour;
using uikit::CursorStyle;
using uikit::Rgba;

// The expected colours in these tests come from this light palette, so they hold only while
// ComposerWorld draws with the light look.
const settings::ExtendedPalette kLight = settings::extended_palette(false);

// Scales the alpha the colour already has instead of replacing it: a border of alpha 0.5 with a
// share of 0.8 is expected at 0.4.
Rgba share_of(const Rgba& colour, float share) {
    return settings::with_alpha(colour, colour.a * share);
}

// The scene hands its colours over as Hsla while the palette holds Rgba, so they are compared
// through same_colour and not with ==.
bool drawn_as(uikit::Hsla drawn, const Rgba& expected) {
    return same_colour(drawn, expected);
}

// The id and default_provider must be the same string, or the default would name no entry in the
// list. The model name is what the pill later shows.
store::AiSettings one_provider(std::string model) {
    store::AiSettings settings;
    store::ProviderConfig local;
    local.id = "local";
    local.model = std::move(model);
    settings.providers.push_back(std::move(local));
    settings.default_provider = "local";
    return settings;
}

// Only the label is set, since the placeholder tests compare nothing else. The other fields keep
// their defaults.
SuggestionChip suggestion(std::string label) {
    SuggestionChip chip;
    chip.label = std::move(label);
    return chip;
}

// Puts the hub into the state in which the send button shows its Stop face: a chat holding a
// question, and a stop signal that is not null. The redraw is needed before a test can find the
// stop button.
void answer_runs(ComposerWorld& w) {
    w.world.in_hub([](hub::AiHub& hub, hub::HubCx&) {
        // The whole chat is replaced, so attached paths or a Knowledge setting put into hub.chat
        // earlier are lost. Text in the composer is kept, because it lives outside hub.chat.
        hub.chat = ai::testing::chat_with_question("Why?", true);
        hub.answer_control = lumenforge::providers::StopSignal::create();
    });
    w.redraw();
}

// ---- The round buttons.

TEST(ChatControls, TheAttachButtonIsA28PxCircleNamedAndTippedByItsText) {
    ComposerWorld w;
    const uikit::FoundElement& attach = w.found("ai-attach");
    EXPECT_EQ(attach.bounds.size, (uikit::Size<float>{28, 28}));
    EXPECT_EQ(attach.role, uikit::Role::Button);
    EXPECT_EQ(attach.accessible_name, "Attach files or folders");
    EXPECT_EQ(w.cursor_at(w.centre_of("ai-attach")), CursorStyle::PointingHand);
    ASSERT_EQ(w.sprites_in("ai-attach").size(), 1u);
    EXPECT_TRUE(drawn_as(w.sprites_in("ai-attach")[0].color, kLight.text_muted));
    EXPECT_EQ(w.sprites_in("ai-attach")[0].bounds.size.width, 15);
    EXPECT_TRUE(w.assets->asked.contains("icons/Plus-Regular.svg"));

    w.move(w.centre_of("ai-attach"));
    EXPECT_TRUE(drawn_as(w.quad("ai-attach").background.solid, kLight.surface_raised));
    // Half of the 28 px side, 28 / 2 = 14, is the radius at which the four corners meet.
    EXPECT_EQ(w.quad("ai-attach").corner_radii.top_left, 14) << "a circle";
    w.after(300ms);
    w.after(200ms);
    EXPECT_FALSE(w.window->frame().find_all("tooltip").empty());
    EXPECT_TRUE(w.text->line_batches.size() > 0);
}

// ---- The send button.

TEST(ComposerSend, AnEmptyFieldShowsTheIdleButtonWhoseClickDoesNothing) {
    ComposerWorld w;
    ASSERT_FALSE(w.has("ai-stop"));
    const uikit::FoundElement& send = w.found("ai-send");
    EXPECT_EQ(send.bounds.size, (uikit::Size<float>{30, 30}));
    EXPECT_EQ(send.accessible_name, "Send");
    EXPECT_EQ(send.role, uikit::Role::Button);
    // The idle face is an outline only: a border at 0.8 of its alpha and, on the next line, a fill
    // with no alpha at all.
    EXPECT_TRUE(drawn_as(w.quad("ai-send").border_color, share_of(kLight.border, 0.8f)));
    EXPECT_EQ(w.quad("ai-send").background.solid.a, 0);
    EXPECT_EQ(w.cursor_at(w.centre_of("ai-send")), CursorStyle::OperationNotAllowed);
    ASSERT_EQ(w.sprites_in("ai-send").size(), 1u);
    EXPECT_TRUE(drawn_as(w.sprites_in("ai-send")[0].color, kLight.text_faint));
    EXPECT_TRUE(w.assets->asked.contains("icons/ArrowUp-Regular.svg"));
    // The asset source notes which paths were asked for, so the missing filled arrow shows that no
    // frame so far has drawn the accent face.
    EXPECT_FALSE(w.assets->asked.contains("icons/ArrowUp-Fill.svg"));

    w.click("ai-send");
    // The frame is built again before the checks, so that a click which had started an answer
    // would show here as a stop button in place of ai-send.
    w.redraw();
    EXPECT_TRUE(w.events().empty());
    EXPECT_EQ(w.composer_text(), "");
    EXPECT_TRUE(w.has("ai-send"));
}

TEST(ComposerSend, OneTypedCharacterMakesItTheAccentButtonWithoutAnyEvent) {
    ComposerWorld w;
    w.set_composer("h");
    EXPECT_TRUE(w.events().empty());
    EXPECT_TRUE(drawn_as(w.quad("ai-send").background.solid, kLight.accent_solid));
    EXPECT_EQ(w.cursor_at(w.centre_of("ai-send")), CursorStyle::PointingHand);
    ASSERT_EQ(w.sprites_in("ai-send").size(), 1u);
    EXPECT_TRUE(drawn_as(w.sprites_in("ai-send")[0].color, kLight.panel));
    EXPECT_TRUE(w.assets->asked.contains("icons/ArrowUp-Fill.svg"));

    w.move(w.centre_of("ai-send"));
    // Under the pointer the accent is mixed with the background by 0.08; no separate palette
    // colour is used for the hover.
    EXPECT_TRUE(
        drawn_as(w.quad("ai-send").background.solid, settings::mix(kLight.accent_solid, kLight.background, 0.08f)));
}

TEST(ComposerSend, WhileAnAnswerRunsTheStopButtonBreathesAndItsClickOnlyStops) {
    ComposerWorld w;
    // The draft is typed before the answer starts, so that the click on Stop can be shown to leave
    // it in place and not send it.
    w.set_composer("next question");
    answer_runs(w);
    ASSERT_FALSE(w.has("ai-send"));
    EXPECT_EQ(w.found("ai-stop").accessible_name, "Stop");
    EXPECT_TRUE(drawn_as(w.quad("ai-stop").background.solid, kLight.accent_solid));
    const uikit::FoundElement& square = w.found("ai-stop-breath");
    EXPECT_EQ(square.bounds.size, (uikit::Size<float>{10, 10}));
    EXPECT_EQ(w.quad("ai-stop-breath").corner_radii.top_left, 2.5f);
    // Looks the quad up again on each call, because the opacity belongs to the frame drawn last
    // and changes with every step of time.
    const auto opacity = [&] { return w.quad("ai-stop-breath").background.solid.a; };
    // The three readings fit a swing from 0.55 to 1 and back in 1800 ms. The top comes at 900 ms,
    // and 450 ms later the square is half way down, at (0.55 + 1) / 2 = 0.775.
    EXPECT_NEAR(opacity(), 0.55f, 0.02f);
    w.after(900ms);
    EXPECT_NEAR(opacity(), 1.0f, 0.02f);
    w.after(450ms);
    EXPECT_NEAR(opacity(), 0.775f, 0.02f);

    w.click("ai-stop");
    // The hub drops its stop signal during the click itself, so this is read before any redraw.
    // Only the return of the send button below needs a new frame.
    EXPECT_EQ(w.world.read().answer_control, nullptr);
    EXPECT_TRUE(w.events().empty()) << "nothing sent";
    EXPECT_EQ(w.composer_text(), "next question");
    w.redraw();
    EXPECT_TRUE(w.has("ai-send"));
}

TEST(ComposerSend, WithAnimationsOffTheStopSquareStandsStillAtFullOpacity) {
    ComposerWorld w;
    // Set before answer_runs draws the stop button for the first time, so that even its first
    // frame is drawn with animations off.
    app::settings::animations_off.store(true);
    answer_runs(w);
    // The steps add up, so the square is read at 0, 300 and 1200 ms. A breathing square would
    // start at 0.55, which is why the comparison with 1 is exact.
    for (const auto step : {0ms, 300ms, 900ms}) {
        w.after(step);
        EXPECT_EQ(w.quad("ai-stop-breath").background.solid.a, 1.0f) << step.count();
    }
}

// ---- The field and its placeholder.

TEST(ComposerField, GrowsFromTwoLinesToEightAndNoFurther) {
    ComposerWorld w;
    EXPECT_EQ(w.bounds("ai-ask-field").size.height, 40);
    w.set_composer("1\n2\n3");
    EXPECT_EQ(w.bounds("ai-ask-field").size.height, 60);
    w.set_composer("1\n2\n3\n4\n5\n6\n7\n8");
    EXPECT_EQ(w.bounds("ai-ask-field").size.height, 160);
    w.set_composer("1\n2\n3\n4\n5\n6\n7\n8\n9");
    EXPECT_EQ(w.bounds("ai-ask-field").size.height, 160);
    // One line of text wrapped onto nine rows (13 px a character at 13 px).
    const auto per_row = static_cast<std::size_t>(w.bounds("ai-ask-field").size.width / 13);
    // Eight full rows and three characters more reach the limit by wrapping alone, with no line
    // break in the text.
    w.set_composer(std::string(per_row * 8 + 3, 'w'));
    EXPECT_EQ(w.bounds("ai-ask-field").size.height, 160);
    // Two full rows and three characters give 3 × 20 = 60 px, below the limit, so the height is
    // seen to count wrapped rows as well as typed line breaks.
    w.set_composer(std::string(per_row * 2 + 3, 'w'));
    EXPECT_EQ(w.bounds("ai-ask-field").size.height, 60) << "three wrapped rows";
}

// The placeholder's texts laid out in the last frame.
bool placeholder_shows(ComposerWorld& w, std::uint64_t tick, const std::string& text) {
    // The tick is part of the element's id, so a placeholder drawn for another tick gives false
    // here, whatever text it holds. Past this point a line must equal the text as a whole.
    if (!w.has(uikit::ElementId("ai-placeholder", tick))) return false;
    for (const auto& batch : w.text->line_batches)
        for (const std::string& line : batch)
            if (line == text) return true;
    return false;
}

TEST(ComposerField, ThePlaceholderTakesTheSuggestionInTurnOrAskAnything) {
    ComposerWorld w;
    EXPECT_TRUE(placeholder_shows(w, 0, "Ask anything…"));
    // The expected share is the sprite's own alpha, so this pins the colour and leaves open how
    // far the fade has come.
    EXPECT_TRUE(
        drawn_as(w.sprites_in(uikit::ElementId("ai-placeholder", 0)).front().color,
                 share_of(kLight.text_faint, w.sprites_in(uikit::ElementId("ai-placeholder", 0)).front().color.a)));

    w.in_view([](ChatView& v, ChatViewCx&) {
        v.suggestions = {suggestion("Summarize"), suggestion("Find duplicates"), suggestion("Tidy up")};
        // The tick counts on past the end of the list and is wrapped by its length: 4 % 3 = 1,
        // which is the second label, "Find duplicates".
        v.placeholder_tick = 4;
    });
    // Without this, a line laid out for an earlier frame could satisfy the search below.
    w.text->line_batches.clear();
    w.redraw();
    EXPECT_TRUE(placeholder_shows(w, 4, "Find duplicates"));
    // The function is called directly with the view's own list and the same tick, so the drawn
    // text and its source are held to the same answer.
    EXPECT_EQ(composer_placeholder(w.read().catalog, w.read().suggestions, 4), "Find duplicates");

    // The placeholder must be gone in the first frame with text in the field; no time passes here
    // for it to fade out.
    w.set_composer("F");
    EXPECT_FALSE(w.has(uikit::ElementId("ai-placeholder", 4))) << "typing hides it at once";
}

TEST(ComposerField, EachNewTickFadesTheNextSuggestionIn) {
    ComposerWorld w;
    w.in_view([](ChatView& v, ChatViewCx&) {
        v.suggestions = {suggestion("One"), suggestion("Two")};
        v.placeholder_tick = 1;
    });
    w.redraw();
    // Gives the fade of tick 1 time to end, so that the next change starts from a placeholder at
    // full strength.
    w.after(400ms);
    // Takes the strongest glyph of the placeholder for that tick. The start value of 0 also stands
    // for a layer of which no glyph has been painted yet.
    const auto alpha = [&](std::uint64_t tick) {
        float a = 0;
        for (const auto& s : w.sprites_in(uikit::ElementId("ai-placeholder", tick))) a = std::max(a, s.color.a);
        return a;
    };
    EXPECT_NEAR(alpha(1), 1, 1e-3);
    // A new tick means a new element id, so the fade starts again from the beginning. With two
    // labels, tick 2 goes back to the first, as 2 % 2 = 0.
    w.in_view([](ChatView& v, ChatViewCx&) { v.placeholder_tick = 2; });
    w.redraw();
    EXPECT_LT(alpha(2), 0.2f);
    w.after(150ms);
    // Half strength after 150 ms and full strength by 350 ms fit a fade of about 300 ms.
    EXPECT_NEAR(alpha(2), 0.5f, 0.1f);
    w.after(200ms);
    EXPECT_NEAR(alpha(2), 1, 1e-3);
}

// ---- The card.

TEST(ComposerCard, FocusChangesItsBorderAndFillAndAPressOnItsPaddingFocusesTheField) {
    ComposerWorld w;
    EXPECT_TRUE(drawn_as(w.quad("ai-panel-input").border_color, share_of(kLight.border, 0.5f)));
    EXPECT_TRUE(
        drawn_as(w.quad("ai-panel-input").background.solid, settings::mix(kLight.surface, kLight.canvas, 0.8f)));
    EXPECT_EQ(w.quad("ai-panel-input").corner_radii.top_left, 16);

    const uikit::Bounds<float> card = w.bounds("ai-panel-input");
    // Four px in from the corner is on the card's padding, outside the field. The point is even
    // just outside the drawn curve, about 17 px from the centre of a corner whose radius is 16, so
    // the press is taken by the card's rectangle.
    w.press({card.origin.x + 4, card.origin.y + 4});
    // The focus moves with the press, but the border and fill that show it are only drawn in the
    // next frame.
    w.redraw();
    const uikit::FocusHandle focus = w.app().read(w.read().composer).focus_handle;
    EXPECT_TRUE(focus.is_focused(*w.window));
    EXPECT_TRUE(drawn_as(w.quad("ai-panel-input").border_color, share_of(kLight.accent_solid, 0.4f)));
    EXPECT_TRUE(drawn_as(w.quad("ai-panel-input").background.solid, kLight.canvas));
}

// ---- Attachments.

void attach(ComposerWorld& w, std::vector<stdfs::path> paths) {
    // Replaces the list instead of adding to it, so each call names all the chips the next frame
    // will have.
    w.world.in_hub([&](hub::AiHub& hub, hub::HubCx&) { hub.chat.attached = std::move(paths); });
    w.redraw();
}

TEST(ComposerAttachments, NamesTable) {
    struct Case {
        stdfs::path path;
        std::string name;
    };
    // A path ending in a slash has an empty filename(), so the folder's own name has to be taken
    // from the part before it. The root has no name and stands for itself. The byte FF is not
    // valid UTF-8 and becomes U+FFFD, written EF BF BD.
    for (const Case& c : {Case{"/home/ann/report.pdf", "report.pdf"}, Case{"/home/ann/Projects/", "Projects"},
                          Case{"/", "/"}, Case{"/srv/b\xff.txt", "b\xEF\xBF\xBD.txt"}})
        EXPECT_EQ(attachment_name(c.path), c.name) << c.path;
}

TEST(ComposerAttachments, NoneLeavesOnlyTheCardAndEachPathGetsAChipThatWraps) {
    ComposerWorld w;
    EXPECT_FALSE(w.has("ai-attached-0"));
    attach(w, {"/home/ann/report.pdf", "/", "/home/ann/" + std::string(40, 'n') + ".txt"});
    const uikit::FoundElement& chip = w.found("ai-attached-0");
    EXPECT_EQ(chip.bounds.size.height, 24);
    EXPECT_TRUE(drawn_as(w.quad("ai-attached-0").border_color, share_of(kLight.border, 0.6f)));
    EXPECT_TRUE(drawn_as(w.quad("ai-attached-0").background.solid, kLight.canvas));
    EXPECT_EQ(w.found("ai-detach-0").accessible_name, "Remove");
    EXPECT_EQ(w.cursor_at(w.centre_of("ai-detach-0")), CursorStyle::PointingHand);
    // 8 padding, 12 icon, 4, the name, 4, 11 cross, 4 padding, and a border of 1 on each side.
    EXPECT_EQ(w.bounds("ai-attached-1").size.width, 2 + 8 + 12 + 4 + 12 + 4 + 11 + 4);
    // The 44 characters of this name would need 44 × 12 = 528 px. Cut at 160 they make a chip of
    // 205 px.
    EXPECT_EQ(w.bounds("ai-attached-2").size.width, 2 + 8 + 12 + 4 + 160 + 4 + 11 + 4) << "cut at 160";
    // The chip's lower edge may touch the card's upper edge but not pass it by 1 px: the chips
    // stand above the card.
    EXPECT_LT(w.bounds("ai-attached-0").origin.y + 24, w.bounds("ai-panel-input").origin.y + 1);

    std::vector<stdfs::path> many;
    for (int i = 0; i < 12; ++i) many.emplace_back("/home/ann/file-" + std::to_string(i) + ".txt");
    attach(w, many);
    // Twelve chips of at least 165 px need about 2000 px in one row, so the last one has to land
    // on a lower row than the first.
    EXPECT_GT(w.bounds("ai-attached-11").origin.y, w.bounds("ai-attached-0").origin.y) << "wrapped";
}

TEST(ComposerAttachments, RemovingTheFirstOfThreeRenumbersTheOthersAndAStaleIndexRemovesNothing) {
    ComposerWorld w;
    attach(w, {"/a/one", "/a/two", "/a/three"});
    w.click("ai-detach-0");
    // The hub's list is read before the redraw: the click changes the list, and the chips follow
    // in the next frame.
    EXPECT_EQ(w.world.read().chat.attached, (std::vector<stdfs::path>{"/a/two", "/a/three"}));
    w.redraw();
    // The ids are positions and not paths, so after the removal ai-attached-1 belongs to
    // "/a/three" and the highest number is gone.
    EXPECT_TRUE(w.has("ai-attached-1"));
    EXPECT_FALSE(w.has("ai-attached-2"));

    // The list shrinks after the frame was built: the chip's index is past its end.
    const uikit::Point<float> stale = w.centre_of("ai-detach-1");
    // No redraw may come between this and the press. A new frame would drop the second chip, and
    // nothing would be left to press that still carries the old index.
    w.world.in_hub([](hub::AiHub& hub, hub::HubCx&) { hub.chat.attached.pop_back(); });
    w.press(stale);
    EXPECT_EQ(w.world.read().chat.attached, (std::vector<stdfs::path>{"/a/two"}));
}

// ---- The model pill.

TEST(ComposerPill, WithoutAModelNeitherPillNorPopupShowEvenWithTheSwitcherSet) {
    ComposerWorld w;
    w.in_view([](ChatView& v, ChatViewCx& cx) {
        v.model_switcher.emplace();
        // The switcher is given a query field of its own, as an open one has, so that the missing
        // model is what keeps the popup away.
        v.model_switcher->query = ui::components::new_text_input(cx.app());
    });
    w.redraw();
    EXPECT_FALSE(w.has("ai-model-pill"));
    EXPECT_FALSE(w.has("ai-model-list"));
    EXPECT_FALSE(w.has("ai-manage-providers"));
}

TEST(ComposerPill, ALongNameIsCutAt150PxInThePanelAnd220InTheWindow) {
    const std::string name(40, 'm');  // 400 px at 10 px
    for (const bool in_window : {false, true}) {
        // A new world is built for each round, because panel or window is chosen when it is
        // constructed.
        ComposerWorld w(one_provider(name), in_window, {800, 400});
        const uikit::FoundElement& pill = w.found("ai-model-pill");
        // The name stays whole for accessibility although the drawn text is cut: 400 px is over
        // both limits, 150 and 220. The pill's full width comes to 180 px in the panel and 250 in
        // the window.
        EXPECT_EQ(pill.accessible_name, name);
        EXPECT_EQ(pill.role, uikit::Role::Button);
        EXPECT_EQ(pill.bounds.size.height, 28);
        // 1 border, 8 padding, the name, 4, 10 caret, 6 padding, 1 border.
        EXPECT_EQ(pill.bounds.size.width, 1 + 8 + (in_window ? 220 : 150) + 4 + 10 + 6 + 1) << in_window;
    }
}

// The caret's drawing matrix: 1 as drawn, −1 turned half way round.
float caret_turn(const ComposerWorld& w) {
    // Relies on the caret being the last sprite painted in the pill, after the glyphs of the name.
    // The first matrix entry is the cosine of the turn: cos 0 = 1 and cos π = −1.
    return w.sprites_in("ai-model-pill").back().transformation.rotation_scale[0];
}

TEST(ComposerPill, ItsLookAndCaretFollowTheSwitcher) {
    ComposerWorld w(one_provider("llama3"));
    EXPECT_TRUE(drawn_as(w.quad("ai-model-pill").border_color, share_of(kLight.border, 0.8f)));
    EXPECT_EQ(caret_turn(w), 1) << "pointing down";
    // Takes the pointer off the pill, so that the raised fill checked below comes from the open
    // switcher and not from a hover.
    w.move({5, 5});
    w.in_view([](ChatView& v, ChatViewCx& cx) {
        v.model_switcher.emplace();
        v.model_switcher->query = ui::components::new_text_input(cx.app());
    });
    w.redraw();
    EXPECT_TRUE(drawn_as(w.quad("ai-model-pill").border_color, share_of(kLight.accent_solid, 0.35f)));
    EXPECT_TRUE(drawn_as(w.quad("ai-model-pill").background.solid, kLight.surface_raised));
    EXPECT_NEAR(caret_turn(w), -1, 1e-5) << "turned by pi";
    // The view keeps the pill's place as x, y, width and height, in that order. It has to match
    // the pill in the frame just drawn.
    const std::array<float, 4> probe = *w.read().switcher_bounds;
    const uikit::Bounds<float> pill = w.bounds("ai-model-pill");
    EXPECT_EQ(probe, (std::array<float, 4>{pill.origin.x, pill.origin.y, pill.size.width, pill.size.height}));
}

}  // namespace
}  // namespace quillon::app::ui::ai_panel

namespace quillon::app::ui::ai_panel {

using namespace app::ai;
namespace {

// ---- The Knowledge chip.

store::AiSettings knowledge_by_default(bool on) {
    // A model is set as well, because the tests measure the chip's place against the model pill,
    // which is not shown without one.
    store::AiSettings settings = one_provider("llama3");
    settings.knowledge_default = on;
    return settings;
}

// The hub has a knowledge source: its local index is being opened.
void knowledge_source(ComposerWorld& w, std::optional<bool> chat_setting) {
    w.world.in_hub([&](hub::AiHub& hub, hub::HubCx&) {
        hub.knowledge = std::make_shared<knowledge::KnowledgeHookup>();
        // An index still being opened is enough for the chip to show, so no real index has to be
        // built. The chat's own setting may be empty, in which case the default decides.
        hub.knowledge->knowledge_pending = true;
        hub.chat.knowledge = chat_setting;
    });
    w.redraw();
}

// The note speaks of the default and not of this chat, so both the on text and the off text end
// with it while the default is on.
const std::string kDefaultOnNote = "New chats start with Knowledge on (change it in Settings).";

TEST(ComposerKnowledgeChip, WithoutAKnowledgeSourceThereIsNoChipAndThePillFollowsTheAttachButton) {
    ComposerWorld w(knowledge_by_default(true));
    EXPECT_FALSE(w.has("ai-knowledge-toggle"));
    // The default being on does not bring the chip by itself. Without it the pill stands 6 px
    // after the attach button, with no gap kept for a chip.
    EXPECT_EQ(w.bounds("ai-model-pill").origin.x, w.bounds("ai-attach").right() + 6);
}

TEST(ComposerKnowledgeChip, WithNoSettingOfItsOwnTheChatFollowsTheDefaultAndSaysSo) {
    ComposerWorld w(knowledge_by_default(true));
    knowledge_source(w, std::nullopt);
    const uikit::FoundElement& chip = w.found("ai-knowledge-toggle");
    EXPECT_EQ(chip.bounds.size.height, 28);
    EXPECT_EQ(chip.role, uikit::Role::Button);
    const std::string tip =
        "Knowledge is on for this chat: each question is looked up in your indexed folders first. Click to turn it "
        "off for this chat. " +
        kDefaultOnNote;
    EXPECT_EQ(chip.accessible_name, tip);
    EXPECT_TRUE(drawn_as(w.quad("ai-knowledge-toggle").border_color, share_of(kLight.accent_solid, 0.35f)));
    EXPECT_TRUE(drawn_as(w.quad("ai-knowledge-toggle").background.solid, share_of(kLight.accent_solid, 0.12f)));
    EXPECT_TRUE(drawn_as(w.quad("ai-knowledge-dot").background.solid, kLight.accent_solid));
    EXPECT_TRUE(drawn_as(w.quad("ai-knowledge-dot").border_color, kLight.accent_solid));
    EXPECT_GT(w.bounds("ai-model-pill").origin.x, chip.bounds.right()) << "the pill follows the chip";

    w.move(w.centre_of("ai-knowledge-toggle"));
    w.after(300ms);
    w.after(200ms);
    EXPECT_FALSE(w.window->frame().find_all("tooltip").empty());
    // The tip has to turn up as one whole laid-out line; a part of it would not count.
    bool shown = false;
    for (const auto& batch : w.text->line_batches)
        for (const std::string& line : batch) shown = shown || line == tip;
    EXPECT_TRUE(shown) << "the tooltip holds the chip's text";
    EXPECT_TRUE(drawn_as(w.quad("ai-knowledge-toggle").background.solid, share_of(kLight.accent_solid, 0.12f)))
        << "no other fill under the pointer";
}

TEST(ComposerKnowledgeChip, AChatSwitchedOffShowsTheOffLookWithTheDefaultsNoteAndAClickTurnsItOn) {
    ComposerWorld w(knowledge_by_default(true));
    // The chat's own false wins over the default, which is on.
    knowledge_source(w, false);
    EXPECT_EQ(w.found("ai-knowledge-toggle").accessible_name,
              "Knowledge is off for this chat: your indexed folders are not searched. Click to turn it on for this "
              "chat. " +
                  kDefaultOnNote);
    EXPECT_EQ(w.quad("ai-knowledge-toggle").background.solid.a, 0);
    EXPECT_TRUE(drawn_as(w.quad("ai-knowledge-toggle").border_color, share_of(kLight.border, 0.8f)));
    EXPECT_TRUE(drawn_as(w.quad("ai-knowledge-dot").border_color, kLight.text_faint));
    EXPECT_EQ(w.quad("ai-knowledge-dot").background.solid.a, 0) << "a hollow dot";
    w.move(w.centre_of("ai-knowledge-toggle"));
    EXPECT_TRUE(drawn_as(w.quad("ai-knowledge-toggle").background.solid, kLight.surface_raised));

    w.click("ai-knowledge-toggle");
    // Both an empty setting and true pass here, since each means on while the default is on. The
    // fill checked after the redraw shows that the chat really counts as on.
    EXPECT_NE(w.world.read().chat.knowledge, std::optional<bool>(false)) << "on, as new chats are";
    w.redraw();
    EXPECT_TRUE(drawn_as(w.quad("ai-knowledge-toggle").background.solid, share_of(kLight.accent_solid, 0.12f)));
}

TEST(ComposerKnowledgeChip, TheDefaultsNoteFollowsTheSetting) {
    const settings::CopyCatalog& catalog = ai::testing::HubWorld::catalog();
    // The two calls have opposite flags, which shows that the last one picks the note: false gives
    // the "off" note although the flag before it is true.
    EXPECT_TRUE(knowledge_chip_text(catalog, true, false)
                    .ends_with(" New chats start with Knowledge off (change it in Settings)."));
    EXPECT_TRUE(knowledge_chip_text(catalog, false, true).ends_with(" " + kDefaultOnNote));
}

}  // namespace
}  // namespace quillon::app::ui::ai_panel
