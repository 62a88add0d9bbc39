#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The terminal emulator behind the terminal panel: it parses a shell's output (VT/xterm
// control sequences over UTF-8) and keeps the grid of cells, the scrollback, the cursor, the
// modes input needs and a character-wise selection. It has no pseudo-terminal and no window;
// one owner feeds it and reads it under its own lock.
namespace quillon::terminal {

// A cell colour: the default of its role, one of the 16 named colours (SGR 30-37, 90-97), an
// index of the 256-colour table (SGR 38;5;n) or a direct RGB value.
struct Color {
    enum class Kind : std::uint8_t { Default, Named, Indexed, Rgb };
    Kind kind = Kind::Default;
    std::uint8_t value = 0;  // the named colour 0..15, the index, or red
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    static constexpr Color named(std::uint8_t n) { return {Kind::Named, n, 0, 0}; }
    static constexpr Color indexed(std::uint8_t n) { return {Kind::Indexed, n, 0, 0}; }
    static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {Kind::Rgb, r, g, b}; }
    friend constexpr bool operator==(Color, Color) = default;
};

// Cell attributes, as bits of `Cell::flags`.
namespace cell_flag {
inline constexpr std::uint16_t bold = 1 << 0;
inline constexpr std::uint16_t italic = 1 << 1;
inline constexpr std::uint16_t dim = 1 << 2;
inline constexpr std::uint16_t inverse = 1 << 3;
inline constexpr std::uint16_t hidden = 1 << 4;
inline constexpr std::uint16_t strikeout = 1 << 5;
inline constexpr std::uint16_t wide = 1 << 6;       // the first half of a two-column character
inline constexpr std::uint16_t spacer = 1 << 7;     // the second half, holding no character of its own
inline constexpr std::uint16_t combining = 1 << 8;  // the row keeps zero-width characters for this cell
// The blank left in the last column when a wide character did not fit there and wrapped
// whole; not part of the text when lines are joined again.
inline constexpr std::uint16_t wrap_filler = 1 << 9;
}  // namespace cell_flag

enum class Underline : std::uint8_t { None, Single, Double, Curly, Dotted, Dashed };

// One column of one line. A blank cell holds a space; the cell a tab started from holds
// U+0009 when it was blank, so copied text keeps the tab.
struct Cell {
    char32_t ch = U' ';
    Color fg;
    Color bg;
    std::uint16_t flags = 0;
    Underline underline = Underline::None;

    bool has(std::uint16_t flag) const { return (flags & flag) != 0; }
    // A space with nothing attached (colours and attributes do not count).
    bool is_blank() const { return ch == U' ' && !has(cell_flag::combining); }
    friend bool operator==(const Cell&, const Cell&) = default;
};

// The zero-width characters (combining marks, joiners, variation selectors) attached to one
// cell of a row.
struct ZeroWidth {
    std::uint16_t column = 0;
    std::u32string chars;
};

// One line of the grid. Scrollback rows keep only their cells up to the last one that is not a
// default blank; the missing cells read as default blanks.
struct Row {
    std::vector<Cell> cells;
    std::vector<ZeroWidth> zero_width;  // by column, at most one entry per column
    bool wrapped = false;               // the text goes on at the start of the next line
};

// A place in the grid: line 0 is the top of the live screen, negative lines are in the
// scrollback (-1 the newest).
struct Point {
    int line = 0;
    int column = 0;
    friend constexpr auto operator<=>(const Point&, const Point&) = default;
};

// Which half of a cell a selection anchor lies on.
enum class Side : std::uint8_t { Left, Right };

// The cells of a selection, inclusive at both ends, in reading order.
struct SelectionRange {
    Point first;
    Point last;
    bool contains(Point p) const { return first <= p && p <= last; }
};

// What the shell switched on or off and input or drawing needs to know.
struct Modes {
    bool cursor_shown = true;       // DECTCEM
    bool app_cursor = false;        // DECCKM
    bool bracketed_paste = false;   // mode 2004
    bool alternate_screen = false;  // 47, 1047 or 1049
    bool origin = false;            // DECOM
    bool autowrap = true;           // DECAWM
    bool insert = false;            // IRM
};

class Emulator {
public:
    // Receives the answers to the shell's queries (cursor position, device status and
    // attributes), to be written back to it. Called while the emulator is being fed.
    using ReplyFn = std::function<void(std::string_view)>;

    static constexpr std::size_t kDefaultScrollback = 10'000;

    Emulator(int columns, int lines, std::size_t scrollback_limit = kDefaultScrollback, ReplyFn reply = {});

    // Parses and applies output. A sequence or a UTF-8 character split between two calls is
    // carried over to the next.
    void feed(std::string_view bytes);

    // Fits the grid to a new size (at least 2 columns and 1 line). The main screen and its
    // scrollback are rewrapped along the rows' wrap flags, keeping the cursor after the same
    // character; the alternate screen is cut or padded. The selection is cleared.
    void resize(int columns, int lines);

    int columns() const { return columns_; }
    int screen_lines() const { return lines_; }
    // Scrollback lines in use for the screen shown; the alternate screen has none.
    std::size_t scrollback_lines() const;

    // How many lines the view is scrolled back from the live screen.
    std::size_t display_offset() const { return display_offset_; }
    // Positive `lines` scroll back towards older lines; the offset stays between 0 and the
    // scrollback in use.
    void scroll_display(std::int32_t lines);
    void scroll_to_bottom() { display_offset_ = 0; }

    // The cursor in the live screen; its column is the last one while a character written
    // there waits to wrap.
    Point cursor() const { return {cursor_.row, cursor_.column}; }
    const Modes& modes() const { return modes_; }

    // The row at grid line `line` (from -scrollback_lines() to screen_lines() - 1). Scrollback
    // rows may hold fewer cells than there are columns.
    const Row& row(int line) const;
    // The cell at a point of the grid, a default blank where a scrollback row is short.
    const Cell& cell(Point p) const;
    // The zero-width characters attached to a cell; empty for most.
    std::u32string_view zero_width(Point p) const;

    // Starts a character-wise selection with both anchors at `p`.
    void start_selection(Point p, Side side);
    // Moves the selection's end anchor; does nothing without a selection.
    void update_selection(Point p, Side side);
    void clear_selection() { selection_.reset(); }
    // The selected cells, with the anchors clamped to the grid; nothing when no selection is
    // made or it covers no cell.
    std::optional<SelectionRange> selection_range() const;
    // The selected text: trailing blanks dropped, wrapped lines joined, a tab kept as one tab.
    // Nothing when there is no selection or its text is empty.
    std::optional<std::string> selection_text() const;

private:
    struct Pen {
        Color fg;
        Color bg;
        std::uint16_t flags = 0;
        Underline underline = Underline::None;
    };
    enum class Charset : std::uint8_t { Ascii, DecGraphics };
    struct Cursor {
        int row = 0;
        int column = 0;
        bool pending_wrap = false;
    };
    struct SavedCursor {
        Cursor cursor;
        Pen pen;
        bool origin = false;
        bool autowrap = true;
        Charset g0 = Charset::Ascii;
        Charset g1 = Charset::Ascii;
        bool shift_out = false;
    };
    struct Anchor {
        std::int64_t line = 0;  // absolute: does not change as lines scroll into the scrollback
        int column = 0;
        Side side = Side::Left;
    };
    struct Selection {
        Anchor start;
        Anchor end;
    };
    enum class State : std::uint8_t {
        Ground,
        Escape,
        EscapeIntermediate,
        Csi,
        CsiIgnore,
        String,  // OSC, DCS, APC, PM and SOS: consumed to their terminator
        StringEscape,
    };
    static constexpr int kMaxParams = 32;

    // parser
    void feed_ground(const char* p, const char* end, const char*& next);
    void print_ascii_run(const char* p, std::size_t n);
    void print(char32_t c);
    void put_char(char32_t c, int width);
    void attach_zero_width(char32_t c);
    void execute_c0(unsigned char b);
    void escape_dispatch(unsigned char final);
    void csi_dispatch(unsigned char final);
    void csi_param_byte(unsigned char b);
    void reset_sequence();
    int param(int i, int fallback) const;
    void apply_sgr();
    void set_mode(bool dec, int mode, bool on);
    void reply(std::string_view text);

    // grid
    std::vector<Row>& screen() { return modes_.alternate_screen ? alt_rows_ : main_rows_; }
    const std::vector<Row>& screen() const { return modes_.alternate_screen ? alt_rows_ : main_rows_; }
    Cell blank_cell() const;
    void clear_row(Row& row, const Cell& blank);
    void erase_cells(Row& row, int from, int to);  // [from, to), wide halves at the edges too
    void split_wide_at(Row& row, int column);
    void line_feed();
    void reverse_index();
    void scroll_up(int top, int bottom, int count, bool into_scrollback = false);
    void scroll_down(int top, int bottom, int count);
    void push_scrollback(const Row& row);
    void insert_cells(int count);
    void delete_cells(int count);
    void erase_display(int mode);
    void erase_line(int mode);
    void move_cursor(int row, int column);
    void set_cursor_row_origin(int row);
    void tab_forward(int count);
    void tab_backward(int count);
    void save_cursor();
    void restore_cursor();
    void enter_alternate(bool clear);
    void leave_alternate(bool clear);
    void full_reset();
    void soft_reset();
    std::int64_t first_line_number() const;  // absolute number of the oldest line kept
    void forget_lost_selection();

    // reflow
    void reflow_main(int columns, int lines);
    void cut_alternate(int columns, int lines);

    int columns_;
    int lines_;
    std::size_t scrollback_limit_;
    ReplyFn reply_;

    std::vector<Row> main_rows_;
    std::vector<Row> alt_rows_;
    std::deque<Row> scrollback_;
    std::int64_t lines_scrolled_ = 0;  // lines ever moved off the top of the main screen
    std::size_t display_offset_ = 0;
    std::vector<bool> tab_stops_;

    Cursor cursor_;
    Pen pen_;
    Modes modes_;
    int top_ = 0;  // scroll region, inclusive
    int bottom_ = 0;
    Charset g0_ = Charset::Ascii;
    Charset g1_ = Charset::Ascii;
    bool shift_out_ = false;
    SavedCursor saved_main_;
    SavedCursor saved_alt_;
    char32_t last_printed_ = 0;
    std::optional<Selection> selection_;

    State state_ = State::Ground;
    std::uint32_t params_[kMaxParams] = {};
    bool param_present_[kMaxParams] = {};
    bool param_colon_[kMaxParams] = {};  // the parameter was joined to the previous one by ':'
    int param_count_ = 0;
    bool param_overflow_ = false;       // more parameters than kept: the rest are ignored
    unsigned char private_marker_ = 0;  // '?', '>', '<' or '=' right after CSI
    unsigned char intermediate_ = 0;    // the last intermediate byte (0x20-0x2F)
    bool string_is_osc_ = false;
    unsigned char utf8_carry_[4] = {};
    int utf8_carry_len_ = 0;
};

// Whether the grid keeps its invariants: screen rows exactly as wide as the grid and
// scrollback rows no wider, the cursor and the display offset in range, every wide
// character followed by its spacer and every spacer preceded by one, zero-width characters
// only on cells that exist. For tests and the fuzzing program.
bool grid_is_consistent(const Emulator& emu);

}  // namespace quillon::terminal
