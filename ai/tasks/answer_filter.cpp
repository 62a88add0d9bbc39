/*
 * Strips emoji from answer text as it arrives in pieces, leaving code between backticks as it is.
 * One AnswerTextFilter carries the state from piece to piece: the output so far, whether code is
 * open, a pending backtick run and a selector waiting for its successor. Pieces go in by order of
 * arrival, and finish_answer_filter must come last, since it releases what is pending and resets
 * the state.
 */
#include "ai/tasks/answer_filter.h"

#include "core/utf8.h"

namespace quillon::ai {

namespace {

constexpr char32_t kBacktick = U'`';
constexpr char32_t kJoiner = 0x200D;
constexpr char32_t kKeycap = 0x20E3;
constexpr char32_t kEmojiSelector = 0xFE0F;

// The backtick run that just ended decides whether code starts or stops.
void settle_ticks(AnswerTextFilter& f) {
    // `at_line_start` still describes the character before the run, because backticks return
    // before it is updated. Outside a fence, a run of two opens and closes at once, so it changes
    // nothing.
    const std::size_t run = f.ticks.size();
    if (f.in_fence) {
        if (run >= 3) f.in_fence = false;
    } else if (run >= 3 && f.at_line_start) {
        f.in_fence = true;
    } else if (run % 2 == 1) {
        f.in_code = !f.in_code;
    }
    f.out += f.ticks;
    f.ticks.clear();
}

}  // namespace

bool is_answer_emoji(char32_t c) {
    return (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF) || (c >= 0x1F000 && c <= 0x1FAFF);
}

void filter_answer_char(AnswerTextFilter& f, char32_t c, char32_t next) {
    if (c == kBacktick) {
        f.ticks.push_back('`');
        f.last = c;
        return;
    }
    if (!f.ticks.empty()) settle_ticks(f);
    f.at_line_start = c == U'\n';

    bool keep = true;
    if (f.in_fence || f.in_code) {
        keep = true;
    } else if (is_answer_emoji(c)) {
        keep = false;
    } else if (c == kJoiner) {
        keep = !is_answer_emoji(f.last);
    } else if (c == kKeycap) {
        // For "1", U+FE0F, U+20E3 only the digit stays: the selector goes because a keycap
        // follows, and the keycap goes because `last` records dropped characters too.
        keep = !(f.last == kEmojiSelector || is_answer_emoji(f.last));
    } else if (c == kEmojiSelector) {
        if (is_answer_emoji(f.last)) {
            keep = false;
        } else if (next == kNoCodePoint) {
            f.deferred = c;
            f.last = c;
            return;
        } else if (next == kKeycap) {
            keep = false;
        }
    }
    if (keep) {
        append_utf8(f.out, c);
    } else {
        f.dropped = true;
    }
    f.last = c;
}

void filter_answer_piece(AnswerTextFilter& f, std::string_view piece) {
    std::size_t pos = 0;
    DecodedChar current = decode_utf8(piece, 0);
    if (f.deferred != kNoCodePoint) {
        const char32_t held = f.deferred;
        f.deferred = kNoCodePoint;
        // Only now is the code point after the selector known: a keycap drops it.
        filter_answer_char(f, held, current.length == 0 ? kNoCodePoint : current.code_point);
    }
    while (current.length != 0) {
        // Each piece is decoded by itself, so the bytes of one character must not be split between
        // two pieces.
        const DecodedChar next = decode_utf8(piece, pos + current.length);
        filter_answer_char(f, current.code_point, next.length == 0 ? kNoCodePoint : next.code_point);
        pos += current.length;
        current = next;
    }
}

void finish_answer_filter(AnswerTextFilter& f, std::string& message) {
    if (f.deferred != kNoCodePoint) append_utf8(f.out, f.deferred);
    f.out += f.ticks;
    message += f.out;
    f.reset();
}

void filter_answer_text(std::string& text) {
    AnswerTextFilter filter;
    filter_answer_piece(filter, text);
    // Read before finishing, which resets the filter. With nothing dropped, `text` keeps its own
    // bytes.
    const bool dropped = filter.dropped;
    std::string result;
    finish_answer_filter(filter, result);
    if (dropped) text = std::move(result);
}

}  // namespace quillon::ai
