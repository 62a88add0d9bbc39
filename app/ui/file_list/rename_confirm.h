#pragma once

#include <cstdint>

#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/entity/entity.h"

// The file list's in-place rename field ends the rename when the user presses elsewhere.
namespace quillon::app::ui::file_list {

// Makes a press of any button outside `field` commit the rename of tab `tab`, checked and
// applied as Enter in the field does; a press inside is left to the field. Returns `field`.
uikit::Box& confirm_rename_field(uikit::Box& field, uikit::WeakHandle<app::window::QuillonWindow> window,
                                 std::uint64_t tab);

}  // namespace quillon::app::ui::file_list
