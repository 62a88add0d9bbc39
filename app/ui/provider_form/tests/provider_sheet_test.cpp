// The provider form's sheet and the assistant's sheet frame, drawn by the dialog host's
// fixture on the test platform with text measured by hand: the frame's size rules, body,
// buttons, header and entrance; the sheet's chips, fields, Test row, check panel and
// drop-downs over a form opened as the program opens one, with a scripted model server on
// 127.0.0.1 counting the listings a kind change starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/ai/provider_form/form.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/settings_ops.h"
#include "app/ui/components/text_input.h"
#include "app/ui/dialogs/ai_sheet.h"
#include "app/ui/dialogs/tests/dialog_host_fixture.h"
#include "app/ui/provider_form/provider_form_view.h"
#include "app/ui/sheet_frame/sheet_frame.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/window_settings.h"
#include "lumenforge-core/test-support/fake_http_server.h"

namespace quillon::app::ui::provider_form {

using ai::provider_form::ProviderFields;

namespace hub = ai::hub;
using ai::provider_form::FormList;
using ai::provider_form::ProviderForm;

using ai::provider_form::change_provider_kind;
using ai::provider_form::CheckIdle;
using ai::provider_form::CheckRunning;
using ai::provider_form::ConnectionCheck;
using ai::provider_form::kind_needs_key;
using ai::provider_form::ModelListing;
using ai::provider_form::ModelsFailed;
using ai::provider_form::ModelsIdle;
using ai::provider_form::ModelsLoaded;
using ai::provider_form::ModelsLoading;
using ai::provider_form::open_provider_form;
using ai::provider_form::provider_form_in;
using ui::provider_form::answer_seconds_text;
using ui::sheet_frame::ai_sheet_frame;
using ui::sheet_frame::AiSheetFrame;
using ui::sheet_frame::sheet_max_size;
namespace {

using namespace std::chrono_literals;
using app::window::QuillonWindow;
using lumenforge::providers::CheckProblem;
using lumenforge::providers::ProviderKind;
using ui::components::TextInput;
using ui::dialogs::host_tests::DialogHost;
using SheetWindowCx = uikit::Ctx<QuillonWindow>;

// Animations on or off for one test, as the desktop says.
class SheetHost : public DialogHost {
protected:
    // Turns the desktop's animations off for the whole test and remembers what the flag said
    // before. The flag is one value shared by the whole process, so whatever a test leaves in it
    // would reach the next one.
    void SetUp() override {
        animations_were_off_ = app::settings::animations_off.load();
        // Before the windows open, so that their look at the desktop's preference keeps it:
        // a look that came back later would turn the entrance on under a test's frame.
        set_desktop_animations_off(true);
        DialogHost::SetUp();
    }
    // Hands the shared flag back as SetUp found it, then lets the host take its windows down.
    void TearDown() override {
        app::settings::animations_off.store(animations_were_off_);
        DialogHost::TearDown();
    }
    // Sets the preference for the rest of the test. Nothing is drawn here: the choice is kept in
    // off_, which frame() and click() write back to the shared flag before they draw, so it shows
    // from the next frame on.
    void animations(bool on) {
        off_ = !on;
        set_desktop_animations_off(off_);
    }
    // A frame drawn with the desktop's preference as the test set it: the window's own
    // look at the desktop, in the background, may come later.
    void frame() {
        app::settings::animations_off.store(off_);
        DialogHost::frame();
    }
    // The flag is written before the click, since the host's click may draw with it. The frame
    // afterwards means that bounds, names and quads read next are those after the click, not
    // before it.
    void click(const uikit::ElementId& id) {
        app::settings::animations_off.store(off_);
        DialogHost::click(id);
        frame();
    }
    float width_of(std::string_view id) { return found(uikit::ElementId(id)).bounds.size.width; }
    uikit::Bounds<float> bounds_of(std::string_view id) { return found(uikit::ElementId(id)).bounds; }
    // Asks find, which gives null for an element that is not in the frame, so a test of absence
    // goes through here. The other three helpers read from found and are meant for elements the
    // test expects to be there.
    bool has(std::string_view id) { return find(uikit::ElementId(id)) != nullptr; }
    std::string name_of(std::string_view id) { return found(uikit::ElementId(id)).accessible_name; }

private:
    bool animations_were_off_ = false;
    // Has to agree with SetUp, which turns animations off: were it false, the first frame() would
    // store false in the flag and turn them on for tests that never asked for them.
    bool off_ = true;
};

// ---- The frame.

struct FrameCase {
    uikit::Size<float> window;
    float width = 560;
    // Without a label the frame has no cancel button.
    std::optional<std::string> back{};
    // Without a kind the header shows the assistant's mark; with one it shows the kind's logo
    // square.
    std::optional<ProviderKind> kind{};
    float body_height = 40;
};

class SheetFrameTest : public SheetHost {
protected:
    // Replaces the function the window draws itself with, then draws one frame. The function runs
    // after draw has returned and may run for later frames too, so it holds its own copy of the
    // case; a reference to the parameter would dangle. The frame's description is built anew
    // inside it because it is moved from at the end.
    void draw(FrameCase c) {
        *build = [c, scroll = scroll](QuillonWindow&, uikit::Window& window, SheetWindowCx& cx) {
            AiSheetFrame frame;
            frame.title = "A sheet";
            frame.confirm_label = "Done";
            frame.back_label = c.back;
            frame.id = "ai-test-sheet";
            frame.body = uikit::Element(uikit::Box().id("test-body").w(uikit::px(100)).h(uikit::px(c.body_height)));
            frame.width = c.width;
            frame.header_kind = c.kind;
            frame.body_scroll = scroll;
            return ai_sheet_frame(c.window, std::move(frame), false, window, cx);
        };
        frame();
    }
    // The copy given to the frame and this one share their scroll state, which is how a test can
    // read the range here after drawing.
    uikit::ScrollHandle scroll;
};

// Each axis gives up 48 px and stops at zero. A window 800 wide would allow 752, so the asked 560
// stands; 400 leaves 352; 40 would leave -8, which becomes 0. For a window of 40 by 600 the limit
// is therefore 0 by 552.
TEST_F(SheetFrameTest, TheCardKeepsFortyEightPixelsToTheWindowAndNeverGoesBelowNothing) {
    draw({.window = {800, 600}});
    EXPECT_FLOAT_EQ(width_of("ai-test-sheet"), 560);
    draw({.window = {400, 600}});
    EXPECT_FLOAT_EQ(width_of("ai-test-sheet"), 352);
    draw({.window = {40, 40}});
    EXPECT_FLOAT_EQ(width_of("ai-test-sheet"), 0);
    EXPECT_EQ(sheet_max_size({40, 600}), (uikit::Size<float>{0, 552}));
}

TEST_F(SheetFrameTest, ATallBodyScrollsBetweenTheHeaderAndTheButtons) {
    draw({.window = {800, 400}, .back = "Cancel", .body_height = 2000});
    const uikit::Bounds<float> card = bounds_of("ai-test-sheet");
    // The window's 400 less 48. The header, the body and the buttons have to share this height.
    EXPECT_FLOAT_EQ(card.size.height, 352);
    const uikit::Bounds<float> body = bounds_of("ai-sheet-body");
    EXPECT_LT(body.size.height, 352);
    // The range is the content's height less the visible part: 2000 less something under 352 is
    // over 1648. The loose bound keeps the test independent of how tall the header and the buttons
    // are.
    EXPECT_GT(scroll.max_offset(), 1000);
    const float card_bottom = card.origin.y + card.size.height;
    for (std::string_view id : {"ai-sheet-header", "dialog-confirm", "dialog-cancel"}) {
        const uikit::Bounds<float> b = bounds_of(id);
        EXPECT_GE(b.origin.y, card.origin.y) << id;
        EXPECT_LE(b.origin.y + b.size.height, card_bottom) << id;
    }
    EXPECT_LT(bounds_of("ai-sheet-header").origin.y, body.origin.y);
    // One pixel of slack, so that an edge landing on a fraction of a pixel does not fail the order
    // of body and button.
    EXPECT_GT(bounds_of("dialog-confirm").origin.y, body.origin.y + body.size.height - 1);
}

// The case with a cancel button comes first, so its absence in the second frame shows that the
// button follows the label and is not merely missing under this id.
TEST_F(SheetFrameTest, WithoutABackLabelOnlyTheConfirmButtonShows) {
    draw({.window = {800, 600}, .back = "Cancel"});
    EXPECT_TRUE(has("dialog-cancel"));
    draw({.window = {800, 600}});
    EXPECT_FALSE(has("dialog-cancel"));
    EXPECT_EQ(name_of("dialog-confirm"), "Done");
}

TEST_F(SheetFrameTest, TheHeaderShowsTheMarkOrTheKindsLogoInABorderedSquare) {
    draw({.window = {800, 600}});
    EXPECT_TRUE(has("ai-mark-sheet"));
    EXPECT_FALSE(has("ai-sheet-kind"));
    draw({.window = {800, 600}, .kind = ProviderKind::Mistral});
    EXPECT_FALSE(has("ai-mark-sheet"));
    const uikit::FoundElement& square = found(uikit::ElementId("ai-sheet-kind"));
    EXPECT_EQ(square.bounds.size, (uikit::Size<float>{24, 24}));
    // The first quad is read just below, and front() of an empty list is undefined, so the test
    // has to stop here if nothing was painted.
    ASSERT_FALSE(square.quads.empty());
    // The palette is asked for with false, the same value the draw helper passes to the frame; the
    // two have to change together.
    EXPECT_TRUE(ui::dialogs::host_tests::near(square.quads.front().border_color,
                                              uikit::to_hsla(settings::extended_palette(false).border)));
    EXPECT_EQ(name_of("ai-sheet-title"), "A sheet");
}

TEST_F(SheetFrameTest, TheCardRisesTenPixelsAsItFadesInUnlessAnimationsAreOff) {
    // The opacity of the card's background as painted. A card that paints no quad counts as fully
    // transparent, so a first frame that skips the invisible card passes as well.
    auto alpha = [&] {
        const auto& quads = found(uikit::ElementId("ai-test-sheet")).quads;
        return quads.empty() ? 0.0f : quads.front().background.solid.a;
    };
    // Has to come before the first draw, because that frame is where the entrance begins.
    animations(true);
    draw({.window = {800, 600}});
    const float entering_y = bounds_of("ai-test-sheet").origin.y;
    EXPECT_LT(alpha(), 0.01f);
    // Moves the test's own clock, not real time. By 300 ms the card has to be at rest, which the
    // opacity of 1 below confirms.
    t.advance(300ms);
    frame();
    const float resting_y = bounds_of("ai-test-sheet").origin.y;
    // Vertical positions grow downwards, so a card that rises starts with the larger value:
    // entering less resting is plus 10.
    EXPECT_NEAR(entering_y - resting_y, 10, 0.01);
    EXPECT_NEAR(alpha(), 1, 1e-3);

    // Off: a fresh card is opaque and in place on its first frame.
    animations(false);
    // Puts an empty modal in place before drawing again. Otherwise the card on screen, whose
    // entrance is already over, could satisfy the checks below whatever the setting.
    store(app::window::Modal{});
    draw({.window = {800, 600}});
    EXPECT_NEAR(bounds_of("ai-test-sheet").origin.y, resting_y, 0.01);
    EXPECT_NEAR(alpha(), 1, 1e-3);
}

// ---- The provider form's sheet.

std::string names_listed(const std::vector<std::string>& names) {
    // Builds the listing answer one object per name, with a comma before each but the first: the
    // names a and b give {"data":[{"id":"a"},{"id":"b"}]}, and no names give an empty array. Names
    // go in unescaped, so they must not hold quotes or backslashes.
    std::string data;
    for (const std::string& name : names) data += std::string(data.empty() ? "" : ",") + R"({"id":")" + name + R"("})";
    return R"({"data":[)" + data + "]}";
}

// Opens a real form in the window and draws it each frame. A test drives it in one of three ways:
// by clicks, through the form's operations (open and kind), or by writing a state straight into it
// (change). Helpers that alter something end with a frame, so what is read afterwards is current.
class ProviderSheetTest : public SheetHost {
protected:
    // The order matters: the host has to be set up before the window can be updated, and the
    // drawing function has to be in place before the last step, which draws a frame. The assistant
    // is enabled there so that a form can be opened at all by the tests.
    void SetUp() override {
        SheetHost::SetUp();
        // Every request gets the same two names, whatever its path or headers. Tests tell listings
        // apart by counting requests, not by their content.
        server.set_responder([](const lumenforge::test_support::RecordedRequest&) {
            return lumenforge::test_support::FakeAnswer::text(200, names_listed({"llama3", "nomic-embed-text"}));
        });
        *build = [](QuillonWindow& win, uikit::Window& window, SheetWindowCx& cx) {
            // Looked up again for each frame, as opening another provider puts a different form in
            // the modal. With no form open the window draws an empty element, which is the case
            // for the frames before the first open().
            const ProviderForm* form = provider_form_in(*win.modal);
            return form ? render_provider_form(*form, win.catalog, false, win.chrome->caret.visible, {800, 900}, window,
                                               app::window::hosts::ai_host(win, cx).link(), cx)
                        : uikit::Element();
        };
        with([](QuillonWindow& win, SheetWindowCx& cx) { window::set_ai_enabled(win, true, cx); });
    }

    template <typename F>
    void with(F&& fn) {
        // Runs the function inside an update of the window, where changes to it are allowed, and
        // draws once that update is finished.
        t.app().update(main, [&](QuillonWindow& win, SheetWindowCx& cx) { fn(win, cx); });
        frame();
    }
    // Opens the form for a new provider, or for the saved one with the given id, and waits until
    // its first listing is over. The result must be asserted: after a failure here form() may
    // throw.
    [[nodiscard]] ::testing::AssertionResult open(std::optional<std::string> editing = std::nullopt) {
        with([&](QuillonWindow& win, SheetWindowCx& cx) {
            open_provider_form(app::window::hosts::ai_host(win, cx).ref(), editing);
        });
        return settle_listing();
    }
    // Throws when no form is open, which the test framework reports as a failure of that test
    // instead of a crash on a null pointer. Call it afresh after open(), since a reference taken
    // earlier may belong to the form that was replaced.
    ProviderForm& form() {
        ProviderForm* open = provider_form_in(*w().modal);
        if (!open) throw std::runtime_error("no provider form is open");
        return *open;
    }
    // Calls the operation directly, without a click on a chip. It does not wait for a listing the
    // change may start; a test that counts requests has to settle before it reads the count.
    void kind(ProviderKind to) {
        with([&](QuillonWindow& win, SheetWindowCx& cx) {
            change_provider_kind(app::window::hosts::ai_host(win, cx).ref(), to);
        });
    }
    // Replaces the whole text in one step, not key by key, so an empty value clears the field. It
    // works on the input itself, which is why a test can change the key while the key field is not
    // drawn.
    void type(uikit::Handle<TextInput> input, const std::string& value) {
        t.app().update(input, [&](TextInput& field, TextInput::Cx& icx) { field.set_text(value, icx); });
        frame();
    }
    std::string text(uikit::Handle<TextInput> input) { return t.app().read(input).text; }
    // Runs the main thread's work until the form is open and no listing is under way;
    // fails when one still is after 30 s.
    [[nodiscard]] ::testing::AssertionResult settle_listing() {
        // A form that has not opened yet counts as busy, and being asked first it also keeps
        // form() from throwing. The server's count is needed beside the form's state: a request
        // can still be under way for a listing the form no longer waits for, and it would upset a
        // later comparison of counts.
        const auto listing = [&] {
            return !form_open() || std::holds_alternative<ModelsLoading>(form().models) || server.in_flight() > 0;
        };
        // Real time, unlike the test's clock, because the answers come over a real local
        // connection that the test's clock does not move.
        const auto until = std::chrono::steady_clock::now() + 30s;
        // The work is run before the first question, so that a listing the caller has just set off
        // gets the chance to start. Asking first could find the form idle and return too early.
        do {
            t.run_until_parked();
            std::this_thread::sleep_for(5ms);
        } while (listing() && std::chrono::steady_clock::now() < until);
        // An answer may have queued work for the main thread between the last run and the last
        // question. This delivers it, and the state is asked once more because that work may have
        // begun another listing.
        t.run_until_parked();
        if (listing())
            return ::testing::AssertionFailure()
                   << (form_open() ? "a listing of models was still under way after 30 s" : "the form did not open");
        frame();
        return ::testing::AssertionSuccess();
    }
    bool form_open() { return provider_form_in(*w().modal) != nullptr; }
    // Writes into the form past its operations, to reach states that would be slow or awkward to
    // bring about, then notifies the window so that the next frame shows them. Nothing is started:
    // a running check set this way has no work behind it and stays until the test replaces it.
    void change(const std::function<void(ProviderForm&)>& edit) {
        edit(form());
        with([](QuillonWindow&, SheetWindowCx& cx) { cx.notify(); });
    }
    std::string v1() const { return server.base_url() + "/v1"; }

    // The framework makes a new fixture for each test, so each has its own server and its own
    // request count.
    lumenforge::test_support::FakeHttpServer server;
};

TEST_F(ProviderSheetTest, TheTitleAndConfirmFollowAddingEditingAndSaving) {
    ASSERT_TRUE(open());
    EXPECT_EQ(name_of("ai-sheet-title"), "Add Provider");
    EXPECT_EQ(name_of("dialog-confirm"), "Save");
    EXPECT_EQ(name_of("dialog-cancel"), "Cancel");
    EXPECT_FLOAT_EQ(width_of("ai-provider-sheet"), 560);
    // Set by hand, so no save is under way and the label stays put while the test looks at it.
    change([](ProviderForm& f) { f.saving = true; });
    EXPECT_EQ(name_of("dialog-confirm"), "Saving…");
    const auto& quads = found(uikit::ElementId("dialog-confirm")).quads;
    ASSERT_FALSE(quads.empty());
    EXPECT_NEAR(quads.front().background.solid.a, 0.4f, 0.01f) << "drawn disabled";
    // The fields can still be edited.
    type(form().model_input, "llama3");
    EXPECT_EQ(text(form().model_input), "llama3");

    // Opened while the first form is still there and marked as saving; the new title shows that it
    // took that form's place.
    ASSERT_TRUE(open("work-ollama"));
    EXPECT_EQ(name_of("ai-sheet-title"), "Edit Provider");
}

// Walks the kinds in their listed order and expects three to a row. Besides the places it checks
// that exactly one chip, the kind a new form starts with, has the accent border.
TEST_F(ProviderSheetTest, NineChipsInThreeRowsTheChosenOneAccentBorderedAndDottedByWhereItRuns) {
    ASSERT_TRUE(open());
    const FormColours c = form_colours(false);
    const auto kinds = lumenforge::providers::kAllProviderKinds;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const std::string name(lumenforge::providers::provider_kind_name(kinds[i]));
        const uikit::Bounds<float> chip = bounds_of("ai-kind-" + name);
        // The first chip of the same row: for index 4 it is 4 - 4 % 3 = 3, for index 3 it is the
        // chip itself. Chips of one row have to share its top edge and, apart from the first, lie
        // to its right.
        const uikit::Bounds<float> first =
            bounds_of("ai-kind-" + std::string(lumenforge::providers::provider_kind_name(kinds[i - i % 3])));
        EXPECT_FLOAT_EQ(chip.origin.y, first.origin.y) << name;
        if (i % 3 != 0) {
            EXPECT_GT(chip.origin.x, first.origin.x) << name;
        }
        // Later rows are compared with a chip of the first row, so this says that they lie below
        // it, not how the second and third lie to each other.
        if (i >= 3) {
            EXPECT_GT(chip.origin.y, bounds_of("ai-kind-ollama").origin.y) << name;
        }
        const auto& dot = found(uikit::ElementId("ai-kind-dot-" + name)).quads;
        ASSERT_FALSE(dot.empty()) << name;
        const bool local = kinds[i] == ProviderKind::Ollama || kinds[i] == ProviderKind::LmStudio;
        EXPECT_TRUE(
            ui::dialogs::host_tests::near(dot.front().background.solid, uikit::to_hsla(local ? c.notice : c.accent)))
            << name;
        const auto& quads = found(uikit::ElementId("ai-kind-" + name)).quads;
        ASSERT_FALSE(quads.empty()) << name;
        // Compares two booleans, so it fails both when the chosen chip lacks the accent border and
        // when another chip has it.
        EXPECT_EQ(ui::dialogs::host_tests::near(quads.front().border_color, uikit::to_hsla(c.accent)),
                  kinds[i] == ProviderKind::Ollama)
            << name;
    }
    // The id uses the kind's short name, while the chip shows the name meant for people.
    EXPECT_EQ(name_of("ai-kind-lm-studio"), "LM Studio");
}

TEST_F(ProviderSheetTest, AChipsTooltipSaysWhereTheKindRuns) {
    ASSERT_TRUE(open());
    // Text is measured by hand here: 11 px a character at the tooltip's size.
    auto tooltip_width = [&](std::string_view id) {
        // Hovers over the chip, waits for the tooltip and measures it, then moves the pointer to a
        // corner and waits again so that this tooltip is gone before the next chip is measured.
        // Without that second half a leftover tooltip could be measured for the wrong chip.
        const uikit::Point<float> at = ui::dialogs::host_tests::middle(bounds_of(id));
        t.platform().input(view, uikit::MouseMoveEvent{at, std::nullopt, {}});
        t.run_until_parked();
        t.advance(400ms);
        frame();
        // A width of -1 stands for no tooltip.
        const float width = has("tooltip") ? width_of("tooltip") : -1;
        t.platform().input(view, uikit::MouseMoveEvent{{1, 1}, std::nullopt, {}});
        t.run_until_parked();
        t.advance(400ms);
        frame();
        return width;
    };
    const float local = tooltip_width("ai-kind-ollama");
    const float online = tooltip_width("ai-kind-xai");
    // Guards the difference below: with no tooltips at all both widths would be -1.
    ASSERT_GT(online, 0);
    // The texts have 16 and 6 characters, so the widths have to differ by 10 times 11, or 110 px.
    // Taking the difference cancels the padding, which both tooltips share.
    EXPECT_NEAR(local - online, (std::string_view("On this computer").size() - std::string_view("Online").size()) * 11,
                0.5);
    EXPECT_NEAR(tooltip_width("ai-kind-lm-studio"), local, 0.5);
}

TEST_F(ProviderSheetTest, AClickOnTheChosenChipChangesNothingAndAnotherSwitchesTheKind) {
    ASSERT_TRUE(open());
    // Points the form at the test's server, so that a listing wrongly started by the click would
    // be counted there.
    type(form().address_input, v1());
    // Two measures, because a listing can be started without its request reaching the server: the
    // generation tells of the first, the request count of the second.
    const std::uint64_t generation = form().models_generation;
    const std::size_t listings = server.request_count();
    click(uikit::ElementId("ai-kind-ollama"));
    // Gives a wrongly started listing time to arrive; comparing at once could pass simply because
    // the request was not there yet.
    ASSERT_TRUE(settle_listing());
    EXPECT_EQ(form().models_generation, generation);
    EXPECT_EQ(server.request_count(), listings);
    click(uikit::ElementId("ai-kind-mistral"));
    EXPECT_EQ(form().kind, ProviderKind::Mistral);
    EXPECT_TRUE(has("ai-sheet-kind")) << "the header follows the chosen chip";
}

TEST_F(ProviderSheetTest, SwitchingKindsShowsTheirFieldsKeepsTypedTextsAndFetchesAsTheFormAllows) {
    ASSERT_TRUE(open());
    kind(ProviderKind::OpenAi);
    ASSERT_TRUE(settle_listing());
    EXPECT_TRUE(has("ai-key-field"));
    EXPECT_EQ(name_of("ai-key-field-placeholder"), "Paste the key from the provider");
    EXPECT_TRUE(has("ai-key-link"));
    type(form().address_input, v1());
    type(form().model_input, "llama3");
    type(form().embed_input, "nomic-embed-text");
    type(form().key_input, "sk-typed");
    ASSERT_TRUE(settle_listing());
    // Read after settling, so that requests set off by the typing above are not taken for the
    // switch's own.
    const std::size_t before = server.request_count();

    // OpenAI → Ollama while adding: no key field or link, Ollama's address, a listing at once.
    kind(ProviderKind::Ollama);
    ASSERT_TRUE(settle_listing());
    EXPECT_FALSE(has("ai-key-field"));
    EXPECT_FALSE(has("ai-key-link"));
    // Exactly one more. It can arrive at this server only because the typed address outlived the
    // switch; Ollama's own address would have led elsewhere.
    EXPECT_EQ(server.request_count(), before + 1);
    // The placeholder shows in an empty field, so the typed address has to go for a moment. It is
    // put back below for the listings that follow.
    type(form().address_input, "");
    EXPECT_EQ(name_of("ai-address-field-placeholder"), lumenforge::providers::default_base_url(ProviderKind::Ollama));
    type(form().address_input, v1());
    ASSERT_TRUE(settle_listing());

    // Ollama → OpenAI with the key emptied: nothing is fetched.
    type(form().key_input, "");
    ASSERT_TRUE(settle_listing());
    const std::size_t quiet = server.request_count();
    kind(ProviderKind::OpenAi);
    ASSERT_TRUE(settle_listing());
    EXPECT_EQ(server.request_count(), quiet);
    EXPECT_TRUE(has("ai-key-field"));
    // Idle, not failed: the form held back by itself and did not try and get refused.
    EXPECT_EQ(form().models, ModelListing(ModelsIdle{}));
    // Typed texts stayed through the switches.
    EXPECT_EQ(text(form().address_input), v1());
    EXPECT_EQ(text(form().model_input), "llama3");
    EXPECT_EQ(text(form().embed_input), "nomic-embed-text");
}

// The counterpart of adding with an empty key: here the key field is empty as well, yet the switch
// sets off one listing, since an empty field means the saved key is kept.
TEST_F(ProviderSheetTest, WhileEditingTheKeyPlaceholderKeepsTheSavedKeyAndASwitchFetches) {
    ASSERT_TRUE(open("mine"));
    type(form().address_input, v1());
    ASSERT_TRUE(settle_listing());
    const std::size_t before = server.request_count();
    kind(ProviderKind::OpenAi);
    ASSERT_TRUE(settle_listing());
    EXPECT_EQ(name_of("ai-key-field-placeholder"), "API key (leave empty to keep the saved one)");
    EXPECT_EQ(server.request_count(), before + 1);
}

TEST_F(ProviderSheetTest, OnlyAnthropicAndDeepSeekLeaveOutTheKnowledgeSearchField) {
    ASSERT_TRUE(open());
    for (ProviderKind k : lumenforge::providers::kAllProviderKinds) {
        kind(k);
        // Checked for both the field and its note, which have to come and go together.
        const bool shown = k != ProviderKind::Anthropic && k != ProviderKind::DeepSeek;
        EXPECT_EQ(has("ai-embed-field"), shown) << lumenforge::providers::provider_kind_name(k);
        EXPECT_EQ(has("ai-embed-note"), shown) << lumenforge::providers::provider_kind_name(k);
        EXPECT_EQ(has("ai-key-field"), kind_needs_key(k)) << lumenforge::providers::provider_kind_name(k);
    }
    // The switches above are not waited for one by one; this lets any listing they started finish
    // before the test ends.
    ASSERT_TRUE(settle_listing());
}

TEST_F(ProviderSheetTest, TheKeyLinkOpensTheKindsKeyPage) {
    ASSERT_TRUE(open());
    kind(ProviderKind::Xai);
    click(uikit::ElementId("ai-key-link"));
    // Stops here if the click opened nothing, since the next line reads the last entry.
    ASSERT_FALSE(t.platform().opened_urls().empty());
    EXPECT_EQ(t.platform().opened_urls().back(), "https://console.x.ai/");
    kind(ProviderKind::Gemini);
    click(uikit::ElementId("ai-key-link"));
    EXPECT_EQ(t.platform().opened_urls().back(), "https://aistudio.google.com/app/apikey");
    // A kind that runs on this computer has no page to get a key from, so there is nothing for a
    // link to open.
    EXPECT_EQ(provider_key_page(ProviderKind::LmStudio), std::nullopt);
}

TEST_F(ProviderSheetTest, APastedKeyShowsOneBulletPerCharacterAndAnEmptyFieldItsPlaceholder) {
    ASSERT_TRUE(open());
    kind(ProviderKind::OpenAi);
    type(form().key_input, std::string(40, 'k'));
    EXPECT_FALSE(has("ai-key-field-placeholder"));
    // Built by appending because the bullet takes three bytes in UTF-8 and does not fit a single
    // char. Forty characters therefore give 120 bytes, compared with the displayed text, not with
    // the key the input holds.
    std::string bullets;
    for (int i = 0; i < 40; ++i) bullets += "•";
    EXPECT_EQ(t.app().read(form().key_input).display_text().text, bullets);
    type(form().key_input, "");
    EXPECT_TRUE(has("ai-key-field-placeholder"));
    ASSERT_TRUE(settle_listing());
}

TEST_F(ProviderSheetTest, TheTestRowHoldsTheButtonTheStatusOrSpaceAndTheRefreshAtItsEnd) {
    ASSERT_TRUE(open());
    // The right edge of an element, used to show that the refresh button ends exactly where the
    // row does, with the status line beside it or without.
    auto right = [&](std::string_view id) { return bounds_of(id).origin.x + bounds_of(id).size.width; };
    EXPECT_EQ(name_of("ai-test-connection"), "Test Connection");
    EXPECT_EQ(name_of("ai-status"), "Models are listed once the provider can be reached.");
    EXPECT_LT(bounds_of("ai-test-connection").origin.x, bounds_of("ai-status").origin.x);
    EXPECT_NEAR(right("ai-models-refresh"), right("ai-test-row"), 0.01);
    EXPECT_FALSE(has("ai-check-result"));

    change([](ProviderForm& f) {
        f.models = ModelsLoaded{{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}};
    });
    EXPECT_EQ(name_of("ai-status"), "Connected · 12 models");
    // The message is given without a full stop; the sentence around it adds one.
    change([](ProviderForm& f) { f.models = ModelsFailed{"connection refused"}; });
    EXPECT_EQ(name_of("ai-status"), "Could not connect: connection refused.");

    // Running: no status line, the button ignores clicks, the refresh still reacts.
    change([](ProviderForm& f) { f.check = CheckRunning{}; });
    EXPECT_EQ(name_of("ai-test-connection"), "Connecting…");
    EXPECT_FALSE(has("ai-status"));
    EXPECT_TRUE(has("ai-test-space"));
    EXPECT_EQ(name_of("ai-check-title"), "Testing the connection…");
    // The state alone could not tell a restarted check from the old one, as both read as running,
    // so the generation is compared too.
    const std::uint64_t checks = form().check_generation;
    click(uikit::ElementId("ai-test-connection"));
    EXPECT_EQ(form().check_generation, checks);
    EXPECT_EQ(form().check, ConnectionCheck(CheckRunning{}));
    const std::uint64_t listings = form().models_generation;
    click(uikit::ElementId("ai-models-refresh"));
    // A listing and a check are separate: the refresh starts exactly one new listing while the
    // check is marked as running.
    EXPECT_EQ(form().models_generation, listings + 1);
    ASSERT_TRUE(settle_listing());

    // A pass with no names and no answer time, which is what yields the two hints below: one for
    // the missing list, one for the model that was not asked.
    change([](ProviderForm& f) { f.check = hub::CheckConnected{}; });
    EXPECT_EQ(name_of("ai-test-connection"), "Test Again");
    EXPECT_FALSE(has("ai-status"));
    EXPECT_NEAR(right("ai-models-refresh"), right("ai-test-row"), 0.01);
    EXPECT_EQ(name_of("ai-check-title"), "Connected");
    EXPECT_EQ(name_of("ai-check-line-0"), "This server does not list its models.");
    EXPECT_EQ(name_of("ai-check-line-1"), "Choose a model below to also check that it answers.");
    // The result's text takes the panel's width beside its icon, so a line reads across
    // and wraps at most once.
    const uikit::Bounds<float> panel = bounds_of("ai-check-result");
    for (const std::string_view line : {"ai-check-title", "ai-check-line-0", "ai-check-line-1"}) {
        // Guards against the text column shrinking to its content or to a narrow strip, where each
        // line would break many times. The height limit below catches the same from the other
        // side.
        EXPECT_GT(bounds_of(line).size.width, panel.size.width * 0.75f) << line;
        EXPECT_LT(bounds_of(line).size.height, 40.0f) << line;
    }
}

TEST_F(ProviderSheetTest, ARunningCheckTurnsItsIconsUnlessAnimationsAreOff) {
    ASSERT_TRUE(open());
    // The turn of the icons drawn in an element: the rotation part of their sprites.
    auto turns_in = [&](std::string_view id) {
        // Picks the sprites whose top left corner lies within the element. The right and bottom
        // edges are left out, so a sprite starting exactly there belongs to the neighbour.
        const uikit::Bounds<float> b = bounds_of(id);
        std::vector<float> turns;
        for (const auto& sprite : host_window().frame().scene().monochrome_sprites())
            if (sprite.bounds.origin.x >= b.origin.x && sprite.bounds.origin.x < b.origin.x + b.size.width &&
                sprite.bounds.origin.y >= b.origin.y && sprite.bounds.origin.y < b.origin.y + b.size.height)
                turns.push_back(sprite.transformation.rotation_scale[1]);
        return turns;
    };
    auto turning = [&](std::string_view id) {
        // One turned sprite is enough, because the label beside the icon stays upright. The
        // absolute value makes the direction of the turn irrelevant.
        return std::ranges::any_of(turns_in(id), [](float sine) { return std::abs(sine) > 0.1f; });
    };
    animations(true);
    change([](ProviderForm& f) { f.check = CheckRunning{}; });
    // A full turn takes four times this, 900 ms. A quarter is the clearest moment to look: after
    // half a turn the sine is 0 again and the icon would pass for a still one.
    t.advance(225ms);  // a quarter of a turn
    frame();
    EXPECT_TRUE(turning("ai-test-connection"));
    EXPECT_TRUE(turning("ai-check-result"));
    // The status line's loading icon stays still whatever the clock.
    change([](ProviderForm& f) {
        // The status line is not drawn while a check runs, so the check has to go before its icon
        // can be looked at. The loading state is set by hand and no answer will end it, so
        // settle_listing() must not be called while it stands.
        f.check = CheckIdle{};
        f.models = ModelsLoading{};
    });
    t.advance(225ms);
    frame();
    EXPECT_FALSE(turning("ai-status"));

    animations(false);
    change([](ProviderForm& f) { f.check = CheckRunning{}; });
    t.advance(225ms);
    frame();
    EXPECT_FALSE(turning("ai-test-connection"));
    EXPECT_FALSE(turning("ai-check-result"));
    // The two checks before also hold for an element without sprites, so this one shows that there
    // was something to be still.
    EXPECT_FALSE(turns_in("ai-test-connection").empty()) << "the icon and label are drawn";
}

TEST_F(ProviderSheetTest, TheDropDownOffersTheListedNamesMarksTheTypedOneAndPicks) {
    ASSERT_TRUE(open());
    // Nothing has been listed yet, so the open list has no names to offer and shows its note
    // instead.
    change([](ProviderForm& f) { f.open_list = FormList::model; });
    EXPECT_EQ(name_of("ai-models-none"), "No listed model matches. The name as typed is used.");

    change([](ProviderForm& f) {
        f.models = ModelsLoaded{{"gemma", "llama3", "nomic-embed-text"}};
        f.open_list = FormList::model;
    });
    type(form().model_input, "llama3");
    // Opened again after the typing, so that the checks do not depend on what a change of the text
    // does to an open list.
    change([](ProviderForm& f) { f.open_list = FormList::model; });
    EXPECT_FALSE(has("ai-models-none"));
    // Still offered although the field holds another full name: a name that is itself in the list
    // does not narrow it, and one can switch between models without clearing the field first.
    EXPECT_TRUE(has("ai-model-gemma"));
    // Listed by the server but kept out of the list for this field.
    EXPECT_FALSE(has("ai-model-nomic-embed-text"));
    EXPECT_TRUE(has("ai-model-llama3-check"));
    EXPECT_FALSE(has("ai-model-gemma-check"));
    // An upper limit only: the two names offered here need 56 px at 28 px a row.
    EXPECT_LE(bounds_of("ai-model-list").size.height, 232);
    EXPECT_FLOAT_EQ(bounds_of("ai-model-gemma").size.height, 28);
    click(uikit::ElementId("ai-model-gemma"));
    EXPECT_EQ(text(form().model_input), "gemma");
    // Picking writes the name and closes the list in one click.
    EXPECT_EQ(form().open_list, FormList::none);
    EXPECT_FALSE(has("ai-model-list"));
}

TEST_F(ProviderSheetTest, TheSaveErrorShowsUnderTheModelField) {
    ASSERT_TRUE(open());
    change([](ProviderForm& f) { f.save_error = "Pick a model from the list, or type its name."; });
    EXPECT_EQ(name_of("ai-save-error"), "Pick a model from the list, or type its name.");
    EXPECT_GT(bounds_of("ai-save-error").origin.y, bounds_of("ai-model-field").origin.y);
}

// ---- What the check panel says.

struct ViewCase {
    // Printed with a failed check to tell which case it was.
    const char* name;
    ConnectionCheck check;
    ProviderKind kind;
    std::string model;
    // Compared with the beginning of the panel's title; a longer title passes.
    std::string title;
    // Compared whole, in order and in number.
    std::vector<std::string> lines;
    CheckTone tone;
};

TEST(ProviderCheckView, EveryOutcomeHasItsTitleHintsAndTone) {
    // The program's own texts, so a change of wording there has to be followed here.
    const settings::CopyCatalog catalog = settings::load_copy_catalog();
    const std::string ollama(lumenforge::providers::default_base_url(ProviderKind::Ollama));
    using P = CheckProblem;
    // Problems are wrapped in P(...) because a check holds a problem as a whole, not its separate
    // kinds. The pairs of cases differ in one detail that changes the wording: a blank or a named
    // model, one name or several, a known or an unknown wait, with or without similar names.
    const std::vector<ViewCase> cases = {
        {"running, blank model",
         CheckRunning{},
         ProviderKind::Ollama,
         "",
         "Testing the connection…",
         {},
         CheckTone::running},
        {"running, model",
         CheckRunning{},
         ProviderKind::Ollama,
         "llama3",
         "Testing the connection and asking llama3…",
         {},
         CheckTone::running},
        {"passed, one name, answered fast",
         hub::CheckConnected{{"a"}, 50ms},
         ProviderKind::Ollama,
         "a",
         "Connected",
         {"1 model available.", "a answered in < 0.1 s."},
         CheckTone::ok},
        {"passed, answered slowly",
         hub::CheckConnected{{"a", "b"}, 2440ms},
         ProviderKind::Ollama,
         "a",
         "Connected",
         {"2 models available.", "a answered in 2.4 s."},
         CheckTone::ok},
        {"refused locally",
         P(P::ConnectionRefused{true}),
         ProviderKind::Ollama,
         "",
         "Ollama is not running at " + ollama,
         {"Start it and test again. If it runs on another port or computer, correct the address."},
         CheckTone::error},
        {"rate limited",
         P(P::RateLimited{}),
         ProviderKind::OpenAi,
         "",
         "Too many requests right now",
         {"The key works, but OpenAI asked to slow down. Try again in a moment."},
         CheckTone::notice},
        {"rate limited, a wait",
         P(P::RateLimited{20}),
         ProviderKind::OpenAi,
         "",
         "Too many requests right now",
         {"The key works, but OpenAI asked to slow down (about 20 s). Try again in a moment."},
         CheckTone::notice},
        {"model missing",
         P(P::ModelMissing{}),
         ProviderKind::OpenAi,
         "gpt",
         "gpt is not available here",
         {"Pick one from the model list below."},
         CheckTone::error},
        {"model missing, similar",
         P(P::ModelMissing{{"a", "b"}}),
         ProviderKind::OpenAi,
         "gpt",
         "gpt is not available here",
         {"Pick one from the model list below.", "Did you mean a, b?"},
         CheckTone::error},
        {"rejected",
         P(P::Rejected{"teapot", 418}),
         ProviderKind::OpenAi,
         "",
         "OpenAI refused the request (418)",
         {"teapot"},
         CheckTone::error},
        {"model refused",
         P(P::ModelRefused{"no"}),
         ProviderKind::OpenAi,
         "gpt",
         "gpt refused the test",
         {"no"},
         CheckTone::error},
        {"other",
         P(P::Other{"strange"}),
         ProviderKind::OpenAi,
         "",
         "The test did not work",
         {"strange"},
         CheckTone::error},
        {"no key",
         P(P::NoKey{}),
         ProviderKind::Mistral,
         "",
         "An API key is needed",
         {"Paste the key from your Mistral AI account. It stays in this computer's secure storage."},
         CheckTone::error},
    };
    for (const ViewCase& c : cases) {
        // Ollama gets its default address because the refusal's title quotes it; for the other
        // kinds here the address does not show in the expected texts.
        const ProviderFields fields{c.kind == ProviderKind::Ollama ? ollama : "https://api.example.test/v1", c.model,
                                    std::nullopt, c.kind};
        const std::optional<CheckView> view = check_view(c.check, fields, catalog);
        ASSERT_TRUE(view) << c.name;
        // The count may be longer than the title: substr then gives what there is, and the
        // comparison fails as it should without throwing.
        EXPECT_EQ(view->title.substr(0, c.title.size()), c.title) << c.name;
        EXPECT_EQ(view->lines, c.lines) << c.name;
        EXPECT_EQ(view->tone, c.tone) << c.name;
    }
    // Before a check has run there is no panel, so even empty fields are enough to ask.
    EXPECT_FALSE(check_view(CheckIdle{}, {}, catalog));

    // Tones: notice for what is worth another try, error for the rest.
    const std::vector<std::pair<P, CheckTone>> tones = {
        {P::TimedOut{}, CheckTone::notice},
        {P::Dropped{}, CheckTone::notice},
        {P::Unavailable{}, CheckTone::notice},
        {P::Cancelled{}, CheckTone::notice},
        {P::BadAddress{}, CheckTone::error},
        {P::KeyRejected{}, CheckTone::error},
        {P::NoHost{}, CheckTone::error},
        {P::Certificate{}, CheckTone::error},
        {P::WrongPlace{}, CheckTone::error},
        {P::OutOfCredit{}, CheckTone::error},
        {P::ConnectionRefused{false}, CheckTone::error},
    };
    for (const auto& [problem, tone] : tones) {
        const std::optional<CheckView> view =
            check_view(problem, {"http://x", "", std::nullopt, ProviderKind::OpenAi}, catalog);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->tone, tone) << view->title;
        EXPECT_EQ(view->lines.size(), 1u) << view->title;
        // A brace left in the text would mean a placeholder that was not replaced, so this covers
        // the wording of problems whose full texts are not spelled out above.
        EXPECT_EQ(view->title.find('{'), std::string::npos) << view->title;
        EXPECT_EQ(view->lines.front().find('{'), std::string::npos) << view->lines.front();
    }
}

// The limit lies between 99 and 100 ms: one below it gives the fixed text, the limit itself is
// already written as a number. Whole seconds keep their decimal, so 12 s reads 12.0.
TEST(ProviderCheckView, AnswerTimesReadInTenthsOfASecond) {
    EXPECT_EQ(answer_seconds_text(99ms), "< 0.1 s");
    EXPECT_EQ(answer_seconds_text(100ms), "0.1 s");
    EXPECT_EQ(answer_seconds_text(2440ms), "2.4 s");
    EXPECT_EQ(answer_seconds_text(12s), "12.0 s");
}

}  // namespace
}  // namespace quillon::app::ui::provider_form
