/*
 * Turns arbitrary chunks of a response body into server-sent events. push_bytes cuts out lines and
 * keeps an unfinished one for the next chunk, process_line adds each line's field to the event
 * being collected, and an empty line makes dispatch_event hand that event over. finish_body is
 * called once after the last chunk to flush what is left.
 */
#include "lumenforge-core/lf-providers/sse_reader.h"

#include <cstdint>
#include <cstring>

#include "core/utf8.h"

namespace lumenforge::providers {

namespace {

// Whether every byte is below 0x80, eight bytes at a time: most stream lines are ASCII
// JSON and need no decoding.
bool is_ascii(std::string_view bytes) {
    std::size_t i = 0;
    std::uint64_t any = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        any |= word;
    }
    for (; i < bytes.size(); ++i) any |= static_cast<unsigned char>(bytes[i]);
    // Each mask bit is the top bit of one byte, and OR never clears a bit, so a single byte such
    // as 0xC3 anywhere makes the result false. Tail bytes gather in the lowest byte.
    return (any & 0x8080808080808080ull) == 0;
}

}  // namespace

std::string_view sse_error_text(SseError error) {
    switch (error) {
        case SseError::LineTooLong:
            return "a stream line is too long";
    }
    return "a stream line is too long";
}

// For "data: a\n\nda" it returns one event with data "a" and keeps "da" for the next call. On
// failure only the error is returned, without the events this chunk had already completed.
std::expected<std::vector<SseEvent>, SseError> SseReader::push_bytes(std::string_view chunk) {
    std::vector<SseEvent> events;
    std::size_t pos = 0;
    while (pos < chunk.size()) {
        const void* found = std::memchr(chunk.data() + pos, '\n', chunk.size() - pos);
        const std::size_t end =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - chunk.data()) : chunk.size();
        const std::string_view piece = chunk.substr(pos, end - pos);
        // Each byte fails when the line already holds the limit before it arrives.
        if (line_.size() + piece.size() > kMaxSseLineBytes) return std::unexpected(SseError::LineTooLong);
        if (!found) {
            line_.append(piece);
            break;
        }
        // A line that lies wholly within the chunk is read in place; only one split across chunks
        // is joined in line_.
        std::string_view whole = piece;
        if (!line_.empty()) {
            line_.append(piece);
            whole = line_;
        }
        // Done after joining, so a CR that ends one chunk is still removed when its LF starts the
        // next.
        if (!whole.empty() && whole.back() == '\r') whole.remove_suffix(1);
        process_line(whole, events);
        // Must follow process_line, as `whole` may be a view of line_.
        line_.clear();
        pos = end + 1;
    }
    return events;
}

std::optional<SseEvent> SseReader::finish_body() {
    std::vector<SseEvent> events;
    if (!line_.empty()) {
        const std::string rest = std::move(line_);
        line_.clear();
        process_line(rest, events);
    }
    // A line cannot complete an event by itself except an empty one, which is not kept.
    return dispatch_event();
}

// A line without a colon is a field name with an empty value, and one that starts with a colon is
// a comment. Only one space after the colon is dropped, so "data:  x" gives " x".
void SseReader::process_line(std::string_view bytes, std::vector<SseEvent>& out) {
    std::string_view text = bytes;
    if (!is_ascii(bytes)) {
        decoded_ = quillon::lossy_utf8(bytes);
        text = decoded_;
    }
    if (text.empty()) {
        if (auto event = dispatch_event()) out.push_back(std::move(*event));
        return;
    }
    if (text.front() == ':') return;
    std::string_view field = text;
    std::string_view value;
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        field = text.substr(0, colon);
        value = text.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    }
    if (field == "data") {
        // The separator depends on has_data_, not on data_ being non-empty, so "data:" followed by
        // "data: b" gives "\nb".
        if (has_data_) data_.push_back('\n');
        data_.append(value);
        has_data_ = true;
    } else if (field == "event") {
        event_.assign(value);
    }
}

// The name is taken even when there is no data, so "event: ping" and an empty line yield nothing
// and do not name the next event. Moved-from strings are cleared because their content is
// unspecified.
std::optional<SseEvent> SseReader::dispatch_event() {
    std::string name = std::move(event_);
    event_.clear();
    if (!has_data_) return std::nullopt;
    has_data_ = false;
    SseEvent event{std::move(name), std::move(data_)};
    data_.clear();
    return event;
}

}  // namespace lumenforge::providers
