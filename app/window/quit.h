#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "uikit/app.h"

// The one gate every quit and every close of a main window passes: while file jobs run or
// wait, or a terminal runs a command, it asks in the quit-while-busy dialog instead of
// letting the window go; confirming there stops the work it asked about, saves the session
// and quits, or for a close closes that window alone.
namespace quillon::app::window {

class QuillonWindow;

// What the gate is asked for: closing this window alone, or quitting the program, which
// ends every main window with it.
enum class Leaving : std::uint8_t { close_window, quit };

// One window's unfinished work: its running jobs not being stopped, then its waiting
// jobs, then "A command is running in {folder}" for each busy terminal; `erasing` when
// one of those running jobs is a secure erase.
struct BusyWork {
    std::vector<std::string> lines;
    bool erasing = false;
};
BusyWork busy_work(const QuillonWindow& window);

// The gate: true when nothing is busy, and the caller saves the session and goes on.
// Otherwise the quit-while-busy dialog replaces whatever the slot held, the window
// redraws, and the answer is false. A quit also counts every other main window's work,
// since it ends those windows too; this window's lines come first. A close counts this
// window's work only, and its dialog says it closes the window.
bool confirm_quit(QuillonWindow& window, uikit::Ctx<QuillonWindow>& cx, Leaving leaving = Leaving::close_window);

// The dialog's confirm, for what it was asked for. A quit ("Stop and Quit"): every main
// window's jobs are stopped (running ones told to stop, waiting ones dropped), this
// window's session is saved and the program is asked to quit; busy terminals end with the
// program. A close ("Stop and Close"): only this window's jobs are stopped, its session
// is saved and this window alone goes, its terminals with it; the other windows and their
// work stay.
void confirm_quit_while_busy(QuillonWindow& window, uikit::Window& platform_window, uikit::Ctx<QuillonWindow>& cx,
                             Leaving leaving);

// Closes this main window for a command or a confirmed dialog: the gate, then the
// session, then the window goes, whatever the session save reports. A no leaves the
// window open and writes nothing.
void close_window(QuillonWindow& window, uikit::Window& platform_window, uikit::Ctx<QuillonWindow>& cx);

// The window manager's close: the gate, and on yes the session; answers whether the
// window may close.
bool should_close_window(QuillonWindow& window, uikit::Window& platform_window, uikit::Ctx<QuillonWindow>& cx);

// Hands should_close_window to the platform window for the window's whole life; the
// callback holds the entity weakly and lets a window whose entity is gone close.
void register_should_close(uikit::Window& platform_window, uikit::Ctx<QuillonWindow>& cx);

}  // namespace quillon::app::window
