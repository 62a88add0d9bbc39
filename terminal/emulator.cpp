// The byte-stream side of the emulator: the DEC/ECMA-48 parser state machine, UTF-8
// decoding across reads, and the dispatch of control functions to the grid operations.
#include "terminal/emulator.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "core/unicode.h"
#include "core/utf8.h"
#include "terminal/rows.h"

namespace quillon::terminal {
namespace {

// These four control bytes can cut across a sequence that is already under way. ESC starts a new
// sequence, CAN and SUB abandon the current one, and BEL ends an OSC string. All but BEL are
// tested before the general branch for bytes under 0x20, which would otherwise run them as plain
// controls.
constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCan = 0x18;
constexpr unsigned char kSub = 0x1A;
constexpr unsigned char kBel = 0x07;
// Parameters saturate here as each digit arrives, so a long run of digits cannot overflow. The
// largest intermediate value is 65,535 * 10 + 9, which fits 32 bits, and the later sums of a
// cursor position and a count fit an int.
constexpr std::uint32_t kMaxParam = 65'535;

// Answers to device attribute queries: a VT220-class terminal with ANSI colour, and its
// secondary identification. Fixed, so that no shell can learn more about the host.
constexpr std::string_view kPrimaryAttributes = "\x1b[?62;22c";
constexpr std::string_view kSecondaryAttributes = "\x1b[>1;10;0c";

// Bytes a UTF-8 character starting with `lead` needs, 1 for bytes that start none.
int utf8_sequence_length(unsigned char lead) {
    // C0 and C1 could only begin overlong forms, and F5 and above would pass U+10FFFF, so they
    // count as starting nothing. The result tells a character cut by the end of a read from
    // plainly bad bytes: E2 82 at the end needs 3 bytes and has 2, so it is kept for the next
    // read.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

// The VT100 line-drawing set, for 0x5F..0x7E while it is designated and invoked.
constexpr char32_t kDecGraphics[32] = {
    0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
    0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
    0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
};

// DEL (0x7F) is excluded on purpose, since the ground state drops it without showing anything.
bool is_printable_ascii(unsigned char b) {
    return b >= 0x20 && b < 0x7F;
}

}  // namespace

// At least two columns are kept so that a double-width character can fit on a line. The upper
// bound equals the parameter cap, so any row or column can be named by a sequence. full_reset runs
// in the body, after the sizes it may depend on are set.
Emulator::Emulator(int columns, int lines, std::size_t scrollback_limit, ReplyFn reply)
    : columns_(std::clamp(columns, 2, 65'535)),
      lines_(std::clamp(lines, 1, 65'535)),
      scrollback_limit_(scrollback_limit),
      reply_(std::move(reply)) {
    full_reset();
}

// Without a callback the answer is dropped. The text may be a temporary, as in the cursor position
// report, so the callback may use the view only during the call.
void Emulator::reply(std::string_view text) {
    if (reply_) reply_(text);
}

// Takes one read of any size, including an empty one. Parser state, parameters and a cut UTF-8
// character live in members, so a sequence may be split between reads at any byte. Text is handed
// to feed_ground in bulk, and bytes inside a sequence go through the switch one at a time.
void Emulator::feed(std::string_view bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();

    // A character cut by the previous read: complete it from the start of this one.
    if (utf8_carry_len_ > 0 && p < end) {
        // Four bytes are the longest UTF-8 character, so the carried bytes are topped up to at
        // most four, even if some of those belong to the next character. With E2 82 carried and
        // "AC 78" arriving, the decoder sees four bytes but uses three.
        char buf[4];
        const int have = utf8_carry_len_;
        std::memcpy(buf, utf8_carry_, static_cast<std::size_t>(have));
        const int take = static_cast<int>(std::min<std::ptrdiff_t>(4 - have, end - p));
        std::memcpy(buf + have, p, static_cast<std::size_t>(take));
        const DecodedChar d = decode_utf8(std::string_view(buf, static_cast<std::size_t>(have + take)), 0);
        const int expected = utf8_sequence_length(static_cast<unsigned char>(buf[0]));
        // The character is still incomplete although the whole block was used: fewer than
        // `expected` bytes, at most three, are there, so `take` was limited by the block and not
        // by the buffer. They join the carry and nothing is left to parse.
        if (!d.valid && static_cast<int>(d.length) == have + take && have + take < expected) {
            std::memcpy(utf8_carry_ + have, p, static_cast<std::size_t>(take));
            utf8_carry_len_ = have + take;
            return;
        }
        utf8_carry_len_ = 0;
        // Advances only by the bytes this block contributed. In the example above d.length is 3
        // and `have` is 2, so one byte is skipped and "x" is parsed normally. If the new byte does
        // not continue the character, such as an ESC after a lone C2, the advance is 0, one
        // replacement character is printed and the ESC is read again below.
        p += static_cast<int>(d.length) - have;
        print(d.valid ? d.code_point : kReplacementChar);
    }

    while (p < end) {
        if (state_ == State::Ground) {
            // The first argument is a copy of `p` and the last a reference to it, which is set to
            // the first byte not consumed. It returns at the end of the block or just past an ESC,
            // with state_ already changed.
            feed_ground(p, end, p);
            continue;
        }
        const auto b = static_cast<unsigned char>(*p++);
        switch (state_) {
            case State::Ground:
                break;
            case State::Escape:
            case State::EscapeIntermediate:
                // The order of these tests matters: CAN, SUB and ESC are all below 0x20 and must
                // be caught before the C0 branch. Other C0 controls take effect at once and the
                // sequence continues after them.
                if (b == kCan || b == kSub) {
                    state_ = State::Ground;
                } else if (b == kEsc) {
                    reset_sequence();
                    state_ = State::Escape;
                } else if (b < 0x20) {
                    execute_c0(b);
                } else if (b < 0x30) {
                    // Only the last intermediate byte is remembered. Once one has been seen, "["
                    // or "]" is an ordinary final byte and no longer opens a CSI or a string,
                    // which is why the branches below test for State::Escape.
                    intermediate_ = b;
                    state_ = State::EscapeIntermediate;
                } else if (b == 0x7F) {
                    // ignored inside a sequence
                } else if (state_ == State::Escape && b == '[') {
                    reset_sequence();
                    state_ = State::Csi;
                } else if (state_ == State::Escape && (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_')) {
                    // OSC, DCS, SOS, PM and APC bodies are all skipped unread. The flag is needed
                    // because BEL ends only an OSC; in the other strings it is part of the body.
                    string_is_osc_ = b == ']';
                    state_ = State::String;
                } else if (b < 0x7F) {
                    state_ = State::Ground;
                    escape_dispatch(b);
                } else {
                    // A byte of 0x80 or above cannot belong to an escape sequence, so the sequence
                    // is abandoned and the byte dropped.
                    state_ = State::Ground;
                }
                break;
            case State::Csi:
                if (b >= 0x40 && b <= 0x7E) {
                    state_ = State::Ground;
                    csi_dispatch(b);
                } else if (b >= 0x30 && b <= 0x3F) {
                    csi_param_byte(b);
                } else if (b >= 0x20 && b <= 0x2F) {
                    intermediate_ = b;
                } else if (b == kEsc) {
                    reset_sequence();
                    state_ = State::Escape;
                } else if (b == kCan || b == kSub) {
                    state_ = State::Ground;
                } else if (b < 0x20) {
                    execute_c0(b);
                } else if (b >= 0x80) {
                    // The rest of a damaged sequence is swallowed up to its final byte. Returning
                    // to Ground here would print the remaining parameters as text.
                    state_ = State::CsiIgnore;
                }
                break;
            case State::CsiIgnore:
                if (b >= 0x40 && b <= 0x7E) {
                    state_ = State::Ground;
                } else if (b == kEsc) {
                    reset_sequence();
                    state_ = State::Escape;
                } else if (b == kCan || b == kSub) {
                    state_ = State::Ground;
                } else if (b < 0x20) {
                    execute_c0(b);
                }
                break;
            case State::String: {
                // Skip the body in one step: only BEL, ESC, CAN and SUB can end it.
                const char* q = p - 1;
                // The byte at p was already consumed by the read above, so the scan starts one
                // back to test it too. Reaching the end of the block leaves the state at String,
                // and the next read goes on skipping.
                while (q < end) {
                    const auto c = static_cast<unsigned char>(*q);
                    if (c == kEsc || c == kCan || c == kSub || (c == kBel && string_is_osc_)) break;
                    ++q;
                }
                if (q == end) {
                    p = end;
                    break;
                }
                const auto c = static_cast<unsigned char>(*q);
                p = q + 1;
                // An ESC may be the first half of the terminator ESC "\", and the backslash may
                // come only in the next read, hence a state of its own. BEL, CAN and SUB end the
                // string directly.
                state_ = c == kEsc ? State::StringEscape : State::Ground;
                break;
            }
            case State::StringEscape:
                if (b == '\\') {
                    state_ = State::Ground;
                } else {
                    // Any other escape ends the string and starts a sequence of its own.
                    reset_sequence();
                    // The byte after the ESC is put back so that the Escape state reads it. For
                    // ESC ] ... ESC [ 1 m, the "[" is seen twice: here it ends the string, then it
                    // opens the CSI.
                    state_ = State::Escape;
                    --p;
                }
                break;
        }
    }
}

// Handles text until the block ends or an ESC changes the state. Runs of printable ASCII, the bulk
// of usual output, are passed on whole; controls are executed one by one; everything from 0x80 up
// is decoded as UTF-8.
void Emulator::feed_ground(const char* p, const char* end, const char*& next) {
    while (p < end) {
        const auto b = static_cast<unsigned char>(*p);
        if (is_printable_ascii(b)) {
            const char* run = p;
            while (p < end && is_printable_ascii(static_cast<unsigned char>(*p))) ++p;
            print_ascii_run(run, static_cast<std::size_t>(p - run));
            continue;
        }
        if (b < 0x20) {
            ++p;
            if (b == kEsc) {
                reset_sequence();
                state_ = State::Escape;
                break;
            }
            execute_c0(b);
            continue;
        }
        if (b == 0x7F) {
            ++p;
            continue;
        }
        const std::string_view rest(p, static_cast<std::size_t>(end - p));
        const DecodedChar d = decode_utf8(rest, 0);
        // An ill-formed tail is held back only if it reaches the end of the block and is shorter
        // than its lead byte asks for. Any other bad bytes become a replacement character now.
        // Without the length test a stray 0xFF at the end of a read would wait for bytes that
        // cannot complete it.
        if (!d.valid && d.length == rest.size() && static_cast<int>(d.length) < utf8_sequence_length(b)) {
            std::memcpy(utf8_carry_, p, d.length);
            utf8_carry_len_ = static_cast<int>(d.length);
            p = end;
            break;
        }
        p += d.length;
        const char32_t c = d.valid ? d.code_point : kReplacementChar;
        if (c >= 0x80 && c < 0xA0) continue;  // C1 controls are not characters to show
        print(c);
    }
    next = p;
}

// Runs when a sequence begins, not when it ends, since the dispatchers read these fields after the
// final byte. The presence flags must be cleared along with the values, because param() relies on
// them to tell a missing parameter from a zero.
void Emulator::reset_sequence() {
    param_count_ = 0;
    param_overflow_ = false;
    private_marker_ = 0;
    intermediate_ = 0;
    for (int i = 0; i < kMaxParams; ++i) {
        params_[i] = 0;
        param_present_[i] = false;
        param_colon_[i] = false;
    }
}

// Takes bytes 0x30 to 0x3F: digits, the separators ";" and ":", and the markers "<" to "?".
// "38:5:196" gives three parameters, the second and third flagged as joined by a colon, which
// apply_sgr uses to group them.
void Emulator::csi_param_byte(unsigned char b) {
    if (intermediate_ != 0) {
        state_ = State::CsiIgnore;  // parameters after an intermediate byte are malformed
        return;
    }
    if (b >= '<' && b <= '?') {
        // A marker is valid only as the first byte after "CSI", before any parameter. A second or
        // a late one makes the whole sequence ignored.
        if (param_count_ == 0 && private_marker_ == 0)
            private_marker_ = b;
        else
            state_ = State::CsiIgnore;
        return;
    }
    if (param_overflow_) return;
    // The first digit or separator brings the first parameter into being, so a count of 0 means
    // that none were written. For ";5" the count becomes 2, with the first parameter missing and
    // the second 5.
    if (param_count_ == 0) param_count_ = 1;
    if (b == ';' || b == ':') {
        // Past the limit the remaining parameters are dropped, but the sequence still runs with
        // those already stored. The overflow flag keeps later digits from being added to the last
        // stored parameter.
        if (param_count_ == kMaxParams) {
            param_overflow_ = true;
            return;
        }
        param_colon_[param_count_] = b == ':';
        ++param_count_;
        return;
    }
    std::uint32_t& v = params_[param_count_ - 1];
    v = std::min<std::uint32_t>(v * 10 + (b - '0'), kMaxParam);
    param_present_[param_count_ - 1] = true;
}

// The fallback applies to a parameter left out, not to one written as 0. Controls for which 0 also
// means the default must handle that themselves, as `n1` does in csi_dispatch.
int Emulator::param(int i, int fallback) const {
    if (i >= param_count_ || !param_present_[i]) return fallback;
    return static_cast<int>(params_[i]);
}

// Writes a run of printable ASCII straight into the row's cells, one line's worth at a time. The
// run must not be empty, since its last character is read up front. Line drawing and insert mode
// need work for each character, so they go through print instead.
void Emulator::print_ascii_run(const char* s, std::size_t n) {
    const Charset gl = shift_out_ ? g1_ : g0_;
    if (gl == Charset::DecGraphics || modes_.insert) {
        for (std::size_t i = 0; i < n; ++i) print(static_cast<unsigned char>(s[i]));
        return;
    }
    last_printed_ = static_cast<unsigned char>(s[n - 1]);
    std::vector<Row>& rows = screen();
    const Cell pen_cell{U' ', pen_.fg, pen_.bg, pen_.flags, pen_.underline};
    std::size_t i = 0;
    while (i < n) {
        // A pending wrap means the last column is filled and the line break is still owed.
        // put_char settles it together with the next character, and the bulk path then takes over.
        // The row is looked up afresh on each turn because the cursor may be on another line by
        // then.
        if (cursor_.pending_wrap) {
            put_char(static_cast<unsigned char>(s[i++]), 1);
            continue;
        }
        Row& row = rows[static_cast<std::size_t>(cursor_.row)];
        const int col = cursor_.column;
        // At column 78 of 80, a run "abcde" first gives take = 2: "a" and "b" fill columns 78 and
        // 79 and a wrap becomes pending. "c" then goes through put_char, and "de" is written in
        // bulk on the following turn.
        const int take = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(columns_ - col), n - i));
        Cell* cells = row.cells.data() + col;
        // A run that starts on the second half of a wide character, or ends on the first half of
        // one, would leave the other half orphaned outside the run. Both edges are checked before
        // any cell is overwritten.
        if (cells[0].has(cell_flag::spacer)) split_wide_at(row, col);
        if (cells[take - 1].has(cell_flag::wide)) split_wide_at(row, col + take - 1);
        if (!row.zero_width.empty()) drop_zero_width(row, col, col + take);
        for (int k = 0; k < take; ++k) {
            cells[k] = pen_cell;
            cells[k].ch = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        }
        i += static_cast<std::size_t>(take);
        if (col + take < columns_) {
            cursor_.column = col + take;
            continue;
        }
        // The cursor stays on the last column instead of moving past it, so cursor_.column remains
        // a valid index. The wrap is delayed until another character comes, so a line filled
        // exactly does not cause an extra line break.
        cursor_.column = columns_ - 1;
        if (modes_.autowrap) {
            cursor_.pending_wrap = true;
        } else if (i < n) {
            // Without autowrap the rest overwrite the last column; only the final one stays.
            row.cells[static_cast<std::size_t>(columns_ - 1)].ch = static_cast<unsigned char>(s[n - 1]);
            i = n;
        }
    }
}

// The path for single characters. Line-drawing translation comes first, so both the width and the
// character kept for REP are those of the translated one: "q" (0x71) is entry 18 of the table,
// U+2500.
void Emulator::print(char32_t c) {
    if (c >= 0x5F && c <= 0x7E && (shift_out_ ? g1_ : g0_) == Charset::DecGraphics) c = kDecGraphics[c - 0x5F];
    const int width = c < 0x7F ? 1 : unicode::char_width(c);
    // Zero-width characters are not recorded, so a repeat after a combining mark repeats the base
    // character.
    if (width > 0) last_printed_ = c;
    put_char(c, width);
}

// Also called in the middle of escape and CSI sequences, so it must leave the parser state and
// parameters alone: in "CSI 3 BS C" the cursor steps back at once, then moves three columns
// forward.
void Emulator::execute_c0(unsigned char b) {
    switch (b) {
        case 0x08:  // BS
            // Clearing the pending wrap matters even at column 0 or after a full line: otherwise
            // the next character would still wrap instead of landing at the new position.
            cursor_.pending_wrap = false;
            if (cursor_.column > 0) --cursor_.column;
            break;
        case 0x09:  // HT
            tab_forward(1);
            break;
        case 0x0A:  // LF
        case 0x0B:  // VT
        case 0x0C:  // FF
            line_feed();
            break;
        case 0x0D:  // CR
            cursor_.column = 0;
            cursor_.pending_wrap = false;
            break;
        case 0x0E:  // SO
            shift_out_ = true;
            break;
        case 0x0F:  // SI
            shift_out_ = false;
            break;
        default:  // BEL and the rest
            break;
    }
}

void Emulator::escape_dispatch(unsigned char final) {
    if (intermediate_ == '(' || intermediate_ == ')') {
        // "0" selects line drawing and any other final byte falls back to ASCII. "(" sets G0 and
        // ")" sets G1; SO and SI choose which of the two is in use.
        const Charset set = final == '0' ? Charset::DecGraphics : Charset::Ascii;
        (intermediate_ == '(' ? g0_ : g1_) = set;
        return;
    }
    if (intermediate_ != 0) return;  // other designations and DEC line sizes are not kept
    switch (final) {
        case 'D':  // IND
            line_feed();
            break;
        case 'E':  // NEL
            cursor_.column = 0;
            line_feed();
            break;
        case 'H':  // HTS
            tab_stops_[static_cast<std::size_t>(cursor_.column)] = true;
            break;
        case 'M':  // RI
            reverse_index();
            break;
        case '7':  // DECSC
            save_cursor();
            break;
        case '8':  // DECRC
            restore_cursor();
            break;
        case 'c':  // RIS
            full_reset();
            break;
        default:  // keypad modes and the rest
            break;
    }
}

// Runs a complete CSI sequence. The private marker and the intermediate byte are sorted out first,
// because the same final byte means something else with them: "CSI ? 6 h" sets origin mode, while
// "CSI 6 h" reaches the ANSI modes. Combinations not handled return before the main switch, so
// they cannot be mistaken for a plain control.
void Emulator::csi_dispatch(unsigned char final) {
    const int n1 = std::max(param(0, 1), 1);  // a count: 0 and missing both mean 1
    if (private_marker_ == '?') {
        if (intermediate_ != 0) return;
        if (final == 'h' || final == 'l') {
            // One sequence may set several modes, as in "CSI ? 7 ; 25 h". With no parameters the
            // loop runs once with mode 0, which set_mode ignores.
            for (int i = 0; i < std::max(param_count_, 1); ++i) set_mode(true, param(i, 0), final == 'h');
        } else if (final == 'J') {
            erase_display(param(0, 0));
        } else if (final == 'K') {
            erase_line(param(0, 0));
        }
        return;
    }
    if (private_marker_ == '>') {
        if (final == 'c' && intermediate_ == 0 && param(0, 0) == 0) reply(kSecondaryAttributes);
        return;
    }
    if (private_marker_ != 0) return;
    if (intermediate_ == '!') {
        if (final == 'p') soft_reset();
        return;
    }
    if (intermediate_ != 0) return;  // cursor style and the like: not kept

    const int top = modes_.origin ? top_ : 0;
    switch (final) {
        case '@':  // ICH
            insert_cells(n1);
            break;
        case 'A':  // CUU
            // The scroll region's margin stops the cursor only when it starts on the inner side of
            // it. With top_ = 5, moving up 10 from row 7 ends at row 5, but from row 3 it ends at
            // row 0. CUD, CNL and CPL follow the same rule at their margins.
            move_cursor(cursor_.row >= top_ ? std::max(top_, cursor_.row - n1) : std::max(0, cursor_.row - n1),
                        cursor_.column);
            break;
        case 'B':  // CUD
        case 'e':  // VPR
            move_cursor(
                cursor_.row <= bottom_ ? std::min(bottom_, cursor_.row + n1) : std::min(lines_ - 1, cursor_.row + n1),
                cursor_.column);
            break;
        case 'C':  // CUF
        case 'a':  // HPR
            move_cursor(cursor_.row, std::min(columns_ - 1, cursor_.column + n1));
            break;
        case 'D':  // CUB
            move_cursor(cursor_.row, std::max(0, cursor_.column - n1));
            break;
        case 'E':  // CNL
            move_cursor(
                cursor_.row <= bottom_ ? std::min(bottom_, cursor_.row + n1) : std::min(lines_ - 1, cursor_.row + n1),
                0);
            break;
        case 'F':  // CPL
            move_cursor(cursor_.row >= top_ ? std::max(top_, cursor_.row - n1) : std::max(0, cursor_.row - n1), 0);
            break;
        case 'G':  // CHA
        case '`':  // HPA
            // Columns are counted from 1 in the sequence and from 0 in the cursor. Limiting before
            // the subtraction keeps the result in 0 to columns_ - 1.
            move_cursor(cursor_.row, std::min(columns_, n1) - 1);
            break;
        case 'H':  // CUP
        case 'f':  // HVP
            // Row and column default to 1 when missing or 0, so a bare "CSI H" goes to the home
            // position. The row passes through set_cursor_row_origin because origin mode changes
            // what row 1 refers to; the column does not depend on it.
            set_cursor_row_origin(std::max(param(0, 1), 1) - 1);
            cursor_.column = std::min(columns_, std::max(param(1, 1), 1)) - 1;
            break;
        case 'I':  // CHT
            tab_forward(n1);
            break;
        case 'J':  // ED
            erase_display(param(0, 0));
            break;
        case 'K':  // EL
            erase_line(param(0, 0));
            break;
        case 'L':  // IL
            // Inserting and deleting lines work only inside the scroll region, and shift just the
            // part from the cursor's row to the bottom margin. Outside it the sequence does
            // nothing, not even move the cursor.
            if (cursor_.row >= top_ && cursor_.row <= bottom_) {
                scroll_down(cursor_.row, bottom_, n1);
                move_cursor(cursor_.row, 0);
            }
            break;
        case 'M':  // DL
            if (cursor_.row >= top_ && cursor_.row <= bottom_) {
                scroll_up(cursor_.row, bottom_, n1);
                move_cursor(cursor_.row, 0);
            }
            break;
        case 'P':  // DCH
            delete_cells(n1);
            break;
        case 'S':  // SU
            scroll_up(top_, bottom_, n1, true);
            break;
        case 'T':                                                   // SD
            if (param_count_ <= 1) scroll_down(top_, bottom_, n1);  // with more, a mouse-tracking request
            break;
        case 'X': {  // ECH
            Row& row = screen()[static_cast<std::size_t>(cursor_.row)];
            // Erases in place without shifting the rest of the line. The end is exclusive and held
            // to the line's width.
            erase_cells(row, cursor_.column, std::min(columns_, cursor_.column + n1));
            cursor_.pending_wrap = false;
            break;
        }
        case 'Z':  // CBT
            tab_backward(n1);
            break;
        case 'b':  // REP: more than a screenful only repeats what is already shown
            if (last_printed_ != 0) {
                const int count = std::min(n1, columns_ * lines_);
                // Calls put_char directly, because last_printed_ already holds the translated
                // character. Going through print could apply the line-drawing table a second time.
                const int width = last_printed_ < 0x7F ? 1 : unicode::char_width(last_printed_);
                for (int i = 0; i < count; ++i) put_char(last_printed_, width);
            }
            break;
        case 'c':  // DA1
            if (param(0, 0) == 0) reply(kPrimaryAttributes);
            break;
        case 'd':  // VPA
            set_cursor_row_origin(n1 - 1);
            break;
        case 'g':  // TBC
            if (param(0, 0) == 0)
                tab_stops_[static_cast<std::size_t>(cursor_.column)] = false;
            else if (param(0, 0) == 3)
                std::fill(tab_stops_.begin(), tab_stops_.end(), false);
            break;
        case 'h':
        case 'l':
            for (int i = 0; i < std::max(param_count_, 1); ++i) set_mode(false, param(i, 0), final == 'h');
            break;
        case 'm':
            apply_sgr();
            break;
        case 'n':  // DSR
            if (param(0, 0) == 5) {
                reply("\x1b[0n");
            } else if (param(0, 0) == 6) {
                // Positions are reported from 1, and in origin mode the row is relative to the top
                // margin. With top_ = 4 and the cursor at row 6, column 9, the answer is 3;10 in
                // origin mode and 7;10 otherwise.
                reply(fmt::format("\x1b[{};{}R", cursor_.row - top + 1, cursor_.column + 1));
            }
            break;
        case 'r': {  // DECSTBM
            // Margins are given from 1 and stored from 0, both inclusive. On 24 lines "5;10"
            // becomes 4 and 9, and a missing or zero bottom becomes 23. A region needs at least
            // two lines; anything smaller is ignored, leaving the margins and the cursor as they
            // were.
            const int t = std::max(param(0, 1), 1) - 1;
            const int b = std::min(param(1, lines_) == 0 ? lines_ : param(1, lines_), lines_) - 1;
            if (t < b) {
                top_ = t;
                bottom_ = b;
                set_cursor_row_origin(0);
                cursor_.column = 0;
            }
            break;
        }
        case 's':  // SCOSC
            if (param_count_ == 0) save_cursor();
            break;
        case 'u':  // SCORC
            if (param_count_ == 0) restore_cursor();
            break;
        default:  // window operations (t) and everything else: never answered
            break;
    }
}

// Unknown modes are ignored. `dec` tells the "?" modes from the ANSI ones, whose numbers are
// separate: of the latter only 4, insert, is kept.
void Emulator::set_mode(bool dec, int mode, bool on) {
    if (!dec) {
        if (mode == 4) modes_.insert = on;
        return;
    }
    switch (mode) {
        case 1:
            modes_.app_cursor = on;
            break;
        case 6:
            modes_.origin = on;
            // Both setting and resetting origin mode send the cursor home, and this must follow
            // the change of the flag, which decides where home is.
            set_cursor_row_origin(0);
            cursor_.column = 0;
            break;
        case 7:
            modes_.autowrap = on;
            if (!on) cursor_.pending_wrap = false;
            break;
        case 25:
            modes_.cursor_shown = on;
            break;
        case 47:
            on ? enter_alternate(false) : leave_alternate(false);
            break;
        case 1047:
            on ? enter_alternate(false) : leave_alternate(true);
            break;
        case 1048:
            on ? save_cursor() : restore_cursor();
            break;
        case 1049:
            // The checks make a repeated set or reset do nothing, so the cursor is saved or
            // restored only along with a real change of screen. It is saved before the main screen
            // is left and restored after it is back.
            if (on && !modes_.alternate_screen) {
                save_cursor();
                enter_alternate(true);
            } else if (!on && modes_.alternate_screen) {
                leave_alternate(false);
                restore_cursor();
            }
            break;
        case 2004:
            modes_.bracketed_paste = on;
            break;
        default:  // mouse reporting and the rest: accepted, not kept
            break;
    }
}

// Applies the parameters from left to right to the pen, which later characters are written with.
// "0;1;31" resets, then adds bold and red. An empty list is the same as a single 0.
void Emulator::apply_sgr() {
    if (param_count_ == 0) {
        pen_ = Pen{};
        return;
    }
    // The colour that starts at parameter `i` (38, 48 or 58); `next` is set past it.
    auto read_color = [this](int i, int group_end, int& next) -> std::optional<Color> {
        // Values outside 0 to 255 are refused before the narrowing casts, which would otherwise
        // turn 300 into 44.
        auto in_range = [](int v) { return v >= 0 && v <= 255; };
        if (group_end > i + 1) {  // "38:5:n" or "38:2:[colour space]:r:g:b"
            next = group_end;
            const int subs = group_end - i - 1;
            const int kind = param(i + 1, 0);
            if (kind == 5 && subs >= 2 && in_range(param(i + 2, 0)))
                return Color::indexed(static_cast<std::uint8_t>(param(i + 2, 0)));
            if (kind == 2 && subs >= 4) {
                // With five or more sub-parameters the colour space field is present and skipped:
                // "38:2::10:20:30" reads red at i + 3, while "38:2:10:20:30" has four and reads it
                // at i + 2.
                const int first = subs >= 5 ? i + 3 : i + 2;
                const int r = param(first, 0), g = param(first + 1, 0), b = param(first + 2, 0);
                if (in_range(r) && in_range(g) && in_range(b))
                    return Color::rgb(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                      static_cast<std::uint8_t>(b));
            }
            return std::nullopt;
        }
        // In the semicolon form the colour's values are ordinary parameters, so `next` must step
        // over them even when the colour is refused. For "38;5;196;1" it becomes 3 and the 1 is
        // then read as bold. A missing kind gives -1, which matches neither form.
        const int kind = param(i + 1, -1);  // "38;5;n" or "38;2;r;g;b"
        if (kind == 5) {
            next = std::min(i + 3, param_count_);
            if (i + 2 < param_count_ && in_range(param(i + 2, 0)))
                return Color::indexed(static_cast<std::uint8_t>(param(i + 2, 0)));
            return std::nullopt;
        }
        if (kind == 2) {
            next = std::min(i + 5, param_count_);
            const int r = param(i + 2, 0), g = param(i + 3, 0), b = param(i + 4, 0);
            if (i + 4 < param_count_ && in_range(r) && in_range(g) && in_range(b))
                return Color::rgb(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                  static_cast<std::uint8_t>(b));
            return std::nullopt;
        }
        next = std::min(i + 2, param_count_);
        return std::nullopt;
    };

    using namespace cell_flag;
    for (int i = 0; i < param_count_;) {
        // Colon groups are consumed whole, even by attributes that take no sub-parameters. That
        // keeps "4:3" one underline style, while "4;3" is a single underline followed by italic.
        int group_end = i + 1;  // parameters joined by ':' belong to this one
        while (group_end < param_count_ && param_colon_[group_end]) ++group_end;
        int next = group_end;
        const int p = param(i, 0);
        switch (p) {
            case 0:
                pen_ = Pen{};
                break;
            case 1:
                pen_.flags |= bold;
                break;
            case 2:
                pen_.flags |= dim;
                break;
            case 3:
                pen_.flags |= italic;
                break;
            case 4:
                if (group_end > i + 1) {
                    const int kind = param(i + 1, 1);
                    // Sub-parameters 0 to 5 are cast straight to Underline, so its values must
                    // keep matching these numbers. Larger ones fall back to a single underline,
                    // and so does an empty one, through the default of 1.
                    pen_.underline = kind <= 5 ? static_cast<Underline>(kind) : Underline::Single;
                } else {
                    pen_.underline = Underline::Single;
                }
                break;
            case 7:
                pen_.flags |= inverse;
                break;
            case 8:
                pen_.flags |= hidden;
                break;
            case 9:
                pen_.flags |= strikeout;
                break;
            case 21:
                pen_.underline = Underline::Double;
                break;
            case 22:
                // There is no separate code for ending dim, so 22 clears both weights.
                pen_.flags &= static_cast<std::uint16_t>(~(bold | dim));
                break;
            case 23:
                pen_.flags &= static_cast<std::uint16_t>(~italic);
                break;
            case 24:
                pen_.underline = Underline::None;
                break;
            case 27:
                pen_.flags &= static_cast<std::uint16_t>(~inverse);
                break;
            case 28:
                pen_.flags &= static_cast<std::uint16_t>(~hidden);
                break;
            case 29:
                pen_.flags &= static_cast<std::uint16_t>(~strikeout);
                break;
            case 38:
            case 48:
            case 58: {
                // 58 is parsed but its colour is not stored. Skipping its values still matters: in
                // "58;5;1" the 1 would otherwise switch on bold. A refused colour leaves the pen's
                // colours unchanged.
                const std::optional<Color> c = read_color(i, group_end, next);
                if (c && p == 38) pen_.fg = *c;
                if (c && p == 48) pen_.bg = *c;
                break;
            }
            case 39:
                pen_.fg = Color{};
                break;
            case 49:
                pen_.bg = Color{};
                break;
            default:
                // The eight basic colours take indices 0 to 7 and the bright ones 8 to 15: 31
                // gives 1 and 97 gives 15.
                if (p >= 30 && p <= 37) pen_.fg = Color::named(static_cast<std::uint8_t>(p - 30));
                if (p >= 40 && p <= 47) pen_.bg = Color::named(static_cast<std::uint8_t>(p - 40));
                if (p >= 90 && p <= 97) pen_.fg = Color::named(static_cast<std::uint8_t>(p - 90 + 8));
                if (p >= 100 && p <= 107) pen_.bg = Color::named(static_cast<std::uint8_t>(p - 100 + 8));
                break;  // blink (5, 6, 25), fonts, 59 and unknown ones: not kept
        }
        i = std::max(next, i + 1);
    }
}

}  // namespace quillon::terminal
