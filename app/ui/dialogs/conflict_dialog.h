#pragma once

#include <cstdint>

#include "app/settings/copy.h"
#include "app/window/fwd.h"
#include "app/window/modal.h"
#include "uikit/element/element.h"

// The name-conflict dialog: which name is taken where, the facts of both items, the
// "for every name" tick and the five answers.
namespace quillon::app::ui::dialogs {

// The whole dialog panel for the question in the slot, drawn from the prompt and the
// slot's `serial`: "stop", "replace", "skip", "merge" (only for two folders) and
// "keep-both", and the tick row "conflict-for-all". Each acts on this question only: a
// click does nothing once the slot holds another, and neither does one whose press began
// on another dialog.
uikit::Element render_conflict_dialog(const app::window::ConflictPrompt& prompt, std::uint64_t serial,
                                      const settings::CopyCatalog& catalog, bool dark,
                                      uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::dialogs
