#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumenforge::providers {

// One event of a text/event-stream body.
struct SseEvent {
    std::string event;  // the last "event" value of the event, or empty
    std::string data;   // its data lines joined by line feeds

    bool operator==(const SseEvent&) const = default;
};

// The reader's only failure: a line longer than kMaxSseLineBytes.
enum class SseError { LineTooLong };

// "a stream line is too long"
std::string_view sse_error_text(SseError error);

// The most bytes one line may hold, a final carriage return included: the bound on what
// one misbehaving server can make the reader keep.
inline constexpr std::size_t kMaxSseLineBytes = 4'194'304;

// Cuts an event-stream body, chunk by chunk as it arrives, into whole events. Line ends
// are LF or CRLF (a lone CR stays in the line); only the "data" and "event" fields count.
// Not used again after a failure.
class SseReader {
public:
    // The events this chunk completes, in order.
    std::expected<std::vector<SseEvent>, SseError> push_bytes(std::string_view chunk);

    // At the end of the body: the event still being collected, even without its empty line.
    std::optional<SseEvent> finish_body();

private:
    void process_line(std::string_view bytes, std::vector<SseEvent>& out);
    std::optional<SseEvent> dispatch_event();

    std::string line_;       // the current line, not yet ended
    std::string event_;      // the name of the event being collected
    std::string data_;       // its data lines, already joined
    bool has_data_ = false;  // whether data_ holds at least one (possibly empty) line
    std::string decoded_;    // scratch for lines that are not plain ASCII
};

}  // namespace lumenforge::providers
