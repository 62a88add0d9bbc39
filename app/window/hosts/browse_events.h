#pragma once

#include "app/browse/browse_events.h"

namespace quillon::app::browse {
class BrowseHost;
}  // namespace quillon::app::browse

// The main window's answer to what the file lists' record asks of it.
namespace quillon::app::window::hosts {

// Runs inside the window's update, on the window's host for the file lists: a folder's
// measurement is stored and handed to its tab, a due settle moves or closes the info
// card, the popup menu opened at the anchor enables its Paste entry, and a quick view
// whose item is gone closes saying so. A step that changed what is shown asks the host
// for a redraw.
void on_browse_event(browse::BrowseHost& host, const browse::BrowseEvent& event);

}  // namespace quillon::app::window::hosts
