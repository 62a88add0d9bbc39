#pragma once

// The start-up slot for code that only empties it, without the record it holds
// (app/window/startup_record.h).
namespace quillon::app::window {

// Empties the slot and drops what it held, stopping and joining the warm-ups the record
// started; nothing when it was never filled or was taken already.
void clear_startup_slot();

}  // namespace quillon::app::window
