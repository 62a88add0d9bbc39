/*
 * Puts numbered helpers between a test and the batch-rename dialog, in the order a test needs
 * them. open_on writes the files and starts the window, then open_dialog selects items, opens the
 * dialog and waits until their facts have loaded. From then on key, click_id and type act on it.
 * The dialog is looked up afresh through the window's files host on each use, so no pointer kept
 * here can outlive it. Results are read from the dialog's state, from drawn elements or, through
 * listed, from the disk.
 */
#pragma once

// A main window on the test platform over a temporary folder, with the batch-rename
// dialog opened on chosen items and driven by keys, clicks on element ids and typing.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/files/batch_rename_job.h"
#include "app/settings/theme.h"
#include "app/ui/components/text_input.h"
#include "app/window/hosts/files_host.h"
#include "overlay_window.h"

namespace quillon::app::testing {

class BatchRenameWindow : public OverlayWindow {
protected:
    // A folder of `names` (beside the fixture's a.txt), each file holding its own name,
    // shown in a window of `size`.
    [[nodiscard]] ::testing::AssertionResult open_on(const std::vector<std::string>& names,
                                                     uikit::Size<float> size = {1100, 720}) {
        // Since each file holds the name it began with, its content still tells after a rename
        // which item it was: a file "x.txt" that reads "b.txt" was b.txt. The files are on disk
        // before the window starts.
        for (const std::string& name : names) write_file(folder() / name, name);
        if (::testing::AssertionResult done(start(false, size)); !done) return done;
        return ::testing::AssertionSuccess();
    }
    std::filesystem::path folder() { return work() / "Documents"; }

    // Only looks the dialog up, and gives null while none is open; the overload that also takes
    // the uikit window, used in open_dialog, is the one that opens it.
    files::BatchRenameState* state() { return files::open_batch_rename(app::window::hosts::files_host(w()).ref()); }
    files::BatchRenameState& dialog() {
        // A throw ends the test with this message, where dereferencing null would bring down the
        // whole test program.
        if (!state()) throw std::runtime_error("no batch rename dialog");
        return *state();
    }
    void select(std::vector<std::string> names) {
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            // Cleared first, so the selection does not depend on what an earlier step left
            // selected.
            win.tab.model.clear_selection();
            win.tab.model.select_names(names);
        });
    }
    // Opens the dialog as the batch rename command does and waits for the items' facts.
    [[nodiscard]] ::testing::AssertionResult open_dialog(std::vector<std::string> names) {
        select(std::move(names));
        act([](QuillonWindow& win, uikit::Window& ui, WindowCx&) {
            files::open_batch_rename(app::window::hosts::files_host(win).ref(), ui);
        });
        if (!state()) return ::testing::AssertionFailure() << "the batch rename dialog did not open";
        // The facts arrive while the loop runs, so the dialog is open before they are there. The
        // state is looked up again on each pass, as it may be null by then.
        if (!t.run_until([&] { return state() && state()->items_loaded; }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "the items' facts did not arrive in 30 s";
        frame_now();
        return ::testing::AssertionSuccess();
    }
    void frame_now() {
        window().request_frame();
        t.run_until_parked();
    }
    void type(std::size_t field, std::string text) {
        // Sets the field's text directly, with no key events, so the field need not have focus.
        // The index is not checked against the inputs.
        t.app().update(dialog().inputs[field], [&](ui::components::TextInput& input,
                                                   ui::components::TextInput::Cx& icx) { input.set_text(text, icx); });
        // The second frame draws what the first one set going.
        frame_now();
        frame_now();
    }
    void key(std::string name, uikit::Modifiers mods = {}) {
        // Sent to the window and not to a field, so what it does depends on the focus at that
        // moment. No key-up follows.
        t.platform().input(main_window.id(), uikit::KeyDownEvent{std::move(name), mods, std::nullopt, false});
        t.run_until_parked();
    }
    void click_id(const uikit::ElementId& id) {
        click(middle(found(id).bounds));
        frame_now();
    }
    std::string name_of(const uikit::ElementId& id) { return found(id).accessible_name; }
    bool field_focused(std::size_t field) {
        return t.app().read(dialog().inputs[field]).focus_handle.is_focused(window());
    }
    std::vector<std::size_t> order() { return dialog().order; }
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        // Directory order is unspecified, hence the sort. It compares bytes, so "B.txt" comes
        // before "a.txt".
        for (const auto& entry : std::filesystem::directory_iterator(folder())) out.push_back(entry.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Whether the element is drawn as the selected chip of its strip: the surface fill.
    bool drawn_selected(const uikit::ElementId& id) {
        // Taken from the window's current theme, so the check holds in dark and light alike.
        const uikit::Rgba surface = settings::theme_palette(w().theme == settings::Theme::dark).surface;
        for (const uikit::scene::Quad& q : found(id).quads)
            if (same_colour(q.background.solid, surface)) return true;
        return false;
    }
    static bool same_colour(uikit::Hsla a, uikit::Rgba b) {
        // Both colours are compared as HSL within 0.001, which absorbs rounding in the conversion
        // yet tells neighbouring 8-bit alpha values apart, as those differ by about 0.004.
        const uikit::Hsla h = uikit::to_hsla(b);
        return std::abs(a.h - h.h) < 1e-3 && std::abs(a.s - h.s) < 1e-3 && std::abs(a.l - h.l) < 1e-3 &&
               std::abs(a.a - h.a) < 1e-3;
    }
    [[nodiscard]] ::testing::AssertionResult wait_for_echo(const std::string& text) {
        // The whole line must match, and a line that already reads so passes at once.
        if (t.run_until([&] { return w().echo() == text; }, std::chrono::seconds(30)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the status line never read \"" << text << "\" but \"" << w().echo() << "\"";
    }
};

}  // namespace quillon::app::testing
