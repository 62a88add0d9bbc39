#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>

#include "uikit/element/list.h"
#include "uikit/input/focus.h"

namespace quillon::app::files {

// The jobs list over the status bar: the finished jobs whose problems it shows, the focus
// stops of the buttons of finished jobs still listed (by job id), its scroll, and whether
// the press that just closed it should not open it again.
struct JobsListRecord {
    std::set<std::uint64_t> expanded_problems;
    std::map<std::uint64_t, std::array<uikit::FocusHandle, 2>> outcome_focus;
    uikit::ScrollHandle scroll;
    bool just_closed = false;
};

}  // namespace quillon::app::files
