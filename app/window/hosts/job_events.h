#pragma once

#include "app/files/job_host.h"
#include "uikit/fwd.h"

namespace quillon::app::window {
class QuillonWindow;
}  // namespace quillon::app::window

// The main window's answer to what its job board asks of it.
namespace quillon::app::window::hosts {

// Watches the window's job board, a change of which redraws the window, and hears its
// events; the subscriptions stay with the board's owner.
void hear_job_board(QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx);

// Runs inside the window's update: the queued tip shows in the result line the first
// time, and a finished job's kept completion runs with the window's file operations' host.
void on_job_event(QuillonWindow& w, const files::JobEvent& event, uikit::Ctx<QuillonWindow>& cx);

}  // namespace quillon::app::window::hosts
