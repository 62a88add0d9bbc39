// The organize plan sheet drawn from a main window's dialog slot on the test platform,
// with text measured by hand: titles and widths, the figures, the selection line, the
// folder cards with their counts, ticks and carets, the item rows with their names,
// sizes and tooltips, the entries the plan leaves alone, and listeners that find the
// slot changed under them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai/tasks/organize.h"
#include "app/ai/organize/plan.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/format.h"
#include "app/settings/theme.h"
#include "app/tests/overlay_window.h"
#include "app/ui/dialogs/ai_sheet.h"
#include "app/ui/organize_sheet/organize_sheet.h"
#include "app/window/hosts/ai_host.h"
#include "uikit/frame/frame.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::ui::organize_sheet {

using ai::organize::chosen_in_plan;
using ai::organize::folders_to_make;
using ai::organize::is_new_folder;
using ai::organize::OrganizePlan;
using ai::organize::plan_size_text;
using ai::organize::PlanEntry;
using ai::organize::PlanItemIndex;
using ai::organize::PlanItemIndexHash;
using ai::organize::PlannedMove;
using ai::organize::renamed_moves;
using ai::organize::TickState;
using ai::organize::unchanged_entries;
using settings::EnterKeyAction::open;
namespace {

using namespace std::chrono_literals;
using ::quillon::ai::PlanGroup;
using ::quillon::ai::PlanMove;
using window::QuillonWindow;
using PlanHostCx = uikit::Ctx<QuillonWindow>;

// Wide enough for the sheet's full 640 px, which it takes from a window width of 688 px on, so
// tests that don't set a size see the wide layout.
constexpr uikit::Size<float> kPlanHostWindow{1100, 900};

// Draws the organize plan of the main window's slot, as the dialog host will, for a
// window of the size it is told.
struct OrganizeSheetHostView {
    // The main window's view, whose `modal` slot holds the plan. This host view keeps no plan of
    // its own and reads the slot afresh on each render.
    uikit::Handle<QuillonWindow> main;
    // Goes straight to the renderer. It stays false throughout these tests, which is why the
    // expected colours come from `extended_palette(false)`.
    bool dark = false;
    // The window size reported to the sheet, separate from the real size of the host window. A
    // test can thus try another width through `host_update` without resizing anything.
    uikit::Size<float> size = kPlanHostWindow;
    // Draws across two windows: the plan and the context come from the main window, while the
    // elements land in the frame of the host window passed in as `window`.
    uikit::Element render(uikit::Window& window, uikit::Ctx<OrganizeSheetHostView>&) {
        // The renderer needs a context typed for `QuillonWindow`, and this view's own context is
        // of another type, so the sheet is built inside an update of the main window's view.
        uikit::Element sheet = window.app().update(main, [&](QuillonWindow& w, PlanHostCx& cx) {
            // Null when the slot holds no organize plan, for example after another sheet has
            // replaced it. The empty element returned in that case is skipped below, which leaves
            // a blank window.
            const OrganizePlan* open = ui::dialogs::open_ai_sheet<OrganizePlan>(*w.modal);
            return open
                       ? render_organize_sheet(window, *open, w.catalog, dark, cx,
                                               app::window::hosts::ai_host(w, cx).ref().link(), size.width, size.height)
                       : uikit::Element();
        });
        // Fills the window and centres the sheet on both axes, so at 1100 px a 640 px sheet starts
        // at x = 230 and leaves the window's top left corner free for a resting pointer.
        uikit::Box root;
        root.size_full().flex_col().items_center().justify_center();
        if (sheet) root.child(std::move(sheet));
        return uikit::Element(std::move(root));
    }
};

// The scene stores colours as HSLA and the palette gives RGBA, so the expected colour is converted
// first. The tolerance of 1e-3 per component absorbs float rounding from the conversion.
bool colour_near(uikit::Hsla drawn, uikit::Rgba expected) {
    const uikit::Hsla e = uikit::to_hsla(expected);
    return std::abs(drawn.h - e.h) < 1e-3 && std::abs(drawn.s - e.s) < 1e-3 && std::abs(drawn.l - e.l) < 1e-3 &&
           std::abs(drawn.a - e.a) < 1e-3;
}

// Without `new_name` the item moves under its current name and adds nothing to the count of
// renames.
PlanMove moved(std::string name, std::optional<std::string> new_name = std::nullopt) {
    return PlanMove{std::move(name), std::move(new_name)};
}

// The last field marks a folder, so false makes this a file. The default size is for tests that
// don't look at sizes.
PlanEntry file_entry(std::string name, std::uint64_t size = 100) {
    return PlanEntry{std::move(name), size, false};
}
// The size is deliberately not zero: the sheet shows no size for a folder, and a row that ignored
// the folder flag would print this one.
PlanEntry folder_entry(std::string name) {
    return PlanEntry{std::move(name), 4096, true};
}

// Works with two windows: the main one, whose dialog slot owns the plan, and a host window that
// draws it. Tests put a plan in with `show`, send pointer events to the host window, then check
// both the plan in the slot and the host's last drawn frame. Since the plan changes in one window
// and is drawn in the other, a redraw has to be asked for after a change.
class OrganizeSheetView : public testing::OverlayWindow {
protected:
    // The order matters: the text system and the animation flag are set before `start` and before
    // the host window opens, so no frame of the host is laid out with other text measurements or
    // with an entrance running.
    void SetUp() override {
        OverlayWindow::SetUp();
        // Kept as a member as well as handed to the app, because `tooltip_says` reads the lines
        // this object records.
        text = std::make_shared<uikit::testing::FixedTextSystem>();
        t.app().set_text_system(text);
        // The sheet is drawn in place, without its entrance.
        animations_were_off = settings::animations_off.load();
        // The earlier value of the flag is saved first, so that TearDown can put it back.
        set_desktop_animations_off(true);
        // On failure this returns from SetUp, and the host window, which draws from the main one,
        // is not opened.
        ASSERT_TRUE(start());
        // The folder has to exist on disk because whether a proposed folder is new is read from
        // the file system. It starts empty, so a name counts as new until a test creates it.
        std::filesystem::create_directories(folder());
        auto opened = t.app().open_window<OrganizeSheetHostView>(
            {.title = "sheet", .size = kPlanHostWindow}, [this](uikit::Window&, uikit::App& app) {
                // Only the main window's handle is given; `dark` and `size` keep their defaults.
                return app.create<OrganizeSheetHostView>(
                    [this](uikit::Ctx<OrganizeSheetHostView>&) { return OrganizeSheetHostView{main}; });
            });
        // The id is what the fixture keeps, both to send input to the host window and to look it
        // up again later.
        host = opened->id();
        // Typed access to the root view, used by `host_update` to change the size the sheet is
        // told. The dereference relies on the root having just been created with this type.
        host_handle = *uikit::AnyWindowHandle(host).root<OrganizeSheetHostView>(t.app());
        t.run_until_parked();
    }

    // The animation flag is shared by the whole process, so it gets back the value found in SetUp;
    // otherwise it would carry over into the next test.
    void TearDown() override {
        settings::animations_off.store(animations_were_off);
        OverlayWindow::TearDown();
    }

    // The path each plan names and the parent under which tests create the folders that should
    // count as existing.
    std::filesystem::path folder() const { return work() / "Inbox"; }

    // A plan of the folder with every item ticked and the window's unit labels.
    OrganizePlan plan_of(std::vector<PlanGroup> folders, std::vector<PlanEntry> entries) {
        // `unchosen`, `unchosen_empty` and `collapsed` are left empty. They record exceptions, so
        // an empty set means that everything is ticked and unfolded.
        OrganizePlan made;
        made.folder = folder();
        made.folders = std::move(folders);
        made.entries = std::move(entries);
        // Takes the labels from the main window's own catalog, so size checks compare against the
        // wording the sheet uses.
        const settings::SizeLabels units = settings::size_labels(w().catalog);
        // Ordered from bytes upwards, one step of 1024 per place: index 0 labels bytes and index 1
        // labels KiB, as the size checks on rows expect. Each label is built as a string of its
        // own, held by the plan.
        made.size_units = {std::string(units.bytes), std::string(units.kib), std::string(units.mib),
                           std::string(units.gib), std::string(units.tib)};
        return made;
    }

    // Replaces whatever the slot held, then redraws. Pointers obtained earlier from `plan()` or
    // `element()` must be fetched again afterwards.
    void show(OrganizePlan made) {
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            *win.modal = ui::dialogs::make_ai_sheet(std::move(made));
        });
        draw();
    }
    // Asks for the host's frame explicitly, then runs until the app is idle, so the lookups that
    // follow see the plan's current state.
    void draw() {
        // Stored again ahead of each frame, so the sheet appears in place even if code run since
        // SetUp has written the flag.
        settings::animations_off.store(true);
        host_window().request_frame();
        t.run_until_parked();
    }
    // Changes the host view itself, not the plan, and redraws so that the new size takes effect at
    // once.
    void host_update(const std::function<void(OrganizeSheetHostView&)>& fn) {
        t.app().update(host_handle, [&](OrganizeSheetHostView& v, uikit::Ctx<OrganizeSheetHostView>&) { fn(v); });
        draw();
    }

    // Looked up by id on each call and dereferenced unchecked, so the host window must still be
    // open.
    uikit::Window& host_window() { return *t.app().window(host); }
    // Null when the slot holds a sheet of another type. The pointer leads into the slot, so it is
    // read anew after each change instead of being kept.
    const OrganizePlan* plan() { return ui::dialogs::open_ai_sheet<OrganizePlan>(*w().modal); }
    // Searches the last drawn frame, so a change to the plan is visible here only after `draw`.
    // Null means the element was not part of that frame.
    const uikit::FoundElement* element(const std::string& id) {
        return host_window().frame().find(uikit::ElementId(id));
    }
    // Throws instead of returning null, so a missing element fails the test with its id in the
    // message and not with a crash.
    const uikit::FoundElement& at(const std::string& id) {
        const uikit::FoundElement* f = element(id);
        if (!f) throw std::runtime_error("no element " + id);
        return *f;
    }
    bool shows(const std::string& id) { return element(id) != nullptr; }
    // Reads the accessible name, not the painted glyphs. That is how a tick box, which paints no
    // text, can still be checked for its label.
    std::string text_of(const std::string& id) { return at(id).accessible_name; }
    float width_of(const std::string& id) { return at(id).bounds.size.width; }
    // Takes the first quad as the element's own background and border. Throws when the element
    // painted none, since there would be no colour to compare.
    const uikit::scene::Quad& quad_of(const std::string& id) {
        const auto& quads = at(id).quads;
        if (quads.empty()) throw std::runtime_error("nothing painted for " + id);
        return quads.front();
    }
    // Left and top edges count as inside, right and bottom edges do not, so a point on the border
    // between two adjoining boxes belongs to one of them.
    bool inside(uikit::Bounds<float> b, uikit::Point<float> p) {
        return p.x >= b.origin.x && p.x < b.origin.x + b.size.width && p.y >= b.origin.y &&
               p.y < b.origin.y + b.size.height;
    }
    // Filters the whole scene by position: a sprite counts when its top left corner lies in the
    // element's bounds. Glyphs and icons both arrive as monochrome sprites, and those of child
    // elements are included. The copies stay valid after the next draw.
    std::vector<uikit::scene::MonochromeSprite> sprites_in(const std::string& id) {
        const uikit::Bounds<float> b = at(id).bounds;
        std::vector<uikit::scene::MonochromeSprite> out;
        for (const auto& s : host_window().frame().scene().monochrome_sprites())
            if (inside(b, {s.bounds.origin.x, s.bounds.origin.y})) out.push_back(s);
        return out;
    }
    // Every glyph inside the element is drawn in `colour`, and there is one.
    bool drawn_in(const std::string& id, uikit::Rgba colour) {
        const auto sprites = sprites_in(id);
        // Without this check an element that draws nothing would pass, since the loop would find
        // no sprite of the wrong colour.
        if (sprites.empty()) return false;
        for (const auto& s : sprites)
            if (!colour_near(s.color, colour)) return false;
        return true;
    }
    // Strike lines are looked for among the scene's underlines and matched by their starting
    // point, in the same way as sprites.
    std::size_t struck_lines_in(const std::string& id) {
        const uikit::Bounds<float> b = at(id).bounds;
        std::size_t n = 0;
        for (const auto& u : host_window().frame().scene().underlines())
            if (inside(b, {u.bounds.origin.x, u.bounds.origin.y})) ++n;
        return n;
    }
    // Finds painted boxes by their size, since the bar in a tick box has no id to look up. The
    // 0.01 px tolerance allows for rounding in layout.
    std::vector<uikit::scene::Quad> quads_sized(const std::string& id, uikit::Size<float> size) {
        const uikit::Bounds<float> b = at(id).bounds;
        std::vector<uikit::scene::Quad> out;
        for (const auto& q : host_window().frame().scene().quads())
            if (inside(b, {q.bounds.origin.x, q.bounds.origin.y}) &&
                std::abs(q.bounds.size.width - size.width) < 0.01f &&
                std::abs(q.bounds.size.height - size.height) < 0.01f)
                out.push_back(q);
        return out;
    }
    // Checks the whole look of a box, including what must be absent. Partly and ticked share the
    // same accent box, so only the mark inside tells them apart.
    bool tick_looks(const std::string& id, TickState state) {
        const settings::ExtendedPalette palette = settings::extended_palette(false);
        const uikit::scene::Quad& q = quad_of(id);
        // The size of the bar drawn for a partly ticked folder. The 14 px box itself has another
        // size and is not matched.
        const std::vector<uikit::scene::Quad> bars = quads_sized(id, {7, 2});
        switch (state) {
            // Surface fill, border-coloured edge, and neither a bar nor a check mark.
            case TickState::empty:
                return colour_near(q.background.solid, palette.surface) &&
                       colour_near(q.border_color, palette.border) && bars.empty() && sprites_in(id).empty();
            // Exactly one bar in the surface colour, and no sprite, which would be a check mark.
            case TickState::partly:
                return colour_near(q.background.solid, palette.accent_solid) &&
                       colour_near(q.border_color, palette.accent_solid) && bars.size() == 1 &&
                       colour_near(bars.front().background.solid, palette.surface) && sprites_in(id).empty();
            // The check mark is a sprite and not a quad, so one sprite and no bar are expected.
            case TickState::ticked:
                return colour_near(q.background.solid, palette.accent_solid) &&
                       colour_near(q.border_color, palette.accent_solid) && bars.empty() &&
                       sprites_in(id).size() == 1 && colour_near(sprites_in(id).front().color, palette.surface);
        }
        // Reached only if `state` matches none of the cases above.
        return false;
    }
    // The turn of the first drawing inside the element: sin of its angle.
    float turn_of(const std::string& id) {
        const auto sprites = sprites_in(id);
        if (sprites.empty()) throw std::runtime_error("nothing drawn in " + id);
        // An off-diagonal entry of the 2 × 2 rotation matrix: 0 for an unturned drawing and 1 or
        // -1 after a quarter turn. The sign depends on the direction, so callers expecting a turn
        // compare the absolute value.
        return sprites.front().transformation.rotation_scale[1];
    }

    // Moves the pointer with no button held, which starts or ends hovering without clicking.
    void pointer_at(uikit::Point<float> p) {
        t.platform().input(host, uikit::MouseMoveEvent{p, std::nullopt, {}});
        t.run_until_parked();
    }
    // The text of the tooltip shown after resting on `id`: the line laid out for it.
    bool tooltip_says(const std::string& id, const std::string& expected) {
        // Rests the pointer in the window's corner first, away from the sheet, so that the move
        // onto `id` begins a new hover and a tooltip left open earlier can close.
        pointer_at({1, 1});
        // Moves the test clock forward, not real time, to let the tooltip's delay pass.
        t.advance(400ms);
        draw();
        // Forgets the lines recorded so far, so the search below covers only text laid out from
        // this hover on.
        text->line_batches.clear();
        pointer_at(testing::middle(at(id).bounds));
        t.advance(400ms);
        draw();
        // Having the line laid out is not enough, since the sheet's own text may contain the same
        // words. A tooltip must also be present in the frame.
        bool shown = !host_window().frame().find_all("tooltip").empty();
        bool said = false;
        for (const auto& batch : text->line_batches)
            for (const std::string& line : batch)
                if (line == expected) said = true;
        // Leaves the element again and redraws, so the next check does not start with this tooltip
        // open.
        pointer_at({1, 1});
        t.advance(400ms);
        draw();
        return shown && said;
    }
    // Draws after the move because the hover colour appears in the frame that follows.
    void hover_over(const std::string& id) {
        pointer_at(testing::middle(at(id).bounds));
        draw();
    }

    // Presses and releases at one point, taken from the last frame. It hits whatever lies at the
    // middle of `id`, so for a folder header that is the header and not the tick box within it.
    void click_on(const std::string& id) {
        const uikit::Point<float> p = testing::middle(at(id).bounds);
        t.platform().input(host, uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1});
        t.platform().input(host, uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1});
        t.run_until_parked();
        draw();
    }
    // Presses `id` as drawn, lets `replace` change the slot before anything is drawn
    // again, then releases: the click lands on the old frame's listener.
    void stale_click_on(const std::string& id, const std::function<void(QuillonWindow&)>& replace) {
        const uikit::Point<float> p = testing::middle(at(id).bounds);
        t.platform().input(host, uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1});
        // Nothing runs the app's pending work between press and release, so the release is still
        // handled against the frame drawn for the old plan.
        t.app().update(main, [&](QuillonWindow& win, PlanHostCx&) { replace(win); });
        t.platform().input(host, uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1});
        // Leaves out `draw`, because callers go on to check what the slot holds, not how it looks.
        t.run_until_parked();
    }

    std::string ai(std::string_view key) { return settings::copy_text(w().catalog, "ai", key); }
    // The alpha of the confirm button's fill. Tests measure it once while the button is enabled
    // and expect 0.4 times that value when there is nothing to apply.
    float confirm_alpha() { return quad_of("dialog-confirm").background.solid.a; }
    std::string size_text(std::uint64_t size) { return plan_size_text(plan()->size_units, size); }

    std::shared_ptr<uikit::testing::FixedTextSystem> text;
    uikit::WindowId host;
    uikit::Handle<OrganizeSheetHostView> host_handle;
    bool animations_were_off = false;
};

// Two new folders, one renamed item, and two entries no folder names.
OrganizePlan documents_and_pictures(OrganizePlan made) {
    // Replaces the folders and entries of `made` but keeps its path and units, hence the calls
    // with `plan_of({}, {})`. Three items move and one of them, `b.pdf`, is renamed.
    made.folders = {PlanGroup{"Documents", {moved("a.pdf"), moved("b.pdf", "Budget.pdf")}},
                    PlanGroup{"Pictures", {moved("c.png")}}};
    // Five entries against three planned items leave `notes.txt` and the folder `Old` as the two
    // unchanged ones.
    made.entries = {file_entry("a.pdf", 1023), file_entry("b.pdf", 1536), file_entry("c.png"), file_entry("notes.txt"),
                    folder_entry("Old")};
    return made;
}

// ---- The frame.

TEST_F(OrganizeSheetView, TheTitleFollowsTheKindAndTheWidthTheWindow) {
    struct Case {
        bool tidy;
        bool reorganize;
        std::string_view title;
    };
    // All four combinations of the two flags. The last one shows that `reorganize` decides the
    // title when both are set.
    for (const Case& c : {Case{false, false, "Organize with AI"}, Case{true, false, "Smart Rename and Organize"},
                          Case{false, true, "Reorganize from Scratch"}, Case{true, true, "Reorganize from Scratch"}}) {
        OrganizePlan made = documents_and_pictures(plan_of({}, {}));
        made.tidy = c.tidy;
        made.reorganize = c.reorganize;
        show(std::move(made));
        EXPECT_EQ(text_of("ai-sheet-title"), c.title) << c.tidy << c.reorganize;
    }
    EXPECT_EQ(text_of("dialog-cancel"), settings::copy_text(w().catalog, "dialogs", "cancel"));
    EXPECT_TRUE(shows("ai-mark-sheet"));
    EXPECT_FLOAT_EQ(width_of("ai-organize-sheet"), 640);

    // The width steps instead of shrinking gradually: at 687 px the sheet is 540 px wide, and one
    // pixel more gives 640. The threshold of 688 is the wide sheet plus 48 px.
    host_update([](OrganizeSheetHostView& v) { v.size = {687, 900}; });
    EXPECT_FLOAT_EQ(width_of("ai-organize-sheet"), 540);
    host_update([](OrganizeSheetHostView& v) { v.size = {688, 900}; });
    EXPECT_FLOAT_EQ(width_of("ai-organize-sheet"), 640);
}

TEST_F(OrganizeSheetView, TheFallbackNoticeShowsOnlyForTheGroupingByTypeAndName) {
    show(documents_and_pictures(plan_of({}, {})));
    EXPECT_FALSE(shows("ai-plan-heuristic"));

    OrganizePlan made = documents_and_pictures(plan_of({}, {}));
    made.heuristic = true;
    show(std::move(made));
    EXPECT_EQ(text_of("ai-plan-heuristic"), ai("organize_heuristic"));
    EXPECT_TRUE(drawn_in("ai-plan-heuristic", settings::extended_palette(false).accent_solid));
    // Compares vertical positions to fix the order of the lines: path, then notice, then figures.
    EXPECT_LT(at("ai-plan-path").bounds.origin.y, at("ai-plan-heuristic").bounds.origin.y);
    EXPECT_LT(at("ai-plan-heuristic").bounds.origin.y, at("ai-plan-stat-items").bounds.origin.y);
}

TEST_F(OrganizeSheetView, ThePathLineShowsTheFolderReadablyAndWholeInItsTooltip) {
    OrganizePlan made = documents_and_pictures(plan_of({}, {}));
    // The byte 0xFF cannot occur in UTF-8, so this name can't be shown as it is. The folder is not
    // created; only its path is displayed.
    made.folder = work() / "inbox-\xff";
    show(std::move(made));
    // EF BF BD is the UTF-8 form of U+FFFD, the replacement character expected in place of the one
    // unreadable byte.
    const std::string shown_path = (work() / "inbox-\xEF\xBF\xBD").string();
    EXPECT_EQ(text_of("ai-plan-path"), shown_path);
    EXPECT_TRUE(tooltip_says("ai-plan-path", shown_path));
}

// ---- The figures and the selection line.

TEST_F(OrganizeSheetView, TheFiguresCountMovesNewFoldersAndRenames) {
    show(documents_and_pictures(plan_of({}, {})));
    EXPECT_EQ(text_of("ai-plan-stat-items"), "3 moving");
    EXPECT_EQ(text_of("ai-plan-stat-folders"), "2 new folders");
    EXPECT_EQ(text_of("ai-plan-stat-renamed"), "1 renamed");
    EXPECT_EQ(text_of("ai-plan-selected"), "3 of 3 selected");
    // Three moves make three changes. The two new folders add nothing, because they are made for
    // the items that go into them.
    EXPECT_EQ(text_of("dialog-confirm"), "Apply 3 Changes");
    EXPECT_TRUE(drawn_in("ai-plan-stat-items", settings::extended_palette(false).accent_solid));

    // One of each.
    show(plan_of({PlanGroup{"Documents", {moved("a.pdf")}}}, {file_entry("a.pdf"), file_entry("z.txt")}));
    // Each figure has its own singular text, so a count of exactly 1 is tried for all of them.
    EXPECT_EQ(text_of("dialog-confirm"), "Apply 1 Change");
    EXPECT_EQ(text_of("ai-plan-stat-items"), "1 moving");
    EXPECT_EQ(text_of("ai-plan-stat-folders"), "1 new folder");
    // A count of zero renames hides the figure, whereas zero moves are still shown as "0 moving".
    EXPECT_FALSE(shows("ai-plan-stat-renamed"));
    EXPECT_EQ(text_of("ai-plan-stay"), "1 other item stays as it is.");
}

TEST_F(OrganizeSheetView, WithEveryItemUntickedNothingMovesAndApplyIsDimmed) {
    const settings::ExtendedPalette palette = settings::extended_palette(false);
    show(documents_and_pictures(plan_of({}, {})));
    // Measured while all items are ticked, as the reference for the dimmed button below.
    const float enabled = confirm_alpha();
    // With everything ticked, choosing all would change nothing, so that button is muted and the
    // other one is active. Unticking everything swaps the two.
    EXPECT_TRUE(drawn_in("ai-plan-select-all", palette.text_faint));
    EXPECT_TRUE(drawn_in("ai-plan-select-none", palette.accent_solid));

    click_on("ai-plan-select-none");
    EXPECT_EQ(plan()->unchosen.size(), 3u);
    EXPECT_EQ(text_of("ai-plan-selected"), "0 of 3 selected");
    EXPECT_TRUE(drawn_in("ai-plan-select-none", palette.text_faint));
    EXPECT_TRUE(drawn_in("ai-plan-select-all", palette.accent_solid));
    EXPECT_EQ(text_of("ai-plan-stat-items"), "0 moving");
    EXPECT_FALSE(shows("ai-plan-stat-renamed"));
    // Counts the folders the plan proposes that are not on disk, whatever is ticked, so it stays
    // at 2 while the moves drop to 0.
    EXPECT_EQ(text_of("ai-plan-stat-folders"), "2 new folders");
    EXPECT_EQ(text_of("dialog-confirm"), "Apply 0 Changes");
    EXPECT_NEAR(confirm_alpha(), enabled * 0.4f, 1e-3);

    click_on("ai-plan-select-all");
    EXPECT_TRUE(plan()->unchosen.empty());
    EXPECT_EQ(text_of("dialog-confirm"), "Apply 3 Changes");
    EXPECT_NEAR(confirm_alpha(), enabled, 1e-4);
}

TEST_F(OrganizeSheetView, OnlyAnEnabledSmallButtonTakesTheHoverColour) {
    const settings::ExtendedPalette palette = settings::extended_palette(false);
    show(documents_and_pictures(plan_of({}, {})));
    hover_over("ai-plan-select-none");
    EXPECT_TRUE(colour_near(quad_of("ai-plan-select-none").background.solid, palette.hover()));
    EXPECT_EQ(text_of("ai-plan-select-none"), ai("organize_select_none"));
    hover_over("ai-plan-select-all");
    // A muted button may paint no background at all, so either no quad or one in another colour is
    // accepted.
    const auto& quads = at("ai-plan-select-all").quads;
    EXPECT_TRUE(quads.empty() || !colour_near(quads.front().background.solid, palette.hover()));
}

// ---- Folder cards.

TEST_F(OrganizeSheetView, AFolderTickChoosesAllOfItThenNone) {
    OrganizePlan made = plan_of(
        {PlanGroup{"Music", {moved("1.mp3"), moved("2.mp3"), moved("3.mp3"), moved("4.mp3"), moved("5.mp3")}}}, {});
    // Pairs of folder index and item index, both from 0: `2.mp3` and `4.mp3` are unticked, which
    // leaves 3 of 5 and a partly ticked folder.
    made.unchosen = {{0, 1}, {0, 3}};
    show(std::move(made));
    EXPECT_EQ(text_of("ai-plan-group-0-count"), "3/5");
    EXPECT_TRUE(tick_looks("ai-plan-group-tick-0", TickState::partly));
    EXPECT_TRUE(tick_looks("ai-plan-0-0-tick", TickState::ticked));
    EXPECT_TRUE(tick_looks("ai-plan-0-1-tick", TickState::empty));
    EXPECT_EQ(text_of("ai-plan-group-tick-0"), ai("organize_select_all"));
    EXPECT_FLOAT_EQ(width_of("ai-plan-group-tick-0"), 14);

    // A partly ticked folder goes to fully ticked first. Only a click on a full one clears it.
    click_on("ai-plan-group-tick-0");
    EXPECT_TRUE(plan()->unchosen.empty());
    // When all items are chosen the count is a plain number; the form "3/5" or "0/5" appears as
    // soon as one is left out.
    EXPECT_EQ(text_of("ai-plan-group-0-count"), "5");
    EXPECT_TRUE(tick_looks("ai-plan-group-tick-0", TickState::ticked));

    click_on("ai-plan-group-tick-0");
    EXPECT_EQ(plan()->unchosen.size(), 5u);
    EXPECT_EQ(text_of("ai-plan-group-0-count"), "0/5");
    EXPECT_TRUE(tick_looks("ai-plan-group-tick-0", TickState::empty));
    EXPECT_TRUE(plan()->collapsed.empty()) << "the tick box is not the header";
}

// A new folder without items is a change of its own: made when ticked, counted in Apply.
TEST_F(OrganizeSheetView, AFolderWithoutItemsIsTickedAsAWholeAndCountsAsAChange) {
    show(plan_of({PlanGroup{"Empty", {}}, PlanGroup{"Docs", {moved("a.pdf")}}}, {file_entry("a.pdf")}));
    const float enabled = confirm_alpha();
    // With no items there is nothing to be partly chosen, so the plain form of the count is shown.
    EXPECT_EQ(text_of("ai-plan-group-0-count"), "0");
    EXPECT_TRUE(tick_looks("ai-plan-group-tick-0", TickState::ticked));
    // One item to move plus one empty folder to make.
    EXPECT_EQ(text_of("dialog-confirm"), "Apply 2 Changes");
    click_on("ai-plan-group-tick-0");
    EXPECT_TRUE(plan()->unchosen.empty());
    // An empty folder has no item pair to put in `unchosen`, so its own index goes into a separate
    // set.
    EXPECT_EQ(plan()->unchosen_empty, std::unordered_set<std::uint64_t>{0});
    EXPECT_TRUE(tick_looks("ai-plan-group-tick-0", TickState::empty));
    // The selection line counts items alone, so unticking the folder lowers the number in Apply
    // but not this one.
    EXPECT_EQ(text_of("ai-plan-selected"), "1 of 1 selected");
    EXPECT_EQ(text_of("dialog-confirm"), "Apply 1 Change");
    // `Docs` is ticked and not on disk, yet the list is empty: it names ticked folders without
    // items, not those made for a move.
    EXPECT_EQ(folders_to_make(*plan()), std::vector<std::filesystem::path>{});

    // A plan that only makes a folder, as "make a folder named Reports" gives.
    show(plan_of({PlanGroup{"Reports", {}}}, {}));
    // Nothing moves here, but Apply stays enabled because making the folder is a change by itself.
    EXPECT_EQ(text_of("ai-plan-stat-items"), "0 moving");
    EXPECT_EQ(text_of("ai-plan-stat-folders"), "1 new folder");
    EXPECT_TRUE(tick_looks("ai-plan-group-tick-0", TickState::ticked));
    EXPECT_EQ(text_of("dialog-confirm"), "Apply 1 Change");
    EXPECT_NEAR(confirm_alpha(), enabled, 1e-4);
    EXPECT_EQ(chosen_in_plan(*plan()), 1u);
    EXPECT_EQ(folders_to_make(*plan()), std::vector<std::filesystem::path>{folder() / "Reports"});
    // The button for none reaches folders without items too, which leaves no change to apply.
    click_on("ai-plan-select-none");
    EXPECT_EQ(text_of("dialog-confirm"), "Apply 0 Changes");
    EXPECT_NEAR(confirm_alpha(), enabled * 0.4f, 1e-3);
    EXPECT_EQ(chosen_in_plan(*plan()), 0u);
}

TEST_F(OrganizeSheetView, FoldingTurnsTheCaretAndHidesTheRowsButNotTheHeader) {
    show(documents_and_pictures(plan_of({}, {})));
    EXPECT_NEAR(turn_of("ai-plan-group-0-caret"), 0, 1e-4);
    EXPECT_TRUE(shows("ai-plan-0-1"));

    click_on("ai-plan-group-0");
    EXPECT_TRUE(plan()->collapsed.contains(0));
    // A quarter turn has a sine of 1 or -1, and the cosine checked next is 0. Together they rule
    // out any other angle.
    EXPECT_NEAR(std::abs(turn_of("ai-plan-group-0-caret")), 1, 1e-4);
    EXPECT_NEAR(sprites_in("ai-plan-group-0-caret").front().transformation.rotation_scale[0], 0, 1e-4);
    EXPECT_FALSE(shows("ai-plan-0-0"));
    EXPECT_FALSE(shows("ai-plan-0-1"));
    // The folded card keeps its header, count and tick box, and the rows of the other folder are
    // not affected.
    for (const char* id : {"ai-plan-group-0", "ai-plan-group-0-count", "ai-plan-group-tick-0", "ai-plan-1-0"})
        EXPECT_TRUE(shows(id)) << id;
    EXPECT_EQ(text_of("dialog-confirm"), "Apply 3 Changes") << "folded items stay chosen";

    click_on("ai-plan-group-0");
    EXPECT_TRUE(plan()->collapsed.empty());
    EXPECT_TRUE(shows("ai-plan-0-1"));
    EXPECT_NEAR(turn_of("ai-plan-group-0-caret"), 0, 1e-4);
}

TEST_F(OrganizeSheetView, TheHeaderNamesItsFolderOrTheGroupThatStays) {
    const settings::ExtendedPalette palette = settings::extended_palette(false);
    // A group with an empty name stands for items that stay in the folder itself. Here it holds
    // `b.txt`, which is renamed in place.
    show(plan_of({PlanGroup{"Documents", {moved("a.pdf")}}, PlanGroup{"", {moved("b.txt", "Budget.txt")}}},
                 {file_entry("a.pdf"), file_entry("b.txt")}));
    EXPECT_EQ(text_of("ai-plan-group-0"), "Documents");
    EXPECT_EQ(text_of("ai-plan-group-1"), ai("organize_stays"));
    EXPECT_EQ(text_of("ai-plan-group-1-name"), ai("organize_stays"));
    EXPECT_TRUE(tooltip_says("ai-plan-group-1", ai("organize_stays")));
    // The group that stays is never new, nor counted.
    EXPECT_TRUE(shows("ai-plan-group-0-new"));
    EXPECT_FALSE(shows("ai-plan-group-1-new"));
    // Two groups but one new folder, since the group that stays makes none.
    EXPECT_EQ(text_of("ai-plan-stat-folders"), "1 new folder");
    EXPECT_TRUE(drawn_in("ai-plan-group-0-new", palette.accent_solid));
    EXPECT_EQ(text_of("ai-plan-group-0-new"), ai("organize_new"));
}

TEST_F(OrganizeSheetView, AFolderThatExistsIsNotNewButAFileOfThatNameIs) {
    std::filesystem::create_directories(folder() / "Existing");
    // A plain file under the proposed name is not a folder, so `Taken` still counts as new.
    testing::write_file(folder() / "Taken", "a file");
    std::filesystem::create_directory_symlink(folder() / "Existing", folder() / "Linked");
    show(plan_of({PlanGroup{"Existing", {moved("a.pdf")}}, PlanGroup{"Taken", {moved("b.pdf")}},
                  PlanGroup{"Linked", {moved("c.pdf")}}, PlanGroup{"Fresh", {moved("d.pdf")}}},
                 {}));
    EXPECT_FALSE(shows("ai-plan-group-0-new"));
    EXPECT_TRUE(shows("ai-plan-group-1-new"));
    EXPECT_FALSE(shows("ai-plan-group-2-new")) << "a link to a folder is that folder";
    EXPECT_TRUE(shows("ai-plan-group-3-new"));
    // `Taken` and `Fresh`; `Existing` and the link that leads to it are left out.
    EXPECT_EQ(text_of("ai-plan-stat-folders"), "2 new folders");

    // Unticked folders still count; once made, a folder no longer does.
    click_on("ai-plan-select-none");
    EXPECT_EQ(text_of("ai-plan-stat-folders"), "2 new folders");
    // The plan itself is not touched. Whether a folder is new is read from the disk when the sheet
    // is drawn, so a redraw is enough to change the count from 2 to 1.
    std::filesystem::create_directories(folder() / "Fresh");
    draw();
    EXPECT_EQ(text_of("ai-plan-stat-folders"), "1 new folder");
    EXPECT_FALSE(shows("ai-plan-group-3-new"));
}

// ---- Item rows.

TEST_F(OrganizeSheetView, ATickedRenameShowsTheNewNameOverTheStruckCurrentOne) {
    const settings::ExtendedPalette palette = settings::extended_palette(false);
    show(documents_and_pictures(plan_of({}, {})));
    EXPECT_EQ(text_of("ai-plan-0-1-name"), "Budget.pdf");
    EXPECT_EQ(text_of("ai-plan-0-1-was"), "b.pdf");
    EXPECT_GE(struck_lines_in("ai-plan-0-1-was"), 1u);
    EXPECT_EQ(struck_lines_in("ai-plan-0-1-name"), 0u);
    EXPECT_LT(at("ai-plan-0-1-name").bounds.origin.y, at("ai-plan-0-1-was").bounds.origin.y);
    EXPECT_TRUE(drawn_in("ai-plan-0-1-name", palette.text));
    EXPECT_TRUE(tooltip_says("ai-plan-0-1", "b.pdf \u2192 Budget.pdf"));

    // Unticked, only the current name shows, muted, and the tooltip is that name.
    click_on("ai-plan-0-1");
    EXPECT_TRUE(plan()->unchosen.contains({0, 1}));
    EXPECT_EQ(text_of("ai-plan-0-1-name"), "b.pdf");
    EXPECT_FALSE(shows("ai-plan-0-1-was"));
    EXPECT_TRUE(drawn_in("ai-plan-0-1-name", palette.text_faint));
    EXPECT_TRUE(tick_looks("ai-plan-0-1-tick", TickState::empty));
    EXPECT_TRUE(tooltip_says("ai-plan-0-1", "b.pdf"));
    // The tooltip must follow the tick: the text with the arrow, seen before the click, may not
    // remain.
    EXPECT_FALSE(tooltip_says("ai-plan-0-1", "b.pdf \u2192 Budget.pdf"));

    click_on("ai-plan-0-1");
    EXPECT_TRUE(plan()->unchosen.empty());
    EXPECT_EQ(text_of("ai-plan-0-1-was"), "b.pdf");
    EXPECT_TRUE(tooltip_says("ai-plan-0-1", "b.pdf \u2192 Budget.pdf"));
}

TEST_F(OrganizeSheetView, RowsTakeTheirKindAndSizeFromTheFirstEntryOfTheirName) {
    show(plan_of({PlanGroup{"Stuff", {moved("a.txt"), moved("Old"), moved("gone.txt"), moved("b.txt")}}},
                 {file_entry("a.txt", 1023), folder_entry("Old"), file_entry("b.txt", 1536), file_entry("b.txt", 7)}));
    EXPECT_EQ(text_of("ai-plan-0-0-size"), "1023 " + plan()->size_units[0]);
    // Two entries are called `b.txt`. The first has 1536 bytes, 1536 / 1024 = 1.5, while the
    // second would have given 7 bytes.
    EXPECT_EQ(text_of("ai-plan-0-3-size"), "1.5 " + plan()->size_units[1]);
    EXPECT_FALSE(shows("ai-plan-0-1-size")) << "folders show no size";
    EXPECT_FALSE(shows("ai-plan-0-2-size")) << "an item missing from the entries has none";

    // The missing item is drawn as a file, the folder as a folder.
    const auto tile = [&](const std::string& id) {
        const auto sprites = sprites_in(id);
        if (sprites.size() != 1) throw std::runtime_error("one icon expected in " + id);
        // The tile id names the image in the sprite atlas, so rows with the same icon share it
        // whatever their position or colour.
        return sprites.front().tile.tile_id;
    };
    EXPECT_EQ(tile("ai-plan-0-2-kind"), tile("ai-plan-0-0-kind"));
    EXPECT_NE(tile("ai-plan-0-1-kind"), tile("ai-plan-0-0-kind"));
}

TEST(OrganizeSheetFigures, SizesStepByKibAndStayInTibAtTheTop) {
    const std::array<std::string, 5> units = {"B", "KiB", "MiB", "GiB", "TiB"};
    // 1024 to the fourth power, the lowest size shown in the largest unit.
    constexpr std::uint64_t tib = 1024ull * 1024 * 1024 * 1024;
    struct Case {
        std::uint64_t size;
        std::string_view text;
    };
    // Bytes are printed whole and larger units with one decimal. 1023 is the last size in bytes
    // and 1024 the first in KiB. 1024 TiB would step up once more, but the list of units ends
    // there, so the number grows instead.
    for (const Case& c : {Case{0, "0 B"}, Case{1023, "1023 B"}, Case{1024, "1.0 KiB"}, Case{1536, "1.5 KiB"},
                          Case{5 * 1024 * 1024, "5.0 MiB"}, Case{tib, "1.0 TiB"}, Case{1024 * tib, "1024.0 TiB"},
                          Case{4096 * tib, "4096.0 TiB"}})
        EXPECT_EQ(plan_size_text(units, c.size), c.text) << c.size;
}

TEST_F(OrganizeSheetView, RowsTakeTheHoverColourUnderThePointer) {
    const settings::ExtendedPalette palette = settings::extended_palette(false);
    show(documents_and_pictures(plan_of({}, {})));
    hover_over("ai-plan-1-0");
    EXPECT_TRUE(colour_near(quad_of("ai-plan-1-0").background.solid, palette.hover()));
    EXPECT_TRUE(colour_near(quad_of("ai-plan-folder-0").border_color, palette.border));
    EXPECT_TRUE(colour_near(quad_of("ai-plan-folder-0").background.solid, palette.surface));
}

// ---- What stays as it is.

TEST_F(OrganizeSheetView, TheUnchangedListOpensOnlyWhenItsLineIsClicked) {
    show(documents_and_pictures(plan_of({}, {})));
    // `notes.txt` and `Old`, the entries that no folder of the plan names.
    EXPECT_EQ(text_of("ai-plan-stay"), "2 other items stay as they are.");
    EXPECT_FALSE(shows("ai-plan-unchanged-0"));
    // Closed, the caret is a quarter turn away from its open position, as on the folder cards.
    EXPECT_NEAR(std::abs(turn_of("ai-plan-stay-caret")), 1, 1e-4);

    click_on("ai-plan-stay");
    EXPECT_TRUE(plan()->show_unchanged);
    EXPECT_EQ(text_of("ai-plan-unchanged-0-name"), "notes.txt");
    EXPECT_EQ(text_of("ai-plan-unchanged-1-name"), "Old");
    EXPECT_FALSE(shows("ai-plan-unchanged-2"));
    EXPECT_NEAR(turn_of("ai-plan-stay-caret"), 0, 1e-4);

    // An unticked item is still the plan's, not unchanged.
    click_on("ai-plan-select-none");
    // What counts as unchanged depends on the names in the plan and not on the ticks, so clearing
    // all three items leaves the number at 2.
    EXPECT_EQ(text_of("ai-plan-stay"), "2 other items stay as they are.");

    click_on("ai-plan-stay");
    EXPECT_FALSE(shows("ai-plan-unchanged-0"));
}

TEST_F(OrganizeSheetView, APlanNamingEveryEntryHasNoUnchangedLine) {
    show(plan_of({PlanGroup{"Docs", {moved("a.pdf"), moved("b.pdf")}}}, {file_entry("a.pdf"), file_entry("b.pdf")}));
    EXPECT_FALSE(shows("ai-plan-stay"));
    EXPECT_EQ(unchanged_entries(*plan()), std::vector<PlanEntry>{});
}

TEST_F(OrganizeSheetView, APlanWithoutFoldersLeavesEverythingAndCannotApply) {
    const settings::ExtendedPalette palette = settings::extended_palette(false);
    // Shown first just to measure the enabled confirm button, because the plan tested next can't
    // enable it.
    show(documents_and_pictures(plan_of({}, {})));
    const float enabled = confirm_alpha();
    show(plan_of({}, {file_entry("a.pdf"), file_entry("b.pdf"), folder_entry("Old")}));
    EXPECT_FALSE(shows("ai-plan-folder-0"));
    EXPECT_FALSE(shows("ai-plan-group-0"));
    EXPECT_EQ(text_of("ai-plan-stay"), "3 other items stay as they are.");
    EXPECT_EQ(text_of("ai-plan-selected"), "0 of 0 selected");
    // With no items there is nothing to tick or untick, so both buttons are muted at once.
    EXPECT_TRUE(drawn_in("ai-plan-select-all", palette.text_faint));
    EXPECT_TRUE(drawn_in("ai-plan-select-none", palette.text_faint));
    EXPECT_EQ(text_of("dialog-confirm"), "Apply 0 Changes");
    EXPECT_NEAR(confirm_alpha(), enabled * 0.4f, 1e-3);
}

// ---- The derived values.

TEST(OrganizeSheetFigures, ARenameCountsOnlyAgainstAnOrdinaryLastComponent) {
    struct Case {
        std::filesystem::path source;
        std::string name;
        std::uint64_t renamed;
    };
    // The new name is compared with the last component of the source path, and case matters:
    // `A.txt` for `a.txt` is a rename. A last component of `..` or `.`, or the root's empty one,
    // is not an ordinary name and counts as 0.
    for (const Case& c : {Case{"/f/a.txt", "a.txt", 0}, Case{"/f/a.txt", "A.txt", 1}, Case{"/f/sub/a.txt", "a.txt", 0},
                          Case{"/f/..", "x", 0}, Case{"/f/.", "x", 0}, Case{"/", "x", 0}})
        EXPECT_EQ(renamed_moves({PlannedMove{c.source, "/f", c.name}}), c.renamed) << c.source;
}

TEST(OrganizeSheetFigures, AnUnreadablePathCountsAsNew) {
    // The parent does not exist, so nothing can be found under it.
    EXPECT_TRUE(is_new_folder("/proc/self/nonexistent", "x"));
    // A single component of 5000 characters is longer than file systems accept, so the lookup
    // itself fails. That must come out as new and not as an exception.
    EXPECT_TRUE(is_new_folder(std::filesystem::path(std::string(5000, 'a')), "x"));
    EXPECT_FALSE(is_new_folder("/", "tmp"));
}

// ---- Listeners that find the slot changed.

TEST_F(OrganizeSheetView, AClickAfterTheSlotWasReplacedChangesNothing) {
    // The controls whose listeners change the plan, each tried on a freshly drawn sheet.
    for (const char* control : {"ai-plan-0-0", "ai-plan-group-0", "ai-plan-group-tick-0", "ai-plan-stay",
                                "ai-plan-select-all", "ai-plan-select-none"}) {
        OrganizePlan made = documents_and_pictures(plan_of({}, {}));
        // One item starts unticked so that the buttons for all and for none both have something to
        // change.
        made.unchosen = {{0, 1}};
        show(std::move(made));
        // Puts a sheet of another type in the slot, so a listener that runs now finds no organize
        // plan there.
        stale_click_on(control, [](QuillonWindow& win) {
            *win.modal = ui::dialogs::make_ai_sheet(ui::dialogs::IntentTrash{{"/tmp/x"}, {}});
        });
        const auto* kept = ui::dialogs::open_ai_sheet<ui::dialogs::IntentTrash>(*w().modal);
        // Must end the test on failure, since the next check reads through the pointer.
        ASSERT_NE(kept, nullptr) << control;
        EXPECT_EQ(kept->paths, (std::vector<std::filesystem::path>{"/tmp/x"})) << control;
    }
}

// A newer plan of the same shape in the slot is not the plan the click was shown for.
TEST_F(OrganizeSheetView, AClickOnAPlanThatANewerOneReplacedChangesNeither) {
    for (const char* control : {"ai-plan-0-0", "ai-plan-group-0", "ai-plan-group-tick-0", "ai-plan-stay",
                                "ai-plan-select-all", "ai-plan-select-none"}) {
        OrganizePlan made = documents_and_pictures(plan_of({}, {}));
        made.unchosen = {{0, 1}};
        show(std::move(made));
        // The newer plan has the same folders, items and ticks, so neither its type nor its shape
        // tells it apart from the one that was clicked.
        stale_click_on(control, [this](QuillonWindow& win) {
            OrganizePlan newer = documents_and_pictures(plan_of({}, {}));
            newer.unchosen = {{0, 1}};
            *win.modal = ui::dialogs::make_ai_sheet(std::move(newer));
        });
        ASSERT_NE(plan(), nullptr) << control;
        // The three checks together cover the six controls: the row, the folder's tick box and the
        // two selection buttons would alter `unchosen`, the header `collapsed`, and the last line
        // `show_unchanged`. Selecting all, for instance, would have emptied the set that still
        // holds {0, 1}.
        EXPECT_EQ(plan()->unchosen, (std::unordered_set<PlanItemIndex, PlanItemIndexHash>{{0, 1}})) << control;
        EXPECT_TRUE(plan()->collapsed.empty()) << control;
        EXPECT_FALSE(plan()->show_unchanged) << control;
    }
}

}  // namespace
}  // namespace quillon::app::ui::organize_sheet
