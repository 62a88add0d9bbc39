#pragma once

#include "app/files/files_events.h"
#include "uikit/fwd.h"

namespace quillon::app::window {
class QuillonWindow;
}  // namespace quillon::app::window

// The main window's answer to what its file operations' record asks of it once their
// background work is back.
namespace quillon::app::window::hosts {

// Makes the window's watch of its file operations' record: a change of the record
// redraws the window, and each event runs `on_files_event`. Kept in the chrome record.
void hear_files(QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx);

// Runs inside the window's update: each event becomes the file operations' own function
// run with the window's host (the result line, the dialogs, the tabs, the other areas'
// services); the window redraws when that asked for it or changed the jobs.
void on_files_event(QuillonWindow& w, const files::FilesEvent& event, uikit::Ctx<QuillonWindow>& cx);

}  // namespace quillon::app::window::hosts
