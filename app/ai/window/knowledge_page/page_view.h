#pragma once

#include <filesystem>
#include <vector>

// First, before this namespace is declared: inside quillon::app::ai the hub names the
// main window's area as `window::`.
#include "app/ai/hub/hub.h"
#include "app/settings/copy.h"
#include "uikit/app.h"

// The knowledge page of the assistant's window as an entity of its own, which the window
// makes with itself and draws while the page is shown, as it draws its chat view: the hub
// the page reads every frame, the texts it is drawn with, and the view flags it keeps
// between frames. Its buttons change these flags and redraw it, or hand the work to the hub.
namespace quillon::app::ai::window::knowledge_page {

struct KnowledgePage {
    hub::HubHandle hub;
    settings::CopyCatalog copy;
    // The folders whose card lists the files that could not be read (compared as paths;
    // never saved), and whether the "Left out" list is open and shows all its entries
    // rather than the first eight.
    std::vector<std::filesystem::path> failed_lists_shown;
    bool excluded_open = false;
    bool excluded_show_all = false;
};

using KnowledgePageCx = uikit::Ctx<KnowledgePage>;

}  // namespace quillon::app::ai::window::knowledge_page
