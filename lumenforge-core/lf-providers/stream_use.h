#pragma once

namespace lumenforge::providers {

// Which permits a streamed call waits for: the two that the user's questions share, or
// the one of the requests that run unseen and that nobody can stop (a chat's title), so
// that a stalled one of those never holds a question back.
enum class StreamUse { Asked, Background };

}  // namespace lumenforge::providers
