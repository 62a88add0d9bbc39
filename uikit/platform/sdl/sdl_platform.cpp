#include "uikit/platform/sdl/sdl_platform.h"

// Before Xlib's macros (None, Status) can reach its names.
#include "linux/exec_requests.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <wayland-egl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>

#include <fmt/core.h>

#include "core/log.h"

namespace quillon::uikit {

namespace {

constexpr std::string_view kLog = "uikit::platform";

// How often, and how far apart, the display is tried before the platform gives up on it.
constexpr int kDisplayAttempts = 5;
constexpr Uint32 kDisplayRetryMs = 200;
// How long a new window's content position waits for the window manager's frame.
constexpr std::uint64_t kFramedAtWaitMs = 2000;

bool headless_driver(const char* driver) {
    return driver && (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy");
}

// An SDL keycode as the layer names keys: lower-case names, or the unshifted character.
std::string key_name(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_RETURN2:
            return "enter";
        case SDLK_ESCAPE:
            return "escape";
        case SDLK_BACKSPACE:
            return "backspace";
        case SDLK_TAB:
            return "tab";
        case SDLK_SPACE:
            return "space";
        case SDLK_DELETE:
            return "delete";
        case SDLK_INSERT:
            return "insert";
        case SDLK_HOME:
            return "home";
        case SDLK_END:
            return "end";
        case SDLK_PAGEUP:
            return "pageup";
        case SDLK_PAGEDOWN:
            return "pagedown";
        case SDLK_UP:
            return "up";
        case SDLK_DOWN:
            return "down";
        case SDLK_LEFT:
            return "left";
        case SDLK_RIGHT:
            return "right";
        case SDLK_MENU:
        case SDLK_APPLICATION:
            return "menu";
        default:
            break;
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return fmt::format("f{}", sym - SDLK_F1 + 1);
    if (sym >= SDLK_F13 && sym <= SDLK_F24) return fmt::format("f{}", sym - SDLK_F13 + 13);
    if (sym > 0x20 && sym < 0x7f) return std::string(1, static_cast<char>(std::tolower(sym)));
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return std::string(1, static_cast<char>('1' + (sym - SDLK_KP_1)));
    if (sym == SDLK_KP_0) return "0";
    std::string name = SDL_GetKeyName(sym);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

bool is_modifier_key(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
        case SDLK_LCTRL:
        case SDLK_RCTRL:
        case SDLK_LALT:
        case SDLK_RALT:
        case SDLK_LGUI:
        case SDLK_RGUI:
        case SDLK_MODE:
            return true;
        default:
            return false;
    }
}

Modifiers modifiers_of(std::uint16_t mod) {
    Modifiers m;
    m.ctrl = mod & KMOD_CTRL;
    m.alt = mod & KMOD_ALT;
    m.shift = mod & KMOD_SHIFT;
    m.platform = mod & KMOD_GUI;
    return m;
}

// The modifier state a modifier key's press or release leaves: SDL's record of the keys,
// with the key itself set or cleared (injected events need not agree with SDL's state).
std::uint16_t modifier_state_after(SDL_Keycode sym, std::uint16_t mod, bool down) {
    std::uint16_t bit = 0;
    switch (sym) {
        case SDLK_LSHIFT:
            bit = KMOD_LSHIFT;
            break;
        case SDLK_RSHIFT:
            bit = KMOD_RSHIFT;
            break;
        case SDLK_LCTRL:
            bit = KMOD_LCTRL;
            break;
        case SDLK_RCTRL:
            bit = KMOD_RCTRL;
            break;
        case SDLK_LALT:
            bit = KMOD_LALT;
            break;
        case SDLK_RALT:
            bit = KMOD_RALT;
            break;
        case SDLK_LGUI:
            bit = KMOD_LGUI;
            break;
        case SDLK_RGUI:
            bit = KMOD_RGUI;
            break;
        default:
            break;
    }
    return down ? static_cast<std::uint16_t>(mod | bit) : static_cast<std::uint16_t>(mod & ~bit);
}

std::optional<MouseButton> button_of(std::uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return MouseButton::Left;
        case SDL_BUTTON_RIGHT:
            return MouseButton::Right;
        case SDL_BUTTON_MIDDLE:
            return MouseButton::Middle;
        case SDL_BUTTON_X1:
            return MouseButton::Back;
        case SDL_BUTTON_X2:
            return MouseButton::Forward;
        default:
            return std::nullopt;
    }
}

std::optional<MouseButton> pressed_of(std::uint32_t state) {
    if (state & SDL_BUTTON_LMASK) return MouseButton::Left;
    if (state & SDL_BUTTON_RMASK) return MouseButton::Right;
    if (state & SDL_BUTTON_MMASK) return MouseButton::Middle;
    if (state & SDL_BUTTON_X1MASK) return MouseButton::Back;
    if (state & SDL_BUTTON_X2MASK) return MouseButton::Forward;
    return std::nullopt;
}

SDL_SystemCursor system_cursor(CursorStyle style) {
    switch (style) {
        case CursorStyle::Arrow:
            return SDL_SYSTEM_CURSOR_ARROW;
        case CursorStyle::PointingHand:
        case CursorStyle::OpenHand:  // SDL has no open hand
            return SDL_SYSTEM_CURSOR_HAND;
        case CursorStyle::IBeam:
            return SDL_SYSTEM_CURSOR_IBEAM;
        case CursorStyle::ResizeUpDown:
            return SDL_SYSTEM_CURSOR_SIZENS;
        case CursorStyle::ResizeLeftRight:
        case CursorStyle::ResizeColumn:  // nor a column resize
            return SDL_SYSTEM_CURSOR_SIZEWE;
        case CursorStyle::ResizeUpLeftDownRight:
            return SDL_SYSTEM_CURSOR_SIZENWSE;
        case CursorStyle::ResizeUpRightDownLeft:
            return SDL_SYSTEM_CURSOR_SIZENESW;
        case CursorStyle::OperationNotAllowed:
            return SDL_SYSTEM_CURSOR_NO;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

SDL_HitTestResult sdl_hit(WindowHit hit) {
    switch (hit) {
        case WindowHit::Normal:
            return SDL_HITTEST_NORMAL;
        case WindowHit::Draggable:
            return SDL_HITTEST_DRAGGABLE;
        case WindowHit::ResizeTop:
            return SDL_HITTEST_RESIZE_TOP;
        case WindowHit::ResizeTopRight:
            return SDL_HITTEST_RESIZE_TOPRIGHT;
        case WindowHit::ResizeRight:
            return SDL_HITTEST_RESIZE_RIGHT;
        case WindowHit::ResizeBottomRight:
            return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
        case WindowHit::ResizeBottom:
            return SDL_HITTEST_RESIZE_BOTTOM;
        case WindowHit::ResizeBottomLeft:
            return SDL_HITTEST_RESIZE_BOTTOMLEFT;
        case WindowHit::ResizeLeft:
            return SDL_HITTEST_RESIZE_LEFT;
        case WindowHit::ResizeTopLeft:
            return SDL_HITTEST_RESIZE_TOPLEFT;
    }
    return SDL_HITTEST_NORMAL;
}

// Gives the window its icon; SDL copies the pixels.
void set_icon(SDL_Window* window, const WindowIcon& icon) {
    const std::size_t expected = static_cast<std::size_t>(icon.width) * icon.height * 4;
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != expected) {
        QLOG_WARN(kLog, "window icon of {}x{} with {} bytes left out: {} expected", icon.width, icon.height,
                  icon.rgba.size(), expected);
        return;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(icon.rgba.data()), static_cast<int>(icon.width), static_cast<int>(icon.height), 32,
        static_cast<int>(icon.width * 4), SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        QLOG_WARN(kLog, "window icon left out: {}", SDL_GetError());
        return;
    }
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

// SDL reads the window class from the environment. Other threads may be reading the
// environment meanwhile, and changing it under them can crash the process; so it is
// changed only when the value differs, which once `name_windows` ran it never does.
void set_variable_once(const char* name, const std::string& value) {
    const char* current = std::getenv(name);
    if (current && value == current) return;
    ::setenv(name, value.c_str(), 1);
}

}  // namespace

struct SdlPlatform::Impl {
    struct FramedAt {
        SDL_Point content;
        std::uint64_t until = 0;  // SDL ticks; a frame not known by then is not waited for
    };
    struct Win {
        WindowId id;
        SDL_Window* window = nullptr;
        WindowOptions options;
        NativeWindow native;
        wl_egl_window* egl_window = nullptr;
        WindowControls controls;
        std::optional<Bounds<float>> text_input;
        // Where SDL last saw the pointer in the window, for drops that come without one.
        std::optional<Point<float>> pointer;
        // Paths of a drop from another program, gathered until SDL says it is complete.
        std::vector<std::filesystem::path> dropping;
        // Where the hit test last handed a press to the window system for a move, and
        // the count of those presses, for the double press on a drag area.
        std::optional<Point<float>> system_drag;
        DragAreaPresses drag_presses;
        // The release sent to ourselves after handing a press to the window manager:
        // it resets SDL's record of the button and is not the application's.
        bool drop_next_release = false;
        MoveStart moves = MoveStart::Application;
        // The content position a new window asked for, until its frame is known.
        std::optional<FramedAt> framed_at;
    };

    // A window manager on X11 puts a new window's frame, title bar included, where the
    // window asked to be, so the content lands lower by the frame's height; the position
    // SDL reports (and `WindowBounds` holds) is the content's, though. Once the frame's
    // size is known, a window still where the frame pushed it is moved once so that its
    // content is where it asked to be: a window opened where an earlier one said it was
    // stays there.
    static void place_once_framed(Win& win) {
        if (!win.framed_at) return;
        int top = 0, left = 0, bottom = 0, right = 0;
        const bool known = SDL_GetWindowBordersSize(win.window, &top, &left, &bottom, &right) == 0 &&
                           (top > 0 || left > 0 || bottom > 0 || right > 0);
        if (!known) {
            if (SDL_GetTicks64() > win.framed_at->until) win.framed_at.reset();
            return;
        }
        const SDL_Point asked = std::exchange(win.framed_at, std::nullopt)->content;
        int x = 0, y = 0;
        SDL_GetWindowPosition(win.window, &x, &y);
        if (x == asked.x + left && y == asked.y + top) SDL_SetWindowPosition(win.window, asked.x, asked.y);
    }

    PlatformHandler* handler = nullptr;
    std::uint32_t wake_event = 0;
    bool wayland = false;
    bool x11 = false;
    bool client_on_x11 = false;
    std::map<WindowId, std::unique_ptr<Win>> windows;
    std::map<std::uint32_t, WindowId> by_sdl_id;
    std::uint64_t next_window = 0;
    std::map<SDL_SystemCursor, SDL_Cursor*> cursors;
    std::optional<CursorStyle> cursor;
    bool text_input = false;
    std::uint32_t buttons_held = 0;  // SDL button masks of presses not yet released
    bool captured = false;

    Win* find(WindowId id) const {
        auto it = windows.find(id);
        return it == windows.end() ? nullptr : it->second.get();
    }
    Win* find_sdl(std::uint32_t sdl_id) const {
        auto it = by_sdl_id.find(sdl_id);
        return it == by_sdl_id.end() ? nullptr : find(it->second);
    }

    void input(Win& win, const InputEvent& event) {
        if (handler) handler->window_input(win.id, event);
    }

    void update_text_input() {
        bool wanted = false;
        const Win* focused = nullptr;
        for (const auto& [id, win] : windows)
            if (win->text_input) {
                wanted = true;
                if (!focused || (SDL_GetWindowFlags(win->window) & SDL_WINDOW_INPUT_FOCUS)) focused = win.get();
            }
        // Keys turn into text only while it is on: SDL reads what a key typed when it
        // takes the key from the display server, not when the key is handled.
        if (wanted && !text_input) {
            SDL_StartTextInput();
            QLOG_INFO(kLog, "text input on");
        }
        if (!wanted && text_input) {
            SDL_StopTextInput();
            QLOG_INFO(kLog, "text input off");
        }
        text_input = wanted;
        if (focused) {
            const Bounds<float>& b = *focused->text_input;
            SDL_Rect rect{static_cast<int>(std::floor(b.origin.x)), static_cast<int>(std::floor(b.origin.y)),
                          static_cast<int>(std::ceil(b.size.width)), static_cast<int>(std::ceil(b.size.height))};
            SDL_SetTextInputRect(&rect);
        }
    }

    void set_capture(bool on) {
        if (on == captured) return;
        captured = on;
        // Moves keep coming while a button is held, outside the window too.
        SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
    }

    void process(SDL_Event& e);
    void deliver_drop(Win& win);
};

// SDL tells where nothing was dropped: on X11 the pointer is asked where it is now; on
// Wayland (and SDL's headless driver) the last position SDL reported in the window
// stands in, and is used only while it lies inside the window.
void SdlPlatform::Impl::deliver_drop(Win& win) {
    std::vector<std::filesystem::path> paths = std::exchange(win.dropping, {});
    if (paths.empty()) return;
    std::optional<Point<float>> at = win.pointer;
    if (x11) {
        int gx = 0, gy = 0, wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(win.window, &wx, &wy);
        at = Point<float>{static_cast<float>(gx - wx), static_cast<float>(gy - wy)};
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(win.window, &w, &h);
    const Bounds<float> inside{{0, 0}, {static_cast<float>(w), static_cast<float>(h)}};
    if (!at || !inside.contains(*at)) {
        QLOG_INFO(kLog, "{} path(s) dropped on window {} where the pointer is not known; not taken", paths.size(),
                  win.id.value);
        return;
    }
    input(win, FileDropEvent{*at, std::move(paths), modifiers_of(SDL_GetModState())});
}

static SDL_HitTestResult hit_test_callback(SDL_Window*, const SDL_Point* area, void* data) {
    auto* win = static_cast<SdlPlatform::Impl::Win*>(data);
    int w = 0, h = 0;
    SDL_GetWindowSize(win->window, &w, &h);
    const Point<float> at{static_cast<float>(area->x), static_cast<float>(area->y)};
    const WindowHit hit =
        hit_test_window(at, {static_cast<float>(w), static_cast<float>(h)}, win->controls, win->moves);
    // SDL may ask while the pointer only moves; the last answer before its hit-test
    // event is the press's.
    win->system_drag = hit == WindowHit::Draggable ? std::optional(at) : std::nullopt;
    return sdl_hit(hit);
}

void SdlPlatform::Impl::process(SDL_Event& e) {
    if (e.type == wake_event) return;
    switch (e.type) {
        case SDL_QUIT:
            if (handler) handler->quit_requested();
            return;
        case SDL_WINDOWEVENT: {
            Win* win = find_sdl(e.window.windowID);
            if (!win) return;
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: {
                    const WindowId id = win->id;
                    if (handler && !handler->window_should_close(id)) return;
                    QLOG_DEBUG(kLog, "the window manager closed window {}", id.value);
                    if (handler) handler->window_closed(id);
                    // The application may have closed it from its handler already.
                    if (find(id)) {
                        SdlPlatform::Impl::Win* again = find(id);
                        if (again->egl_window) wl_egl_window_destroy(again->egl_window);
                        by_sdl_id.erase(SDL_GetWindowID(again->window));
                        SDL_DestroyWindow(again->window);
                        windows.erase(id);
                    }
                    return;
                }
                case SDL_WINDOWEVENT_LEAVE:
                    input(*win, MouseExitEvent{modifiers_of(SDL_GetModState())});
                    return;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    if (handler) handler->window_activation(win->id, e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
                    return;
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    if (handler) handler->window_visibility(win->id, true);
                    return;
                case SDL_WINDOWEVENT_SHOWN:
                    if (handler) handler->window_visibility(win->id, false);
                    return;
                case SDL_WINDOWEVENT_RESTORED:
                    if (handler) handler->window_visibility(win->id, false);
                    if (handler) handler->window_changed(win->id);
                    return;
                case SDL_WINDOWEVENT_HIT_TEST: {
                    // The window system took a press on a drag area for a move; the
                    // application never saw it. Two in a row make a double press,
                    // reported as a press and release with click count 2.
                    const std::optional<Point<float>> at = std::exchange(win->system_drag, std::nullopt);
                    if (!at || win->drag_presses.press(*at, Clock::now()) != 2) return;
                    const Modifiers mods = modifiers_of(SDL_GetModState());
                    const WindowId id = win->id;
                    input(*win, MouseDownEvent{MouseButton::Left, *at, mods, 2});
                    if (Win* still = find(id)) input(*still, MouseUpEvent{MouseButton::Left, *at, mods, 2});
                    return;
                }
                case SDL_WINDOWEVENT_MOVED:
                case SDL_WINDOWEVENT_EXPOSED:
                    place_once_framed(*win);
                    if (handler) handler->window_changed(win->id);
                    return;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                    if (handler) handler->window_changed(win->id);
                    return;
                default:
                    return;
            }
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            Win* win = find_sdl(e.key.windowID);
            if (!win) return;
            const SDL_Keycode sym = e.key.keysym.sym;
            const bool down = e.type == SDL_KEYDOWN;
            if (is_modifier_key(sym)) {
                input(*win, ModifiersChangedEvent{modifiers_of(modifier_state_after(sym, e.key.keysym.mod, down))});
                return;
            }
            const Modifiers mods = modifiers_of(e.key.keysym.mod);
            if (!down) {
                input(*win, KeyUpEvent{key_name(sym), mods});
                return;
            }
            KeyDownEvent key{key_name(sym), mods, std::nullopt, e.key.repeat != 0};
            // The text the key typed arrives as the next event; it travels with the key.
            SDL_Event next;
            if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
                next.type == SDL_TEXTINPUT && next.text.windowID == e.key.windowID) {
                SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
                key.typed_text = std::string(next.text.text);
            }
            input(*win, key);
            return;
        }
        case SDL_TEXTINPUT: {
            if (Win* win = find_sdl(e.text.windowID)) input(*win, TextInputEvent{e.text.text});
            return;
        }
        case SDL_TEXTEDITING: {
            if (Win* win = find_sdl(e.edit.windowID))
                input(*win, TextEditingEvent{e.edit.text, static_cast<std::size_t>(std::max(0, e.edit.start)),
                                             static_cast<std::size_t>(std::max(0, e.edit.length))});
            return;
        }
        case SDL_TEXTEDITING_EXT: {
            std::string text = e.editExt.text ? e.editExt.text : "";
            SDL_free(e.editExt.text);
            if (Win* win = find_sdl(e.editExt.windowID))
                input(*win, TextEditingEvent{std::move(text), static_cast<std::size_t>(std::max(0, e.editExt.start)),
                                             static_cast<std::size_t>(std::max(0, e.editExt.length))});
            return;
        }
        case SDL_DROPBEGIN: {
            if (Win* win = find_sdl(e.drop.windowID)) win->dropping.clear();
            return;
        }
        case SDL_DROPFILE:
        case SDL_DROPTEXT: {
            // The bytes of the name as the desktop sent them (URIs already decoded), UTF-8 or not.
            std::string file = e.drop.file ? e.drop.file : "";
            SDL_free(e.drop.file);
            Win* win = find_sdl(e.drop.windowID);
            if (!win || e.type != SDL_DROPFILE || file.empty()) return;
            win->dropping.emplace_back(std::move(file));
            return;
        }
        case SDL_DROPCOMPLETE: {
            if (Win* win = find_sdl(e.drop.windowID)) deliver_drop(*win);
            return;
        }
        case SDL_MOUSEMOTION: {
            Win* win = find_sdl(e.motion.windowID);
            if (!win || e.motion.which == SDL_TOUCH_MOUSEID) return;
            win->pointer = Point<float>{static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
            input(*win, MouseMoveEvent{{static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)},
                                       pressed_of(e.motion.state),
                                       modifiers_of(SDL_GetModState())});
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            Win* win = find_sdl(e.button.windowID);
            auto button = button_of(e.button.button);
            if (!win || !button || e.button.which == SDL_TOUCH_MOUSEID) return;
            const Point<float> at{static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
            win->pointer = at;
            const Modifiers mods = modifiers_of(SDL_GetModState());
            const int clicks = std::max<int>(1, e.button.clicks);
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                buttons_held |= SDL_BUTTON(e.button.button);
                set_capture(true);
                input(*win, MouseDownEvent{*button, at, mods, clicks});
            } else {
                if (win->drop_next_release && *button == MouseButton::Left) {
                    win->drop_next_release = false;
                    return;
                }
                buttons_held &= ~SDL_BUTTON(e.button.button);
                if (buttons_held == 0) set_capture(false);
                input(*win, MouseUpEvent{*button, at, mods, clicks});
            }
            return;
        }
        case SDL_MOUSEWHEEL: {
            Win* win = find_sdl(e.wheel.windowID);
            if (!win || e.wheel.which == SDL_TOUCH_MOUSEID) return;
            float x = e.wheel.preciseX, y = e.wheel.preciseY;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                x = -x;
                y = -y;
            }
            // SDL does not tell wheels from touchpads: whole notches are lines, fractions
            // come from smooth scrolling and count as pixels.
            constexpr float pixels_per_line = 20;
            ScrollDelta delta;
            if (x == std::floor(x) && y == std::floor(y)) {
                delta = {ScrollDelta::Unit::Lines, {x, y}};
            } else {
                delta = {ScrollDelta::Unit::Pixels, {x * pixels_per_line, y * pixels_per_line}};
            }
            ScrollWheelEvent wheel;
            wheel.delta = delta;
            wheel.position = {static_cast<float>(e.wheel.mouseX), static_cast<float>(e.wheel.mouseY)};
            wheel.modifiers = modifiers_of(SDL_GetModState());
            input(*win, wheel);
            return;
        }
        default:
            return;
    }
}

SdlPlatform::SdlPlatform() : impl_(std::make_unique<Impl>()) {}

namespace {
// Whether prepare() holds SDL's events for create() to take over.
bool prepared_events = false;
}  // namespace

void SdlPlatform::prepare() {
    if (!prepared_events && SDL_InitSubSystem(SDL_INIT_EVENTS) == 0) prepared_events = true;
}

std::expected<std::unique_ptr<SdlPlatform>, std::string> SdlPlatform::create() {
    // Unless they were named already, the windows get the default name now, before the
    // threads a renderer starts: a window opened with it leaves the environment alone.
    if (!std::getenv("SDL_VIDEO_X11_WMCLASS")) name_windows(WindowOptions{}.app_id);
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // Closing the last window is the application's business, not a quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    bool started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    std::string failure = started ? std::string() : SDL_GetError();
    // The platform's own start holds the events now.
    if (std::exchange(prepared_events, false)) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    // A busy X server refuses a connection now and then, and one that resets after its last
    // client left refuses every connection until it has: with a display named, try again
    // briefly. With no driver asked for, SDL lands on a headless driver when it could not
    // reach that display; with one asked for, its start fails. Either way say so in the end
    // instead of opening windows nobody can see.
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display) display = std::getenv("DISPLAY");
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool any_driver = !asked || !*asked;
    auto reached = [&] { return started && (!any_driver || !headless_driver(SDL_GetCurrentVideoDriver())); };
    for (int attempt = 1; display && *display && !reached(); ++attempt) {
        if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        if (attempt == kDisplayAttempts) {
            if (started) return std::unexpected(fmt::format("cannot reach the display \"{}\"", display));
            return std::unexpected(fmt::format("cannot start SDL video: {}", failure));
        }
        QLOG_INFO(kLog, "the display \"{}\" did not answer; trying again", display);
        SDL_Delay(kDisplayRetryMs);
        started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        if (!started) failure = SDL_GetError();
    }
    if (!started) return std::unexpected(fmt::format("cannot start SDL video: {}", failure));
    std::unique_ptr<SdlPlatform> platform(new SdlPlatform());
    Impl& impl = *platform->impl_;
    impl.wake_event = SDL_RegisterEvents(1);
    const char* driver = SDL_GetCurrentVideoDriver();
    impl.wayland = driver && std::string_view(driver) == "wayland";
    impl.x11 = driver && std::string_view(driver) == "x11";
    const char* client = std::getenv("UIKIT_CLIENT_DECORATIONS");
    impl.client_on_x11 = client && std::string_view(client) == "1";
    // SDL starts with text input on; it is on only while a field takes text.
    SDL_StopTextInput();
    QLOG_INFO(kLog, "SDL {}.{}.{} on the {} video driver", SDL_MAJOR_VERSION, SDL_MINOR_VERSION, SDL_PATCHLEVEL,
              driver ? driver : "unknown");
    return platform;
}

SdlPlatform::~SdlPlatform() {
    for (auto& [id, win] : impl_->windows) {
        if (win->egl_window) wl_egl_window_destroy(win->egl_window);
        SDL_DestroyWindow(win->window);
    }
    impl_->windows.clear();
    for (auto& [kind, cursor] : impl_->cursors) SDL_FreeCursor(cursor);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void SdlPlatform::set_handler(PlatformHandler* handler) {
    impl_->handler = handler;
}

void SdlPlatform::wait(std::optional<TimePoint> deadline) {
    SDL_Event event;
    int got = 0;
    if (!deadline) {
        got = SDL_WaitEvent(&event);
    } else {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now()).count();
        got = SDL_WaitEventTimeout(&event, static_cast<int>(std::clamp<long long>(left, 0, 1 << 30)));
    }
    if (!got) return;
    impl_->process(event);
    while (SDL_PollEvent(&event)) impl_->process(event);
}

void SdlPlatform::wake() {
    SDL_Event event{};
    event.type = impl_->wake_event;
    SDL_PushEvent(&event);
}

void SdlPlatform::name_windows(const std::string& app_id) {
    set_variable_once("SDL_VIDEO_X11_WMCLASS", app_id);
    set_variable_once("SDL_VIDEO_WAYLAND_WMCLASS", app_id);
}

std::expected<WindowId, std::string> SdlPlatform::open_window(const WindowOptions& options) {
    Impl& impl = *impl_;
    const Decorations decorations =
        window_decorations(options.decorations, impl.wayland, false, false, impl.client_on_x11);
    std::uint32_t flags = SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    flags |= options.show ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (options.state == WindowOptions::State::Maximized) flags |= SDL_WINDOW_MAXIMIZED;
    if (options.state == WindowOptions::State::Fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (decorations.kind == Decorations::Kind::Client) flags |= SDL_WINDOW_BORDERLESS;
    SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, options.focus ? "0" : "1");
    set_variable_once("SDL_VIDEO_X11_WMCLASS", options.app_id);
    set_variable_once("SDL_VIDEO_WAYLAND_WMCLASS", options.app_id);
    int x = 0, y = 0;
    if (options.position) {
        x = static_cast<int>(std::lround(options.position->x));
        y = static_cast<int>(std::lround(options.position->y));
    } else {
        // SDL numbers displays from 0, as `displays()` does.
        int display = static_cast<int>(options.display.value_or(0));
        if (display >= SDL_GetNumVideoDisplays()) display = 0;
        x = y = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    }
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), x, y, static_cast<int>(options.size.width),
                                          static_cast<int>(options.size.height), flags);
    if (!window) {
        std::string reason = fmt::format("cannot create the window: {}", SDL_GetError());
        QLOG_ERROR(kLog, "{}", reason);
        return std::unexpected(reason);
    }
    if (options.min_size)
        SDL_SetWindowMinimumSize(window, static_cast<int>(options.min_size->width),
                                 static_cast<int>(options.min_size->height));

    if (options.icon) set_icon(window, *options.icon);

    auto win = std::make_unique<Impl::Win>();
    win->id = WindowId{++impl.next_window};
    win->window = window;
    win->options = options;
    win->controls.resizable = options.resizable;
    // Only SDL can start a move on Wayland (it alone holds the press's input serial), so
    // there the hit test moves the window at once from a press on a drag area, and the
    // application's threshold does not apply. Elsewhere the press reaches the
    // application, which starts the move itself (start_move).
    win->moves = impl.wayland ? MoveStart::WindowSystem : MoveStart::Application;

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info)) {
        if (info.subsystem == SDL_SYSWM_X11) {
            win->native.kind = NativeWindow::Kind::X11;
            win->native.display = info.info.x11.display;
            win->native.window = info.info.x11.window;
            XWindowAttributes attributes;
            if (info.info.x11.window && XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes))
                win->native.visual = XVisualIDFromVisual(attributes.visual);
        } else if (info.subsystem == SDL_SYSWM_WAYLAND) {
            win->native.kind = NativeWindow::Kind::Wayland;
            win->native.display = info.info.wl.display;
            win->native.surface = info.info.wl.surface;
            int pw = 0, ph = 0;
            SDL_GetWindowSizeInPixels(window, &pw, &ph);
            if (info.info.wl.surface)
                win->egl_window = wl_egl_window_create(info.info.wl.surface, std::max(1, pw), std::max(1, ph));
            win->native.egl_window = win->egl_window;
        }
    }
    if (options.position && !impl.wayland && options.state == WindowOptions::State::Windowed)
        win->framed_at = Impl::FramedAt{{x, y}, SDL_GetTicks64() + kFramedAtWaitMs};
    SDL_SetWindowHitTest(window, hit_test_callback, win.get());
    const WindowId id = win->id;
    impl.by_sdl_id[SDL_GetWindowID(window)] = id;
    impl.windows.emplace(id, std::move(win));
    QLOG_DEBUG(kLog, "opened window {} \"{}\"", id.value, options.title);
    return id;
}

void SdlPlatform::close_window(WindowId id) {
    Impl::Win* win = impl_->find(id);
    if (!win) return;
    if (win->egl_window) wl_egl_window_destroy(win->egl_window);
    impl_->by_sdl_id.erase(SDL_GetWindowID(win->window));
    SDL_DestroyWindow(win->window);
    impl_->windows.erase(id);
    impl_->update_text_input();
}

Size<float> SdlPlatform::window_size(WindowId id) const {
    const Impl::Win* win = impl_->find(id);
    if (!win) return {};
    int w = 0, h = 0;
    SDL_GetWindowSize(win->window, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

float SdlPlatform::scale_factor(WindowId id) const {
    const Impl::Win* win = impl_->find(id);
    if (!win) return 1;
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(win->window, &w, &h);
    SDL_GetWindowSizeInPixels(win->window, &pw, &ph);
    return w > 0 && pw > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 1.0f;
}

WindowBounds SdlPlatform::window_bounds(WindowId id) const {
    const Impl::Win* win = impl_->find(id);
    if (!win) return {};
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(win->window, &x, &y);
    SDL_GetWindowSize(win->window, &w, &h);
    const std::uint32_t flags = SDL_GetWindowFlags(win->window);
    WindowBounds out;
    out.state = (flags & SDL_WINDOW_FULLSCREEN)  ? WindowOptions::State::Fullscreen
                : (flags & SDL_WINDOW_MAXIMIZED) ? WindowOptions::State::Maximized
                                                 : WindowOptions::State::Windowed;
    out.bounds = {{static_cast<float>(x), static_cast<float>(y)}, {static_cast<float>(w), static_cast<float>(h)}};
    return out;
}

NativeWindow SdlPlatform::native_window(WindowId id) const {
    const Impl::Win* win = impl_->find(id);
    return win ? win->native : NativeWindow{};
}

bool SdlPlatform::is_transparent(WindowId id) const {
    const Impl::Win* win = impl_->find(id);
    return win && win->native.kind == NativeWindow::Kind::Wayland;
}

Decorations SdlPlatform::decorations(WindowId id) const {
    const Impl::Win* win = impl_->find(id);
    if (!win) return {};
    const std::uint32_t flags = SDL_GetWindowFlags(win->window);
    return window_decorations(win->options.decorations, impl_->wayland, flags & SDL_WINDOW_MAXIMIZED,
                              flags & SDL_WINDOW_FULLSCREEN, impl_->client_on_x11);
}

bool SdlPlatform::is_maximized(WindowId id) const {
    const Impl::Win* win = impl_->find(id);
    return win && (SDL_GetWindowFlags(win->window) & SDL_WINDOW_MAXIMIZED);
}

bool SdlPlatform::is_active(WindowId id) const {
    const Impl::Win* win = impl_->find(id);
    return win && (SDL_GetWindowFlags(win->window) & SDL_WINDOW_INPUT_FOCUS);
}

void SdlPlatform::set_title(WindowId id, const std::string& title) {
    Impl::Win* win = impl_->find(id);
    if (!win) return;
    // On X11, SDL passes the title through the C library's locale, which the program
    // leaves at "C": any character beyond ASCII (the title's dash) would keep the old
    // name, and the text property SDL made for it would never be freed. The names are
    // set here as the UTF-8 they are, and SDL's path is left alone.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!impl_->x11 || !SDL_GetWindowWMInfo(win->window, &info) || info.subsystem != SDL_SYSWM_X11) {
        SDL_SetWindowTitle(win->window, title.c_str());
        return;
    }
    ::Display* display = info.info.x11.display;
    const ::Window window = info.info.x11.window;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    const int length = static_cast<int>(title.size());
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"})
        XChangeProperty(display, window, XInternAtom(display, name, False), utf8, 8, PropModeReplace, bytes, length);
    XFlush(display);
}

void SdlPlatform::minimize(WindowId id) {
    if (Impl::Win* win = impl_->find(id)) SDL_MinimizeWindow(win->window);
}

void SdlPlatform::zoom(WindowId id) {
    Impl::Win* win = impl_->find(id);
    if (!win) return;
    if (SDL_GetWindowFlags(win->window) & SDL_WINDOW_MAXIMIZED)
        SDL_RestoreWindow(win->window);
    else
        SDL_MaximizeWindow(win->window);
}

void SdlPlatform::activate(WindowId id) {
    if (Impl::Win* win = impl_->find(id)) SDL_RaiseWindow(win->window);
}

std::vector<Display> SdlPlatform::displays() const {
    std::vector<Display> out;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) != 0) continue;
        Display display;
        display.id = static_cast<std::uint32_t>(i);
        display.bounds = {{static_cast<float>(r.x), static_cast<float>(r.y)},
                          {static_cast<float>(r.w), static_cast<float>(r.h)}};
        display.is_primary = i == 0;
        SDL_DisplayMode mode;
        if (SDL_GetCurrentDisplayMode(i, &mode) == 0 && mode.refresh_rate > 0)
            display.refresh_rate = static_cast<float>(mode.refresh_rate);
        out.push_back(display);
    }
    return out;
}

void SdlPlatform::set_window_controls(WindowId id, WindowControls controls) {
    if (Impl::Win* win = impl_->find(id)) {
        controls.resizable = controls.resizable && win->options.resizable;
        win->controls = std::move(controls);
    }
}

MoveStart SdlPlatform::move_start(WindowId id) const {
    const Impl::Win* win = impl_->find(id);
    return win ? win->moves : MoveStart::Application;
}

void SdlPlatform::start_move(WindowId id) {
    Impl::Win* win = impl_->find(id);
    // On Wayland the hit test moved the window already; other drivers have no window
    // manager to ask.
    if (!win || !impl_->x11) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win->window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    ::Display* display = info.info.x11.display;
    const ::Window window = info.info.x11.window;
    // The window manager can take the pointer only once our grabs are gone: SDL's
    // capture while the button is held, and the press's own implicit grab.
    impl_->buttons_held = 0;
    impl_->set_capture(false);
    XUngrabPointer(display, CurrentTime);
    ::Window root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, window, &root, &child, &root_x, &root_y, &x, &y, &mask)) return;

    constexpr long kMoveResizeMove = 8;  // _NET_WM_MOVERESIZE_MOVE
    constexpr long kNormalSource = 1;    // asked by an application
    XEvent move{};
    move.xclient.type = ClientMessage;
    move.xclient.window = window;
    move.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    move.xclient.format = 32;
    move.xclient.data.l[0] = root_x;
    move.xclient.data.l[1] = root_y;
    move.xclient.data.l[2] = kMoveResizeMove;
    move.xclient.data.l[3] = Button1;
    move.xclient.data.l[4] = kNormalSource;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &move);

    // The button's release now goes to the window manager, and SDL, which saw the press,
    // would ignore the next press as no change. A release sent to ourselves settles SDL's
    // record; the platform keeps it from the application.
    XEvent release{};
    release.xbutton.type = ButtonRelease;
    release.xbutton.display = display;
    release.xbutton.window = window;
    release.xbutton.root = root;
    release.xbutton.x = x;
    release.xbutton.y = y;
    release.xbutton.x_root = root_x;
    release.xbutton.y_root = root_y;
    release.xbutton.state = Button1Mask;
    release.xbutton.button = Button1;
    release.xbutton.same_screen = True;
    XSendEvent(display, window, False, NoEventMask, &release);
    XFlush(display);
    win->drop_next_release = true;
    QLOG_DEBUG(kLog, "window {} handed to the window manager for a move at ({}, {})", id.value, root_x, root_y);
}

void SdlPlatform::set_cursor(WindowId, CursorStyle style) {
    if (impl_->cursor == style) return;
    impl_->cursor = style;
    const SDL_SystemCursor kind = system_cursor(style);
    SDL_Cursor*& cursor = impl_->cursors[kind];
    if (!cursor) cursor = SDL_CreateSystemCursor(kind);
    if (cursor) SDL_SetCursor(cursor);
}

void SdlPlatform::set_text_input(WindowId id, std::optional<Bounds<float>> rect) {
    Impl::Win* win = impl_->find(id);
    if (!win) return;
    if (win->text_input == rect && impl_->text_input == rect.has_value()) return;
    win->text_input = rect;
    impl_->update_text_input();
}

bool SdlPlatform::is_wayland() const {
    return impl_->wayland;
}

std::uint32_t SdlPlatform::sdl_window_id(WindowId id) const {
    const Impl::Win* win = impl_->find(id);
    return win ? SDL_GetWindowID(win->window) : 0;
}

bool SdlPlatform::text_input_active() const {
    return impl_->text_input && SDL_IsTextInputActive();
}

std::optional<Bounds<float>> SdlPlatform::text_input_rect(WindowId id) const {
    const Impl::Win* win = impl_->find(id);
    return win ? win->text_input : std::nullopt;
}

WindowHit SdlPlatform::hit_test(WindowId id, Point<float> point) const {
    const Impl::Win* win = impl_->find(id);
    if (!win) return WindowHit::Normal;
    return hit_test_window(point, window_size(id), win->controls, win->moves);
}

std::optional<CursorStyle> SdlPlatform::cursor() const {
    return impl_->cursor;
}

bool SdlPlatform::mouse_captured() const {
    return impl_->captured;
}

void SdlPlatform::write_clipboard_text(const std::string& text) {
    // SDL copies the text; an embedded NUL would end it there, as it would for any
    // program reading the selection as a C string.
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        QLOG_WARN(kLog, "could not set the clipboard: {}", SDL_GetError());
        return;
    }
    // SDL leaves the selection-owner request in Xlib's buffer until the loop next reads
    // events, so a program asking for the clipboard just after a copy could still find
    // no owner. Send it now.
    if (!impl_->x11 || impl_->windows.empty()) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(impl_->windows.begin()->second->window, &info) && info.subsystem == SDL_SYSWM_X11)
        XFlush(info.info.x11.display);
}

std::optional<std::string> SdlPlatform::read_clipboard_text() {
    if (!SDL_HasClipboardText()) return std::nullopt;
    char* text = SDL_GetClipboardText();
    if (!text) return std::nullopt;
    std::string out(text);
    SDL_free(text);
    return out;
}

std::expected<void, std::string> SdlPlatform::open_url(std::string_view url) {
    return quillon_linux::open_url(url);
}

std::expected<void, std::string> SdlPlatform::open_with_system(const std::filesystem::path& path) {
    // Not watched: the main thread never waits for the opener.
    return quillon_linux::open_with_default_app(path, std::chrono::milliseconds::zero());
}

std::expected<void, std::string> SdlPlatform::reveal_path(const std::filesystem::path& path) {
    return quillon_linux::reveal_item(path);
}

Task<PathPromptAnswer> SdlPlatform::prompt_for_paths(PathPromptOptions options) {
    return uikit::prompt_for_paths(std::move(options));
}

}  // namespace quillon::uikit
