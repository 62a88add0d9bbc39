/*
 * Draws the whole assistant window for one frame: the chats list on the left, one page on the
 * right and, where the program draws its own window frame, the window buttons on top. Each frame
 * starts by syncing the chat view, which also yields the palette for everything else. A hub with
 * the assistant turned off gets the locked page whichever page is chosen. The chat lays itself
 * out, while the other pages go into one scroll box whose position and focus stops are kept in the
 * window's state. Clicks go back to that state or to the platform window, and the next frame draws
 * the result.
 */
#include "app/ui/ai_window/pages/pages.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "ai/config.h"
#include "app/ai/hub/ai_text.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/window/state/ai_window.h"
#include "app/desktop/default_manager.h"
#include "app/settings/copy.h"
#include "app/settings/menus/menu_actions.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/chat_view.h"
#include "app/ui/ai_panel/markdown.h"
#include "app/ui/ai_window/chats_list.h"
#include "app/ui/ai_window/knowledge_page/page.h"
#include "app/ui/ai_window/page_elements.h"
#include "app/ui/ai_window/providers_page.h"
#include "app/ui/components/focus_reveal.h"
#include "app/ui/components/frame.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/scroll_box.h"
#include "app/ui/components/text_input.h"
#include "core/utf8.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::ai_window::pages {

using ai::window::state::AiWindow;
using ai::window::state::AiWindowCx;
using ai::window::state::kChatPage;
using ai::window::state::kKnowledgePage;
using ai::window::state::kProvidersPage;
namespace hub = ai::hub;
namespace knowledge_model = ai::window::knowledge_page;
using ai_window::ai_page_button;
using ai_window::ai_page_frame;
using ai_window::ai_setting_row;
using ai_window::ai_switch;
using ai_window::render_ai_chats_list;
using ai_window::render_providers_page;
namespace {

using uikit::px;

constexpr float kControlWidth = 46;
constexpr float kControlHeight = 32;
constexpr float kCornerRadius = 10;
constexpr float kClientSpacer = 32;
constexpr float kServerSpacer = 12;
// The red of the close button under the pointer (196, 43, 28).
constexpr std::uint32_t kCloseHover = 0xC42B1C;

std::string text(const AiWindow& w, std::string_view key) {
    return hub::ai_text(w.copy, key);
}

std::string_view rule_key(::quillon::ai::FolderAccess rule) {
    switch (rule) {
        case ::quillon::ai::FolderAccess::Allow:
            return "rule_allow";
        case ::quillon::ai::FolderAccess::LocalOnly:
            return "rule_local_only";
        case ::quillon::ai::FolderAccess::Never:
            return "rule_never";
    }
    // Reached only by a value outside the three named ones. The switch has no default branch, so a
    // compiler can still warn when a new rule is added and not handled here.
    return "rule_allow";
}

// A box of 46 × 32 px declared to the platform as the window's `kind` control.
uikit::Box control_button(std::string_view id, uikit::WindowControlArea kind, uikit::Rgba hover) {
    uikit::Box button;
    button.id(uikit::ElementId(id))
        .role(uikit::Role::Button)
        .w(px(kControlWidth))
        .h(px(kControlHeight))
        .relative()
        .flex_row()
        .items_center()
        .justify_center()
        .hover([hover](uikit::StylePatch& p) { p.bg(hover); })
        .child(ui::components::control_area(kind));
    return button;
}

uikit::Element window_controls(const settings::ThemePalette& palette, uikit::Window& window) {
    // The tiled edges decide below whether the close button follows a rounded window corner.
    const uikit::Tiling tiling = window.decorations().tiling;

    uikit::Box minimize = control_button("minimize", uikit::WindowControlArea::Minimize, palette.slot(2));
    minimize.accessible_name("Minimize")
        .child(uikit::Box().w(px(10)).h(px(1)).bg(palette.slot(4)))
        .on_click([](const uikit::ClickEvent&, uikit::EventCx& ecx) { ecx.window().minimize(); });

    uikit::Box maximize = control_button("maximize", uikit::WindowControlArea::Maximize, palette.slot(2));
    maximize.accessible_name("Maximize");
    if (window.is_maximized()) {
        // One of the two overlapping squares of the restore sign. The front one is filled with the
        // window's background colour, so it hides the lines of the square behind it.
        auto square = [&](bool front) {
            uikit::Box s;
            s.absolute().size(px(9)).border(1).border_color(palette.slot(4));
            if (front)
                s.bottom(px(0)).left(px(0)).bg(palette.slot(1));
            else
                s.top(px(0)).right(px(0));
            return s;
        };
        // Two 9 px squares in an 11 px box, in opposite corners, stand 2 px apart each way. The
        // back one is added first, because later children are painted over earlier ones.
        maximize.child(uikit::Box()
                           .id("restore-glyph")
                           .relative()
                           .size(px(11))
                           .shrink_0()
                           .child(square(false))
                           .child(square(true)));
    } else {
        maximize.child(uikit::Box().id("maximize-glyph").size(px(10)).border(1).border_color(palette.slot(4)));
    }
    // The same call serves both signs: the button maximizes or restores depending on the window's
    // state when it is clicked.
    maximize.on_click([](const uikit::ClickEvent&, uikit::EventCx& ecx) { ecx.window().zoom(); });

    uikit::Box close = control_button("close", uikit::WindowControlArea::Close, uikit::rgb8(kCloseHover));
    close.accessible_name("Close")
        .child(ui::components::icon(fs::Icon::X, fs::IconWeight::Regular, palette.slot(4), 14))
        .on_click([](const uikit::ClickEvent&, uikit::EventCx& ecx) { ecx.window().remove(); });
    // The button fills the window's top right corner, so its red has to follow the same curve or
    // it would stick out. When the window is tiled at the top or the right that corner is square,
    // and so is the button.
    if (!tiling.top && !tiling.right) close.rounded_corners(uikit::Corners<float>{0, kCornerRadius, 0, 0});

    uikit::Box row;
    // Placed over the content without taking up room in the row; the page below has to leave the
    // 32 px height of the buttons free by itself.
    row.id("ai-window-controls")
        .absolute()
        .top(px(0))
        .right(px(0))
        .flex_row()
        .child(std::move(minimize))
        .child(std::move(maximize))
        .child(std::move(close));
    return row;
}

uikit::Box locked_page(const AiWindow& w, const settings::ThemePalette& palette) {
    uikit::Box page = ai_page_frame(text(w, "locked_title"), text(w, "locked_note"), palette);
    page.id("ai-window-locked");
    return page;
}

uikit::Box privacy_page(AiWindow& w, const settings::ExtendedPalette& palette, uikit::Window& window, AiWindowCx& cx) {
    // One copy of the settings serves the whole page, so the switches, the snippet and the rules
    // all show the same moment.
    const ::quillon::ai::AiSettings copy =
        cx.update(w.hub, [](hub::AiHub& hub, hub::HubCx&) { return hub::read_ai_settings_copy(hub); });
    uikit::Box page = ai_page_frame(text(w, "privacy_page"), text(w, "privacy_page_note"), palette);

    const bool privacy = copy.privacy_mode;
    const uikit::ElementId privacy_id("ai-window-privacy-mode");
    // The same id goes to the switch and to page_stop, so it has to stay the same from frame to
    // frame for the focus and the knob's slide to carry over.
    uikit::Box privacy_switch =
        ai_switch(palette, privacy_id, privacy, text(w, "privacy_mode"), window, page_stop(w, privacy_id, cx.app()));
    // The handler carries the value that was on screen, so the toggle works from what the user saw
    // when clicking.
    privacy_switch.on_click(cx.listener([privacy](AiWindow& self, const uikit::ClickEvent&, uikit::EventCx&,
                                                  AiWindowCx& wcx) { toggle_privacy(self, privacy, wcx); }));
    page.child(
        ai_setting_row(text(w, "privacy_mode"), text(w, "privacy_mode_note"), std::move(privacy_switch), palette));

    const bool mcp = copy.mcp;
    const uikit::ElementId mcp_id("ai-window-mcp");
    uikit::Box mcp_switch =
        ai_switch(palette, mcp_id, mcp, text(w, "mcp_title"), window, page_stop(w, mcp_id, cx.app()));
    mcp_switch.on_click(cx.listener([mcp](AiWindow& self, const uikit::ClickEvent&, uikit::EventCx&, AiWindowCx& wcx) {
        toggle_mcp_sharing(self, mcp, wcx);
    }));
    page.child(ai_setting_row(text(w, "mcp_title"), text(w, "mcp_note"), std::move(mcp_switch), palette));

    // The snippet and its copy button exist only while sharing over MCP is on.
    if (mcp) {
        std::string snippet;
        // If the program's own path cannot be found, the snippet falls back to the bare command
        // name.
        if (const auto program = desktop::program_path())
            snippet = mcp_snippet(*program);
        else
            snippet = mcp_snippet(std::nullopt);
        uikit::Box code;
        code.id("ai-window-mcp-snippet")
            .p(uikit::rem(0.75f))
            .rounded(kCornerRadius)
            .bg(palette.slot(13))
            .font_family("DejaVu Sans Mono")
            .text_size(uikit::rem(0.75f))
            .font_weight(400)
            .line_height(uikit::rem(1))
            .child(uikit::Text(snippet));
        const uikit::ElementId copy_id("ai-window-mcp-copy");
        uikit::Box button = ai_page_button(copy_id, text(w, "mcp_copy"), palette, page_stop(w, copy_id, cx.app()));
        // The handler runs long after this function has returned, so it holds its own copy of the
        // text, the very text shown above the button.
        button.on_click([snippet](const uikit::ClickEvent&, uikit::EventCx& ecx) {
            ui::ai_panel::copy_code_text(ecx.app(), snippet);
        });
        page.child(uikit::Box()
                       .flex_col()
                       .gap(uikit::rem(0.5f))
                       .child(std::move(code))
                       .child(uikit::Box().flex_row().child(std::move(button))));
    }

    for (std::size_t index = 0; index < copy.folder_rules.size(); ++index) {
        const ::quillon::ai::FolderRule& rule = copy.folder_rules[index];
        // The ids count positions, so after the first rule is removed the second one takes over
        // "ai-window-rule-0".
        const uikit::ElementId remove_id(fmt::format("ai-window-rule-{}", index));
        uikit::Box remove = ai_page_button(remove_id, text(w, "remove"), palette, page_stop(w, remove_id, cx.app()));
        // Removes by path and not by index, since an index may mean another rule by the time of
        // the click. The path is copied into the handler because `rule` refers to a list that ends
        // with this function.
        remove.on_click(cx.listener([path = rule.path](AiWindow& self, const uikit::ClickEvent&, uikit::EventCx&,
                                                       AiWindowCx& wcx) { remove_folder_rule(self, path, wcx); }));
        page.child(ai_setting_row(rule.path.string(), text(w, rule_key(rule.rule)), std::move(remove), palette));
    }
    return page;
}

// Whether `focus` is one of the stops of the providers and privacy pages.
bool page_stop_focused(const AiWindow& w, uikit::FocusId focus) {
    // Compares focus ids against the stops held in the window's state; with no stops the answer is
    // false.
    return std::ranges::any_of(w.page_focus, [focus](const auto& stop) { return stop.second.id() == focus; });
}

// A page other than the chat: it fills the right side and scrolls.
uikit::Element scrolling_page(AiWindow& w, uikit::Element page) {
    // The pages shown this way share one element id and one scroll state, so the position belongs
    // to the window and not to a single page.
    uikit::Box content;
    content.flex_col().w(uikit::frac(1)).child(std::move(page));
    ui::components::ScrollBox box(uikit::ElementId("ai-window-page"), w.page_scroll, std::move(content));
    box.flex_1().min_w(px(0)).h(uikit::frac(1));
    return box;
}

}  // namespace

// Gives the JSON that a client needs to start this program with "--mcp". The path goes between
// quotes, so it is escaped by hand first.
std::string mcp_snippet(const std::optional<std::string>& executable) {
    std::string path = "quillon";
    // A missing, empty or non-UTF-8 path keeps the plain command name: JSON text has to be valid
    // Unicode, and broken bytes could not be written into it faithfully.
    if (executable && !executable->empty() && is_valid_utf8(*executable)) {
        path.clear();
        for (const char c : *executable) {
            // Plain char may be signed, and then the bytes of a character such as "é" would be
            // negative and pass the test for control characters below. As unsigned values they are
            // 0x80 or more and are copied as they are.
            const auto byte = static_cast<unsigned char>(c);
            if (c == '\\')
                path += "\\\\";
            else if (c == '"')
                path += "\\\"";
            else if (byte < 0x20)
                path += fmt::format("\\u{:04x}", byte);
            else
                path += c;
        }
    }
    // Doubled braces stand for single ones in the output. The path is passed as an argument, so
    // braces in a folder name are not taken for placeholders.
    return fmt::format(
        "{{\n"
        "  \"mcpServers\": {{\n"
        "    \"quillon\": {{\n"
        "      \"command\": \"{}\",\n"
        "      \"args\": [\"--mcp\"]\n"
        "    }}\n"
        "  }}\n"
        "}}",
        path);
}

uikit::Element render_ai_window_pages(AiWindow& w, uikit::Window& window, AiWindowCx& cx) {
    // Comes first because the palette it returns colours every part drawn below.
    const settings::ExtendedPalette palette = sync_chat_view(w, cx);
    const uikit::Decorations decorations = window.decorations();
    const bool client = decorations.kind == uikit::Decorations::Kind::Client;
    const uikit::Tiling& tiling = decorations.tiling;

    const std::optional<uikit::FocusId> focused = window.focused();
    // Decided before this frame's page is built, so it looks at the stops that are already in the
    // window's state. The chat is left out, as it does not use this scroll box.
    ui::components::reveal_keyboard_focus(w.page_scroll, w.revealed_focus,
                                          w.page != kChatPage && focused && page_stop_focused(w, *focused), window);
    uikit::Element right;
    // Checked before the chosen page, so no page can be reached while the assistant is off, even
    // if it was open when that happened.
    if (!cx.app().read(w.hub).ai_enabled) {
        right = scrolling_page(w, locked_page(w, palette));
    } else if (w.page == kChatPage) {
        uikit::Box chat;
        // The spacer on top keeps the chat clear of the window buttons: 32 px where the program
        // draws them, which is their height, and 12 px where the system draws the frame. The zero
        // minimum height lets the chat shrink to the room left, so a long one does not stretch the
        // window's column.
        chat.id("ai-window-chat")
            .flex_col()
            .flex_1()
            .min_w(px(0))
            .h(uikit::frac(1))
            .child(uikit::Box().id("ai-window-chat-spacer").h(px(client ? kClientSpacer : kServerSpacer)).shrink_0())
            .child(uikit::Box().flex_col().flex_1().min_h(px(0)).child(
                cx.update(w.chat_view, [&](ai::ChatView& view, ai::ChatViewCx& vcx) {
                    return ui::ai_panel::render_chat_view(view, window, vcx);
                })));
        right = std::move(chat);
    } else if (w.page == kKnowledgePage) {
        right = scrolling_page(w, cx.update(w.knowledge_page, [&](knowledge_model::KnowledgePage& page,
                                                                  knowledge_model::KnowledgePageCx& pcx) {
            return ai_window::knowledge_page::render_knowledge_page(page, window, palette, pcx);
        }));
    } else if (w.page == kProvidersPage) {
        right = scrolling_page(w, render_providers_page(w, window, palette, cx));
    } else {
        // Takes every page value not matched above, so a new page without a branch of its own
        // would show the privacy page.
        right = scrolling_page(w, privacy_page(w, palette, window, cx));
    }

    // Both sides are optional ids, so a window with no focus at all compares as not focused.
    const bool search_focused = window.focused() == std::optional(cx.app().read(w.search_input).focus_handle.id());

    uikit::Box root;
    // Positioned relative so that the absolutely placed window buttons are laid out against the
    // window's own edges.
    root.id("ai-window")
        .size_full()
        .relative()
        .flex_row()
        .font_family("Inter")
        .bg(palette.slot(1))
        .text_color(palette.slot(4))
        .key_context("AiWindow")
        .on_action<settings::menus::CloseWindow>(
            [](const settings::menus::CloseWindow&, uikit::EventCx& ecx) { ecx.window().remove(); })
        .child(render_ai_chats_list(w, window, palette, search_focused, cx))
        .child(std::move(right));
    // With its own frame the program adds the buttons last, so they lie over the page, and rounds
    // the corners; with the system's frame a thin border is enough.
    if (client) {
        root.child(window_controls(palette, window));
        // In the order top left, top right, bottom right, bottom left. A corner is round only when
        // both edges that meet there are free: a window tiled on the left has two square corners
        // there and keeps 10 px on the right.
        root.rounded_corners(uikit::Corners<float>{
            !tiling.top && !tiling.left ? kCornerRadius : 0.f,
            !tiling.top && !tiling.right ? kCornerRadius : 0.f,
            !tiling.bottom && !tiling.right ? kCornerRadius : 0.f,
            !tiling.bottom && !tiling.left ? kCornerRadius : 0.f,
        });
    } else {
        root.border(1).border_color(palette.slot(7));
    }
    return ui::components::window_frame(std::move(root), palette.slot(7), window);
}

}  // namespace quillon::app::ui::ai_window::pages

// The assistant window's top-level render: its pages.
quillon::uikit::Element quillon::app::ai::window::state::AiWindow::render(uikit::Window& window,
                                                                          uikit::Ctx<AiWindow>& cx) {
    return ui::ai_window::pages::render_ai_window_pages(*this, window, cx);
}
