#pragma once

#include <string>
#include <vector>

#include "app/scan/tab_host.h"

// The glow of rows the program took the user to: a reveal of named items arms the current
// tab, the selection of those items starts the glow, and a timer ends it 2.6 s later
// (1.6 s with the desktop's animations off). The rows draw the names of their tab.
namespace quillon::app::browse {

// Arms the current tab for the next glow, dropping the names glowing now; or disarms it.
void arm_reveal_glow(scan::TabHost& window, bool armed);

// Takes the current tab's request and makes these names glow, starting the task that ends
// the glow; without a request nothing glows and the names are dropped.
void start_reveal_glow(scan::TabHost& window, std::vector<std::string> names);

// Whether the current tab waits for its glow to start.
bool reveal_glow_pending(const scan::TabHost& window);

}  // namespace quillon::app::browse
