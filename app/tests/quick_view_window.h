#pragma once

// A main window on the test platform that shows quick-view content put straight into its
// record, with its text recorded as it is laid out. The folder card's and the file peek's
// tests derive from it.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "app/browse/browse_record.h"
#include "app/window/state.h"
#include "overlay_window.h"
#include "recording_text.h"

namespace quillon::app::testing {

class QuickViewWindow : public OverlayWindow {
protected:
    void SetUp() override {
        OverlayWindow::SetUp();
        t.app().set_text_system(text);
    }

    // Shows `content` (a folder's peek or a file's facts) as the quick view of `path`.
    template <typename Content>
    void show(std::filesystem::path path, Content content) {
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            win.browse->quick_view.path = std::move(path);
            win.browse->quick_view.content = std::move(content);
        });
    }
    // Whether a line of this text was laid out.
    bool drawn(const std::string& line) { return text->family_of.contains(line); }

    std::shared_ptr<RecordingText> text = std::make_shared<RecordingText>();
};

}  // namespace quillon::app::testing
