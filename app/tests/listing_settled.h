// What window tests wait for before they read or replace a tab's rows.
#pragma once

#include "app/scan/tab.h"

namespace quillon::app::testing {

// The tab's folder is read and the last sort asked of it is shown: nothing its scan
// started replaces the tab's rows any more, so a test may stand rows of its own there.
inline bool listing_settled(const scan::TabState& tab) {
    return !tab.scanning && !tab.load_started && tab.applied_request == tab.resort_number;
}

}  // namespace quillon::app::testing
