#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "lumenforge-core/lf-providers/provider_error.h"
#include "lumenforge-core/lf-providers/text_request.h"

namespace lumenforge::providers {

// Why an answer ended normally.
enum class StopReason : std::uint8_t { End = 0, ToolCalls = 1, Length = 2, Blocked = 3 };

// One event of a streamed answer, in the order the alternatives are listed.
struct StreamEvent {
    struct TextDelta {
        std::string text;
        bool operator==(const TextDelta&) const = default;
    };
    struct ReasoningDelta {
        std::string text;
        bool operator==(const ReasoningDelta&) const = default;
    };
    struct Usage {
        std::uint64_t input_tokens = 0;
        std::uint64_t output_tokens = 0;
        bool operator==(const Usage&) const = default;
    };
    struct Finished {
        StopReason reason = StopReason::End;
        bool operator==(const Finished&) const = default;
    };

    using Value = std::variant<TextDelta, ReasoningDelta, ToolCall, Usage, Finished>;
    Value value;

    bool operator==(const StreamEvent&) const = default;
};

// One item of a stream channel; an error is always the last item of its call.
using StreamItem = std::variant<StreamEvent, ProviderError>;

}  // namespace lumenforge::providers
