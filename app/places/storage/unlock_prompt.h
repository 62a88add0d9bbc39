#pragma once

#include <optional>
#include <string>

#include "linux/fstab.h"
#include "uikit/entity/entity.h"

namespace quillon::app::ui::components {
class TextInput;
}  // namespace quillon::app::ui::components

// The passphrase prompt of the drives, as the window's dialog slot holds it.
namespace quillon::app::places::storage {

// The passphrase of an encrypted volume of the drives list.
struct UnlockDisk {
    quillon_linux::DriveListEntry volume;
    std::optional<std::string> error;
    uikit::Handle<ui::components::TextInput> passphrase;
    bool reveal = false;
};

}  // namespace quillon::app::places::storage
