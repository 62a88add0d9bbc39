#pragma once

#include <optional>
#include <string>

#include "uikit/app.h"

// The plain-text clipboard views copy names, paths, code and messages through. Files go
// through the URI-list clipboard of the program's file operations, not through this one.
namespace quillon::uikit {

class Clipboard {
public:
    explicit Clipboard(App& app) : app_(&app) {}
    void write_text(const std::string& text) { app_->platform().write_clipboard_text(text); }
    // None when the clipboard holds no text.
    std::optional<std::string> read_text() { return app_->platform().read_clipboard_text(); }

private:
    App* app_;
};

inline Clipboard clipboard(App& app) {
    return Clipboard(app);
}

}  // namespace quillon::uikit
