#pragma once

#include <cstdint>
#include <variant>

// What the job board asks of the window that owns it, from the updates its job tasks make.
namespace quillon::app::files {

namespace job_event {

// Asks for the one-time tip of a job that waits for a busy drive.
struct QueuedTip {};
// Asks the owner to run the completion the board keeps for job `id`, whose result came.
struct Finished {
    std::uint64_t id = 0;
};

}  // namespace job_event

using JobEvent = std::variant<job_event::QueuedTip, job_event::Finished>;

}  // namespace quillon::app::files
