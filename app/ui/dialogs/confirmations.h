#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/copy.h"
#include "app/window/modal.h"

// What the confirmations without typed input say: delete, trash and erase, quitting while
// work runs, running a program, ending a busy terminal, a new system default and the
// default-file-manager offer. Pure text work from the payload and the catalogue; the
// host draws it every frame.
namespace quillon::app::ui::dialogs {

// How one line of a dialog's body is drawn.
enum class LineKind : std::uint8_t {
    text,   // body text in the muted colour, wrapping
    name,   // body text on one line, cut with "…" at the end
    facts,  // body text in the primary colour with figures of equal width
    link,   // the "run-open-as-text" link
};

struct BodyLine {
    LineKind kind = LineKind::text;
    std::string text;
    friend bool operator==(const BodyLine&, const BodyLine&) = default;
};

// One dialog as the shared card shows it.
struct DialogContent {
    std::string title;
    std::vector<BodyLine> body;  // top to bottom
    bool trash_tile = false;     // the Trash tile stands beside the body (Empty Trash with facts)
    std::string confirm_label;
    std::optional<std::string> cancel_label;
    bool destructive = false;
    bool enabled = true;
};

// The content of the confirmation kinds; none for the kinds drawn by other dialogs. The
// secure erase's title and body come from its own builder: only its buttons are here.
std::optional<DialogContent> confirmation_content(const app::window::Modal& modal,
                                                  const settings::CopyCatalog& catalog);

// The cancel label of a kind: "Keep Working", "Skip Those", "Discard", "Not Now", else
// "Cancel".
std::string cancel_label_for(app::window::ModalKind kind, const settings::CopyCatalog& catalog);

// A path's last component as text, or the whole path when it has none ("/", ".."), with
// invalid UTF-8 shown as U+FFFD.
std::string name_text(const std::filesystem::path& path);

}  // namespace quillon::app::ui::dialogs
