// The status bar's update chip and tool buttons on a main window of the test platform,
// on the fake clock: the chip over the process's updater state and its way into the
// settings page; the buttons' order, tooltips, badge, looks and clicks, with code editors
// and a terminal application played by scripts on the PATH and real shells for the mini
// terminal's dot; and the git pill's click with no branch read.
#include "app/ui/footer/footer_tools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/browse/tabs.h"
#include "app/desktop/desktop_record.h"
#include "app/desktop/update.h"
#include "app/files/files_record.h"
#include "app/places/places_record.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/theme.h"
#include "app/settings/tour/tour_record.h"
#include "app/ui/components/text_input.h"
#include "app/ui/git_pill/git_pill.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/modal.h"
#include "app/window/panes/terminal_panel.h"
#include "app/window/settings_page.h"
#include "overlay_window.h"
#include "recording_text.h"
#include "terminal_support.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using desktop::UpdateState;
using ui::footer::TerminalDot;
using uikit::ElementId;
using uikit::Point;

// Only the version is filled in, since the chip's label and tooltip are checked by it alone. The
// release file is wrapped in the state that says an update can be fetched.
desktop::update::Available available(std::string version) {
    desktop::ReleaseFile release;
    release.version = std::move(version);
    return {release};
}

// Tests set up programs and settings first, then open the window with start, change the state
// through act or show, and read the drawn frame. The order matters because editors and the
// terminal are looked for on the PATH and in the settings that exist when the window comes up.
// Elements are found by id, while colours and turns are read from the scene.
class FooterTools : public OverlayWindow {
protected:
    void SetUp() override {
        OverlayWindow::SetUp();
        t.app().set_text_system(text);
        set_desktop_animations_off(false);
        // The updater's state belongs to the process and not to the window, so a state left by
        // another test would show its chip here. It is put back to idle before and after each
        // test.
        desktop::set_update_state(desktop::update::Idle{});
    }
    // Resets the updater while the test world still stands, then lets the base take that world
    // down.
    void TearDown() override {
        desktop::set_update_state(desktop::update::Idle{});
        OverlayWindow::TearDown();
    }

    // Puts scripts named `programs` on a PATH of their own; each writes its arguments, one
    // a line, to "<name>.args" in the world's folder.
    void install_programs(const std::vector<std::string>& programs) {
        const stdfs::path bin = dir.path() / "bin";
        stdfs::create_directories(bin);
        for (const std::string& name : programs) {
            const stdfs::path out = dir.path() / (name + ".args");
            // The script writes to a ".part" file and renames it only when complete. A rename
            // within one folder is atomic, so a test that sees the file also sees all its lines.
            write_file(bin / name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + out.native() + ".part\"\nmv \"" +
                                       out.native() + ".part\" \"" + out.native() + "\"\n");
            ::chmod((bin / name).c_str(), 0755);
        }
        // The scripts' folder comes first, so they win over installed programs of the same name.
        // The system folders stay on the PATH for the shell and mv that the scripts use.
        env.set("PATH", bin.native() + ":/usr/bin:/bin");
    }
    // What the script `name` was started with, once it ran.
    std::string arguments_of(const std::string& name) {
        const stdfs::path out = dir.path() / (name + ".args");
        // The program runs as a process of its own, so the wait is for its file to appear. A file
        // left from an earlier click would end the wait at once, which is why tests remove it
        // before clicking again.
        if (!t.run_until([&] { return stdfs::exists(out); }, std::chrono::seconds(30)))
            throw std::runtime_error(name + " was not started in 30 s");
        return read_file(out);
    }

    void draw() {
        window().request_frame();
        t.run_until_parked();
    }
    // Setting the state and drawing belong together: the chip reads the updater when a frame is
    // drawn.
    void show(UpdateState state) {
        desktop::set_update_state(std::move(state));
        draw();
    }
    bool has(const ElementId& id) { return find(id) != nullptr; }
    void click_on(const ElementId& id) { click(middle(found(id).bounds)); }
    uikit::Bounds<float> bounds(const ElementId& id) { return found(id).bounds; }
    // True from the first time the line was laid out. A check that a line is not drawn therefore
    // has to come before anything that shows it.
    bool drawn(const std::string& line) { return text->family_of.contains(line); }

    // The glyphs drawn inside `area`.
    std::vector<uikit::scene::MonochromeSprite> sprites_in(uikit::Bounds<float> area) {
        // A glyph belongs to the area its centre lies in, edges included, so one that sticks out a
        // little over its button still counts.
        std::vector<uikit::scene::MonochromeSprite> out;
        for (const auto& s : frame().scene().monochrome_sprites()) {
            const float x = s.bounds.origin.x + s.bounds.size.width / 2;
            const float y = s.bounds.origin.y + s.bounds.size.height / 2;
            if (x >= area.origin.x && x <= area.origin.x + area.size.width && y >= area.origin.y &&
                y <= area.origin.y + area.size.height)
                out.push_back(s);
        }
        return out;
    }
    // An icon is drawn as a monochrome sprite, and the first one found speaks for the button. It
    // throws when there is none, so a missing icon is not mistaken for a wrong colour.
    uikit::Hsla icon_colour(const ElementId& button) {
        const auto sprites = sprites_in(bounds(button));
        if (sprites.empty()) throw std::runtime_error("no icon in " + button.name);
        return sprites.front().color;
    }
    // Takes the first quad painted for the element as its fill, and throws when it painted none.
    uikit::Hsla fill_of(const ElementId& id) {
        const uikit::FoundElement& f = found(id);
        if (f.quads.empty()) throw std::runtime_error("no fill of " + id.name);
        return f.quads.front().background.solid;
    }

    void set_look(settings::Theme look) {
        // Only the window's theme is changed, and the draw makes the new colours readable at once.
        act([look](QuillonWindow& win, uikit::Window&, WindowCx&) { win.theme = look; });
        draw();
    }

    std::shared_ptr<RecordingText> text = std::make_shared<RecordingText>();
};

// Compares within 0.01 on each of the four channels, alpha included, as the colours have been
// through a conversion to HSL. It returns a bool so that the caller can name the element and the
// look.
bool same(uikit::Hsla a, uikit::Rgba b) {
    const uikit::Hsla want = uikit::to_hsla(b);
    return std::abs(a.h - want.h) < 0.01f && std::abs(a.s - want.s) < 0.01f && std::abs(a.l - want.l) < 0.01f &&
           std::abs(a.a - want.a) < 0.01f;
}

// ---- The update chip.

TEST_F(FooterTools, TheChipFollowsTheUpdater) {
    ASSERT_TRUE(start());
    struct Case {
        const char* what;
        UpdateState state;
        std::optional<std::string> label;
        std::string tooltip;
    };
    // The percentage is cut and not rounded: 1023 of 1024 is 99.9 % and reads 99 %. A total of 0
    // gives 0 % with no division, and 2048 of 1024 is held at 100 %. States without a label are
    // those in which the chip must not show, failures among them.
    const std::vector<Case> cases = {
        {"available", available("1.4.0"), "Update 1.4.0", "Quillon 1.4.0 is available"},
        {"truncated", desktop::update::Downloading{"1.4.0", 1023, 1024}, "Updating… 99%", "Downloading 1.4.0… 99%"},
        {"no total", desktop::update::Downloading{"1.4.0", 500, 0}, "Updating… 0%", "Downloading 1.4.0… 0%"},
        {"past the total", desktop::update::Downloading{"1.4.0", 2048, 1024}, "Updating… 100%",
         "Downloading 1.4.0… 100%"},
        {"ready", desktop::update::Ready{"1.4.0", "/tmp/q.AppImage"}, "Install 1.4.0",
         "Quillon 1.4.0 is ready to install"},
        {"installed", desktop::update::Installed{"1.4.0"}, "Restart to update",
         "Quillon 1.4.0 is installed — restart to use it"},
        {"idle", desktop::update::Idle{}, std::nullopt, ""},
        {"checking", desktop::update::Checking{}, std::nullopt, ""},
        {"up to date", desktop::update::UpToDate{}, std::nullopt, ""},
        {"offline", desktop::update::Failed{desktop::update_offline_text("example.org")}, std::nullopt, ""},
        {"failed", desktop::update::Failed{"The download broke off"}, std::nullopt, ""},
    };
    // All states pass through one window, so the later cases also show that a chip already on
    // screen goes away.
    for (const Case& c : cases) {
        show(c.state);
        if (!c.label) {
            EXPECT_FALSE(has(ElementId("update-chip"))) << c.what;
            continue;
        }
        ASSERT_TRUE(has(ElementId("update-chip"))) << c.what;
        // The accessible name is the full sentence of the tooltip, while the short label is what
        // the chip draws.
        EXPECT_EQ(found(ElementId("update-chip")).accessible_name, c.tooltip) << c.what;
        EXPECT_TRUE(drawn(*c.label)) << c.what;
        EXPECT_EQ(bounds(ElementId("update-chip")).size.height, 26) << c.what;
    }

    // It sits after the copy-list place and before the buttons.
    show(available("1.4.0"));
    const uikit::Bounds<float> chip = bounds(ElementId("update-chip"));
    EXPECT_LT(chip.origin.x + chip.size.width, bounds(ElementId("empty-trash")).origin.x);

    // Resting on it shows the sentence.
    move(middle(chip));
    // The pointer has to rest for 0.3 s before a tooltip comes.
    t.advance(300ms);
    draw();
    EXPECT_TRUE(drawn("Quillon 1.4.0 is available"));
}

TEST_F(FooterTools, AClickOpensTheSettingsAtUpdatesWithAnEmptySearch) {
    // The window is only 600 px high, so that the page is longer than its view and bringing up a
    // section really has to scroll.
    ASSERT_TRUE(start(false, {1280, 600}));
    show(available("1.4.0"));
    ASSERT_FALSE(w().settings_open);
    click_on(ElementId("update-chip"));
    // The page takes up the request to show the section when it is drawn, so the scroll offset can
    // be read only after this frame.
    draw();
    ASSERT_TRUE(w().settings_open);
    // A request of 0 means that none is waiting any more.
    EXPECT_EQ(w().settings_page->reveal_updates_request, 0) << "the page took the request";
    EXPECT_GT(w().settings_page->scroll.offset(), 0) << "the Updates section was brought up";

    // Already open with a query, scrolled back to the top: the page stays, the query goes.
    act([](QuillonWindow& win, uikit::Window&, WindowCx& cx) {
        // The search field is an entity of its own, so its text is set through its own update and
        // context.
        cx.update(win.settings_page->search, [](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
            input.set_text("upd", icx);
        });
        // Back at the top, so that an offset above 0 after the click can only come from the click.
        win.settings_page->scroll.set_offset(0);
    });
    draw();
    // Makes sure the query was really there, or finding it empty later would prove nothing.
    ASSERT_EQ(t.app().read(w().settings_page->search).text, "upd");
    click_on(ElementId("update-chip"));
    draw();
    EXPECT_TRUE(w().settings_open);
    EXPECT_EQ(t.app().read(w().settings_page->search).text, "");
    EXPECT_GT(w().settings_page->scroll.offset(), 0);

    // From the shortcut editor: back to the sections, still open.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.settings_page->shortcuts_editor_open = true; });
    draw();
    click_on(ElementId("update-chip"));
    draw();
    EXPECT_TRUE(w().settings_open);
    EXPECT_FALSE(w().settings_page->shortcuts_editor_open);

    // The chip is a stop of the keyboard: Enter on it opens the page as a click does.
    act([](QuillonWindow& win, uikit::Window& window, WindowCx& cx) { app::window::toggle_settings(win, window, cx); });
    draw();
    // The toggle has closed the page, so the opening below is the work of the key press.
    ASSERT_FALSE(w().settings_open);
    ASSERT_TRUE(w().chrome->footer.focus.update_chip.is_valid());
    // The key goes to whatever holds the focus, so the chip is focused before Enter is sent.
    window().focus(w().chrome->footer.focus.update_chip);
    input(uikit::KeyDownEvent{"enter", {}, std::nullopt, false});
    draw();
    EXPECT_TRUE(w().settings_open);
}

// ---- The buttons.

TEST_F(FooterTools, TheButtonsComeInOrderAndTheEditorOnlyWhenOneIsInstalled) {
    // Two editors are put on the PATH, and neither is the one the settings name. The button must
    // then offer one that is there, and of these two it is VS Code.
    install_programs({"code", "cursor"});
    write_file(settings_file(), "editor = \"zed\"\n");
    // The settings are read again before the window opens, so its first frame already follows
    // them.
    reload_settings();
    ASSERT_TRUE(start());
    const std::vector<std::string> order = {"empty-trash", "editor", "terminal", "mini-terminal"};
    // Compares each button with the one before it, so a pair out of order is named in the failure.
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(bounds(ElementId(order[i - 1])).origin.x, bounds(ElementId(order[i])).origin.x) << order[i];
    for (const std::string& id : order) EXPECT_EQ(bounds(ElementId(id)).size.height, 28) << id;
    EXPECT_EQ(found(ElementId("editor")).accessible_name, "Open in VS Code — edit this folder");
    EXPECT_EQ(found(ElementId("terminal")).accessible_name, "Open in Terminal");
    EXPECT_EQ(found(ElementId("empty-trash")).accessible_name, "Empty Trash");
    EXPECT_EQ(found(ElementId("mini-terminal")).accessible_name, "Mini terminal");
    ASSERT_TRUE(w().tour->anchors.contains("tour-terminal"));
    // The tour points at the mini terminal by this anchor, which must match the drawn button
    // exactly.
    EXPECT_EQ(w().tour->anchors.at("tour-terminal"), bounds(ElementId("mini-terminal")));

    // The tooltip comes after 0.3 s of rest.
    move(middle(bounds(ElementId("editor"))));
    // 250 ms is too short and the further 50 ms complete the 300 ms. The check in between must
    // come first, as the recorder keeps a line once it has been laid out.
    t.advance(250ms);
    draw();
    EXPECT_FALSE(drawn("Open in VS Code — edit this folder"));
    t.advance(50ms);
    draw();
    EXPECT_TRUE(drawn("Open in VS Code — edit this folder"));

    // The badge: 9 × 9 px, 3 px in from the top right corner, its arrow turned an eighth.
    const uikit::Bounds<float> button = bounds(ElementId("terminal"));
    const uikit::Bounds<float> badge = bounds(ElementId("terminal-badge"));
    EXPECT_EQ(badge.size, (uikit::Size<float>{9, 9}));
    EXPECT_FLOAT_EQ(badge.origin.y, button.origin.y + 3);
    EXPECT_FLOAT_EQ(badge.origin.x + 9, button.origin.x + button.size.width - 3);
    const auto arrow = sprites_in(badge);
    ASSERT_FALSE(arrow.empty());
    // An eighth of a turn is 45°, whose sine and cosine are both √2/2, about 0.7071. The second
    // entry of the matrix is compared without its sign, which depends only on the direction of the
    // turn.
    const float turn = std::numbers::sqrt2_v<float> / 2;
    EXPECT_NEAR(arrow.front().transformation.rotation_scale[0], turn, 1e-3);
    EXPECT_NEAR(std::abs(arrow.front().transformation.rotation_scale[1]), turn, 1e-3);
}

TEST_F(FooterTools, WithoutAnEditorTheOtherButtonsCloseUp) {
    // No scripts at all, so the PATH leads only to an empty folder and the system's own programs.
    install_programs({});
    ASSERT_TRUE(start());
    EXPECT_FALSE(has(ElementId("editor")));
    const uikit::Bounds<float> trash = bounds(ElementId("empty-trash"));
    // The group's gap of 0.25 rem lies between the trash and the terminal buttons.
    EXPECT_FLOAT_EQ(bounds(ElementId("terminal")).origin.x, trash.origin.x + trash.size.width + 4);
}

// The same window is switched from dark to light, and each colour is compared with the palette of
// the look just set. A colour kept from the earlier frame would fail in the second round.
TEST_F(FooterTools, TheLookFollowsDarkAndLightOnTheNextFrame) {
    ASSERT_TRUE(start());
    show(available("1.4.0"));
    for (settings::Theme look : {settings::Theme::dark, settings::Theme::light}) {
        set_look(look);
        const bool dark = look == settings::Theme::dark;
        const settings::ThemePalette palette = settings::theme_palette(look);
        uikit::Rgba chip = palette.accent_opaque();
        // The chip's fill is the accent colour with its alpha scaled to a tenth, so the bar shows
        // through it.
        chip.a *= 0.10f;
        EXPECT_TRUE(same(fill_of(ElementId("update-chip")), chip)) << dark;
        EXPECT_TRUE(same(fill_of(ElementId("terminal-badge")), ui::footer::terminal_badge_fill(dark))) << dark;
        for (const char* id : {"terminal", "mini-terminal"})
            EXPECT_TRUE(same(icon_colour(ElementId(id)), ui::footer::tool_grey(dark))) << id << dark;
        EXPECT_TRUE(same(icon_colour(ElementId("empty-trash")), ui::footer::tool_grey(dark))) << "empty trash";

        // Pointer over a button: the hover fill of this look.
        move(middle(bounds(ElementId("terminal"))));
        draw();
        EXPECT_TRUE(same(fill_of(ElementId("terminal")), palette.hover())) << dark;
        // Takes the pointer off the button, or the next look would begin with it still under the
        // pointer.
        move({300, 300});
    }
    // The loop would also pass if both looks shared one colour, so the colours are compared with
    // each other here.
    EXPECT_NE(ui::footer::tool_grey(true), ui::footer::tool_grey(false));
    EXPECT_NE(ui::footer::terminal_badge_fill(true), ui::footer::terminal_badge_fill(false));
    EXPECT_NE(ui::footer::new_output_dot(true), ui::footer::new_output_dot(false));
}

TEST_F(FooterTools, TheTrashAsksFirstAndIsNoTourActionTheOthersAre) {
    install_programs({"code"});
    ASSERT_TRUE(start());
    // Gives the trash something to empty, and its survival shows that the click alone deletes
    // nothing.
    write_file(w().trash_files_dir() / "old.txt", "x");
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        // Starts the tour and steps on until it stands at the footer's stop, the one that is done
        // when a footer tool is used.
        win.tour->guide->start(false);
        while (win.tour->guide->state()->current().anchor != "tour-footer") win.tour->guide->next();
    });
    draw();
    click_on(ElementId("empty-trash"));
    EXPECT_NE(w().modal->get<window::EmptyTrash>(), nullptr) << "the confirmation comes first";
    EXPECT_TRUE(stdfs::exists(w().trash_files_dir() / "old.txt"));
    // The trash button must not complete the stop, although it lies within the group the tour
    // points at.
    EXPECT_FALSE(w().tour->guide->state()->step_done);
    // Closes the confirmation without an answer, so that the next click reaches the footer and not
    // the dialog.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { *win.modal = std::monostate{}; });

    click_on(ElementId("editor"));
    EXPECT_TRUE(w().tour->guide->state()->step_done) << "the footer's stop heard it";
    // The script writes one argument a line, so the whole file being this one line means that the
    // editor got the folder and nothing else.
    EXPECT_EQ(arguments_of("code"), (work() / "Documents").native() + "\n");
}

TEST_F(FooterTools, EditorAndTerminalOpenTheSelectedFolderOrTheFolderShown) {
    install_programs({"code", "kitty"});
    // Names the terminal application, which the tooltip below must then show in place of the
    // general word.
    write_file(settings_file(), "terminal = \"kitty\"\n");
    reload_settings();
    stdfs::create_directories(work() / "Documents" / "inner");
    stdfs::create_directories(work() / "Documents" / "other");
    ASSERT_TRUE(start());
    EXPECT_EQ(found(ElementId("terminal")).accessible_name, "Open in kitty");

    click_on(ElementId("terminal"));
    const std::string shown = arguments_of("kitty");
    // Searches for the folder because a terminal may be given other arguments besides it. The
    // newline belongs to the search: it makes the path end there, so ".../Documents/inner" would
    // not pass for ".../Documents".
    EXPECT_NE(shown.find((work() / "Documents").native() + "\n"), std::string::npos) << shown;

    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.tab.model.select_only("inner"); });
    // Clears the records, so that the next read waits for the new start. The editor has not run
    // yet in this test, and removing a file that is not there is no error.
    stdfs::remove(dir.path() / "code.args");
    stdfs::remove(dir.path() / "kitty.args");
    click_on(ElementId("editor"));
    EXPECT_EQ(arguments_of("code"), (work() / "Documents" / "inner").native() + "\n");
    click_on(ElementId("terminal"));
    const std::string inner = arguments_of("kitty");
    EXPECT_NE(inner.find((work() / "Documents" / "inner").native() + "\n"), std::string::npos) << inner;

    // A file selected, or two folders: the folder shown.
    for (std::vector<std::string> names : {std::vector<std::string>{"a.txt"}, {"inner", "other"}}) {
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            win.tab.model.clear_selection();
            // Neither a file nor a pair of folders names a single folder to open, so the tool
            // falls back to the one shown.
            win.tab.model.select_names(names);
        });
        stdfs::remove(dir.path() / "code.args");
        click_on(ElementId("editor"));
        EXPECT_EQ(arguments_of("code"), (work() / "Documents").native() + "\n") << names.front();
    }
}

// ---- The mini terminal's dot.

TEST_F(FooterTools, TheDotTellsOfTheActiveTabsHiddenTerminal) {
    ASSERT_TRUE(start());
    // Works out the dot from the state at the moment of the call, with no frame needed. The
    // element lookups beside it check what was drawn, and so need a draw first.
    const auto dot = [&] { return ui::footer::mini_terminal_dot(w()); };
    EXPECT_EQ(dot(), TerminalDot::none);
    EXPECT_FALSE(has(ElementId("mini-terminal-dot")));

    // A command runs in the shown panel: no dot.
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        // The terminals are kept by tab id, and a second set holds the tabs whose panel is open.
        // The dot looks at both: a terminal in an open panel is in plain view and needs no mark.
        win.desktop->terminal_panel.terminals.emplace(win.tab.id, busy_terminal(t.app(), work()));
        win.desktop->terminal_panel.open.insert(win.tab.id);
    });
    draw();
    EXPECT_EQ(dot(), TerminalDot::none);
    EXPECT_FALSE(has(ElementId("mini-terminal-dot")));

    // Collapsed while it runs: the green dot, 6 px, 4 px in from the top right corner.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.desktop->terminal_panel.open.clear(); });
    draw();
    EXPECT_EQ(dot(), TerminalDot::busy);
    const uikit::Bounds<float> mark = bounds(ElementId("mini-terminal-dot"));
    const uikit::Bounds<float> button = bounds(ElementId("mini-terminal"));
    EXPECT_EQ(mark.size, (uikit::Size<float>{6, 6}));
    EXPECT_FLOAT_EQ(mark.origin.y, button.origin.y + 4);
    EXPECT_FLOAT_EQ(mark.origin.x + 6, button.origin.x + button.size.width - 4);
    EXPECT_TRUE(same(fill_of(ElementId("mini-terminal-dot")), uikit::rgb8(0x3D6B55)));

    // Another tab without a terminal shows its own state on the next frame.
    const std::uint64_t first = w().tab.id;
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        // The new tab becomes the active one and has no terminal. The first tab's command is still
        // running, so a dot here would mean that the bar looked at the wrong tab.
        browse::new_tab(app::window::hosts::browse_host(win).ref());
    });
    draw();
    ASSERT_NE(w().tab.id, first);
    EXPECT_FALSE(has(ElementId("mini-terminal-dot")));

    // A shell at rest that printed since it was last drawn: the grey dot.
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        desktop::TabTerminal idle = idle_terminal(t.app(), work());
        // Written before the terminal is handed to the panel. The tab is not in the open set, so
        // the output that follows stays unseen.
        ASSERT_TRUE(terminal::session_write(*idle.session, "echo hello\r").has_value());
        win.desktop->terminal_panel.terminals.emplace(win.tab.id, std::move(idle));
    });
    // This reference is good only as long as the session lives. The click further down puts a new
    // one in its place, so the map is asked again after it.
    terminal::TerminalSession& session = *w().desktop->terminal_panel.terminals.at(w().tab.id).session;
    // A real shell answers in its own time, which the fake clock doesn't drive, so the test keeps
    // asking until the output is there.
    ASSERT_TRUE(eventually([&] { return terminal::session_has_new_output(session); }));
    draw();
    EXPECT_EQ(dot(), TerminalDot::new_output);
    EXPECT_TRUE(same(fill_of(ElementId("mini-terminal-dot")), uikit::rgb8(0xA39B8E)));

    // The shell ended: no dot, and the button starts a new one.
    ASSERT_TRUE(terminal::session_write(session, "exit\r").has_value());
    ASSERT_TRUE(eventually([&] { return terminal::session_has_exited(session); }));
    // An ended shell has no command running and nothing new worth a mark, even though it printed
    // before it ended.
    EXPECT_EQ(dot(), TerminalDot::none);
    click_on(ElementId("mini-terminal"));
    ASSERT_TRUE(w().desktop->terminal_panel.terminals.contains(w().tab.id));
    // The click must have replaced the ended session, and the open panel shows that it was brought
    // up in the same go.
    EXPECT_FALSE(terminal::session_has_exited(*w().desktop->terminal_panel.terminals.at(w().tab.id).session));
    EXPECT_TRUE(w().desktop->terminal_panel.open.contains(w().tab.id));
    act([](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
        std::vector<std::uint64_t> tabs;
        // The ids are collected first because closing removes entries from the map being walked.
        // All shells are closed here, those of both tabs, so none outlives the test.
        for (const auto& [tab, entry] : win.desktop->terminal_panel.terminals) tabs.push_back(tab);
        app::window::panes::close_terminals(win, tabs, ui, cx);
    });
}

// The can's movement tells that work is going on, so it has to go on even where animations are
// turned off.
TEST_F(FooterTools, WithAnimationsOffTheTrashStillMoves) {
    set_desktop_animations_off(true);
    ASSERT_TRUE(start());
    // Only the phase is set; no trash is really emptied.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.files->trash.can_phase = files::CanPhase::emptying; });
    draw();
    const auto turn = [&] {
        const auto sprites = sprites_in(bounds(ElementId("empty-trash")));
        // The second entry of the matrix is the sine part of the icon's rotation, so it changes as
        // the can tilts. Without a sprite it reads 0, and two such readings would fail the check
        // below.
        return sprites.empty() ? 0.0f : sprites.front().transformation.rotation_scale[1];
    };
    const float at_start = turn();
    // Moves the clock on by 450 ms, so that the two readings are taken at different points of the
    // movement.
    t.advance(450ms);
    draw();
    EXPECT_GT(std::abs(turn() - at_start), 0.01f) << "the can breathes";
}

// ---- The lent listeners.

TEST_F(FooterTools, TheGitPillCopiesOnlyAReadBranch) {
    ASSERT_TRUE(start());
    // A known text on the clipboard, so that any write by the pill would show.
    t.platform().write_clipboard_text("before");
    const std::string line = w().status_message;
    act([](QuillonWindow& win, uikit::Window&, WindowCx& cx) {
        // An empty git state has no branch. The listener is called directly, since what matters is
        // what it does when asked, whether or not a pill is drawn.
        win.places->git.state = {};
        ui::git_pill::copy_branch_name(win, cx.app());
    });
    EXPECT_EQ(t.platform().read_clipboard_text(), "before");
    // The message must stay as it was too, so the pill doesn't announce a copy that never took
    // place.
    EXPECT_EQ(w().status_message, line);
}

}  // namespace
}  // namespace quillon::app::testing
