/*
 * Lets failed comparisons show stream events in readable form and builds expected stream items in
 * one call each. The printer dispatches on the variant inside StreamEvent; the builders wrap a
 * value in the same event and item types that the parsers deliver, so both sides compare directly.
 */
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "lumenforge-core/lf-providers/stream_item.h"
#include "printers.h"

// Readable stream items in failure messages, and short ways to write the expected ones.
namespace lumenforge::providers {

// GoogleTest finds this overload through the argument's namespace, so it must stay in the
// namespace of StreamEvent.
inline void PrintTo(const StreamEvent& event, std::ostream* os) {
    struct Printer {
        std::ostream* os;
        void operator()(const StreamEvent::TextDelta& e) const { *os << "Text(\"" << e.text << "\")"; }
        void operator()(const StreamEvent::ReasoningDelta& e) const { *os << "Reasoning(\"" << e.text << "\")"; }
        void operator()(const ToolCall& c) const {
            *os << "ToolCall(" << c.id << ", " << c.name << ", " << c.arguments.text;
            // Printed only when present, so that an absent signature and an empty one look
            // different.
            if (c.thought_signature) *os << ", sig " << *c.thought_signature;
            *os << ")";
        }
        void operator()(const StreamEvent::Usage& u) const {
            *os << "Usage(" << u.input_tokens << ", " << u.output_tokens << ")";
        }
        void operator()(const StreamEvent::Finished& f) const {
            // Indexed by the enum's number, so the order must follow StopReason. The mask keeps
            // the index within 0 to 3.
            static const char* const reasons[] = {"End", "ToolCalls", "Length", "Blocked"};
            *os << "Finished(" << reasons[static_cast<int>(f.reason) & 3] << ")";
        }
    };
    // An alternative added to the variant needs its own overload in Printer, or this call stops
    // compiling.
    std::visit(Printer{os}, event.value);
}

namespace testing {

inline StreamItem text(std::string t) {
    return StreamEvent{StreamEvent::TextDelta{std::move(t)}};
}
inline StreamItem reasoning(std::string t) {
    return StreamEvent{StreamEvent::ReasoningDelta{std::move(t)}};
}
// The signature comes last here so it can be left out, although ToolCall takes it before the
// arguments.
inline StreamItem tool_call(std::string id, std::string name, std::string arguments,
                            std::optional<std::string> signature = std::nullopt) {
    return StreamEvent{ToolCall{std::move(id), std::move(name), std::move(signature), JsonText{std::move(arguments)}}};
}
inline StreamItem usage(std::uint64_t in, std::uint64_t out) {
    return StreamEvent{StreamEvent::Usage{in, out}};
}
inline StreamItem finished(StopReason reason) {
    return StreamEvent{StreamEvent::Finished{reason}};
}
inline StreamItem failure(ProviderError error) {
    return StreamItem{std::move(error)};
}

}  // namespace testing
}  // namespace lumenforge::providers
