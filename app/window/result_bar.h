#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/browse/selection_size.h"

namespace quillon::app::window {

// What the result bar remembers between frames, one record per main window: the result
// line as the last render saw it, how many changes of it it has seen and the kind of the
// latest, the previous
// line while it fades out, the status line's selection size with the model revisions it
// was summed for, and its count of item rows with the rows it was counted in.
// The kind of the result line's latest change: the first since the window opened, a new
// message, or the line emptied.
enum class EchoChange : std::uint8_t { first, message, emptied };

struct ResultBar {
    std::string seen;
    std::uint64_t generation = 0;
    EchoChange change = EchoChange::first;
    std::optional<std::string> leaving;
    std::optional<browse::SelectionSize> selection_size;
    std::weak_ptr<const void> counted_rows;
    std::size_t item_rows = 0;
};

}  // namespace quillon::app::window
