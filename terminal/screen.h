#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/emulator.h"

// What the terminal view asks of a session's screen: a snapshot of styled runs to draw,
// fitting the grid to the view, scrolling back, the mouse selection and its text, the modes
// input needs and the 16 ANSI colours. Each call takes the screen lock for its own step.
namespace quillon::terminal {

class TerminalSession;

// A colour as the view resolves it at draw time.
struct TermColor {
    enum class Kind : std::uint8_t { DefaultForeground, DefaultBackground, Ansi, Indexed, Rgb };
    Kind kind = Kind::DefaultForeground;
    std::uint8_t index = 0;  // the ANSI colour 0..15, the 256-colour index 16..255, or red
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    static constexpr TermColor default_foreground() { return {Kind::DefaultForeground, 0, 0, 0}; }
    static constexpr TermColor default_background() { return {Kind::DefaultBackground, 0, 0, 0}; }
    static constexpr TermColor ansi(std::uint8_t n) { return {Kind::Ansi, n, 0, 0}; }
    static constexpr TermColor indexed(std::uint8_t n) { return {Kind::Indexed, n, 0, 0}; }
    static constexpr TermColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {Kind::Rgb, r, g, b}; }
    friend constexpr bool operator==(TermColor, TermColor) = default;
};

// Consecutive cells of one row in one style: one character per cell (a wide character once),
// each followed by its zero-width characters.
struct TextRun {
    std::string text;
    TermColor fg = TermColor::default_foreground();
    TermColor bg = TermColor::default_background();
    bool bold = false;
    bool italic = false;
    bool underline = false;  // any kind
    bool dim = false;
    bool selected = false;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// The visible screen, top to bottom.
struct ScreenSnapshot {
    std::vector<std::vector<TextRun>> rows;
    int cursor_row = 0;
    unsigned cursor_column = 0;  // on the first half of a wide character
    bool cursor_visible = false;
};

ScreenSnapshot screen_snapshot(TerminalSession& session);
// The snapshot of an emulator the caller holds locked.
ScreenSnapshot snapshot_of(const Emulator& emu);

// The view's grid area and what it last sent to the session; kept by the view between
// frames. Pixels are window pixels.
struct TerminalGeometry {
    float origin_x = 0;
    float origin_y = 0;
    float width = 0;
    float height = 0;
    float cell_width = 8;
    int columns = 0;  // the grid last sent, 0 before the first fit
    int rows = 0;
    bool selecting = false;  // the left button went down on the view and is not up yet
};

// Padding around the grid and the line height, in pixels.
inline constexpr float kGridPadLeft = 12;
inline constexpr float kGridPadTop = 8;
inline constexpr float kGridPadWidth = 24;   // left and right
inline constexpr float kGridPadHeight = 14;  // top and bottom
inline constexpr float kLineHeight = 17;

// Fits the session to the view's grid area at (x, y) of `width` by `height`: the pseudo-
// terminal and the emulator get the columns and rows that fit, unless those were sent last.
// Answers whether a new size was sent.
bool resize_terminal(TerminalGeometry& view, TerminalSession& session, float x, float y, float width, float height);

// Positive `lines` scroll back towards older lines; the offset stays within the scrollback.
void scroll_display(TerminalSession& session, std::int32_t lines);
void scroll_to_bottom(TerminalSession& session);

// The grid point shown at a screen row and column of the view.
Point viewport_to_point(TerminalSession& session, int row, int column);

void session_start_selection(TerminalSession& session, int row, int column);
void session_update_selection(TerminalSession& session, int row, int column);
void clear_terminal_selection(TerminalSession& session);
// The selected text, or nothing when no text is selected.
std::optional<std::string> selection_text(TerminalSession& session);

bool app_cursor_mode(TerminalSession& session);
bool bracketed_paste_mode(TerminalSession& session);

// The window's look, which picks the ANSI palette.
enum class TerminalLook : std::uint8_t { Dark, Light };

struct RgbaColor {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;
    friend bool operator==(const RgbaColor&, const RgbaColor&) = default;
};

// ANSI colour `index` (its low four bits) in `look`.
RgbaColor ansi_color(TerminalLook look, std::uint8_t index);

// The view's mouse listeners for selection, given the pointer in window pixels. The view
// focuses itself on a press and draws again after a press and after a move that answers
// true.
void terminal_mouse_down(TerminalGeometry& view, TerminalSession& session, float x, float y);
bool terminal_mouse_move(TerminalGeometry& view, TerminalSession& session, float x, float y, bool left_button_held);
void terminal_mouse_up(TerminalGeometry& view);

}  // namespace quillon::terminal
