/*
 * Opens the AI window, or activates the one already open, and carries out what its pages ask for.
 * open_ai_window builds the AiWindow entity around the global hub and subscribes it to its chat
 * view, the hub and the search field. Chat view events then reach on_chat_view_event, which passes
 * them to the hub, switches the page or calls into the linked main window, while hub changes reach
 * refresh_saved_chats. The saved chats are cached in the entity next to a snapshot of their
 * folder; group_saved_chats filters and groups them, and chats_list_keys moves through the visible
 * ids.
 */
#include "app/ai/window/ai_window.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "ai/config.h"
#include "app/ai/assistant_record.h"
#include "app/ai/chat_state.h"
#include "app/ai/hub/ai_text.h"
#include "app/ai/hub/model_switcher.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/main_window_calls.h"
#include "app/ai/panel.h"
#include "app/ai/settings_tool.h"
#include "app/ai/window/state/chats.h"
#include "app/ai/window/state/providers.h"
#include "app/settings/copy.h"
#include "app/settings/icons/logo.h"
#include "app/settings/theme.h"
#include "app/ui/components/text_input.h"
#include "core/log.h"
#include "core/sys/time.h"
#include "core/unicode.h"
#include "lumenforge-core/lf-providers/provider_spec.h"
#include "uikit/frame/window.h"

// The window's entity, what its listeners do and what its chats list and providers page
// read, defined here with the window's opening; the pages draw them.
namespace quillon::app::ai::window {
namespace state {

using hub::ai_text;
namespace {

// The Julian day number of 1970-01-01.
constexpr std::int64_t kEpochJulianDay = 2'440'588;

namespace stdfs = std::filesystem;

// The hub calls take the folder as text, with an empty string meaning that there is none.
std::string folder_text(const std::optional<stdfs::path>& folder) {
    return folder ? folder->string() : std::string();
}

std::optional<uikit::WindowId> linked_window(const AiWindow& w, uikit::App& app) {
    const std::optional<hub::HubWindowLink> link = live_hub_window(app, w.hub);
    return link ? std::optional(link->id()) : std::nullopt;
}

void redraw(AiWindowCx& cx) {
    cx.notify();
}

}  // namespace

// Gives none both when the hub has no linked window and when no MainWindowCalls are available, so
// callers handle these cases like a window that shows no folder.
std::optional<stdfs::path> main_window_folder(const hub::HubHandle& hub, uikit::App& app) {
    const hub::AiHub& h = app.read(hub);
    if (!h.window) return std::nullopt;
    const MainWindowCalls* calls = main_window_calls(app);
    if (!calls) return std::nullopt;
    return calls->shown_folder(app, h.window->id());
}

// Takes a snapshot of names, sizes and modification times that refresh_saved_chats compares to
// tell whether the chats must be listed again. No chat is opened for it. A folder that is absent
// or cannot be read gives a snapshot without entries.
ChatsFolderState read_chats_folder_state(const std::optional<stdfs::path>& folder) {
    ChatsFolderState state{folder, {}};
    if (!folder) return state;
    std::error_code ec;
    stdfs::directory_iterator it(*folder, ec);
    for (; !ec && it != stdfs::directory_iterator(); it.increment(ec)) {
        ChatsFolderEntry entry{it->path().filename().string(), 0, {}};
        // Kept apart from `ec`, which controls the loop: a file that vanishes or cannot be
        // examined must not end the walk over the others.
        std::error_code entry_ec;
        // Anything but a regular file keeps size 0.
        if (it->is_regular_file(entry_ec)) entry.size = it->file_size(entry_ec);
        entry.modified = it->last_write_time(entry_ec);
        state.entries.push_back(std::move(entry));
    }
    // A directory iterator yields entries in no particular order. Without the sort, two snapshots
    // of an unchanged folder could compare unequal.
    std::ranges::sort(state.entries, {}, &ChatsFolderEntry::name);
    return state;
}

void on_chat_view_event(AiWindow& w, const ChatViewEvent& event, AiWindowCx& cx) {
    uikit::App& app = cx.app();
    // Read once, before the dispatch, so that whichever branch runs works with the folder shown at
    // the time of the event.
    const std::optional<stdfs::path> folder = main_window_folder(w.hub, app);
    // The branches are chosen at compile time by the event's type. The static_assert in the last
    // one names the events deliberately ignored here, so a new alternative in ChatViewEvent fails
    // to compile until it gets a branch or joins that list.
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            namespace ev = chat_view_event;
            if constexpr (std::is_same_v<E, ev::Ask>) {
                hub::on_ask(app, w.hub, e.text, folder_text(folder), e.paths);
            } else if constexpr (std::is_same_v<E, ev::Retry>) {
                hub::on_retry(app, w.hub, folder_text(folder));
            } else if constexpr (std::is_same_v<E, ev::KnowledgeChoice>) {
                hub::on_knowledge_ask_choice(app, w.hub, e.enable, folder_text(folder));
            } else if constexpr (std::is_same_v<E, ev::OpenSettings>) {
                show_page(w, kProvidersPage, cx);
            } else if constexpr (std::is_same_v<E, ev::KnowledgeSetup>) {
                show_page(w, kKnowledgePage, cx);
            } else if constexpr (std::is_same_v<E, ev::AcceptSettingChange>) {
                answer_setting_card(app, w.hub, kApplySettingsAnswer);
            } else if constexpr (std::is_same_v<E, ev::DeclineSettingChange>) {
                answer_setting_card(app, w.hub, kDeclineSettingsAnswer);
            } else if constexpr (std::is_same_v<E, ev::UndoSettingChange>) {
                answer_setting_card(app, w.hub, kUndoSettingsAnswer);
            } else if constexpr (std::is_same_v<E, ev::StartTask>) {
                const std::optional<uikit::WindowId> linked = linked_window(w, app);
                const MainWindowCalls* calls = main_window_calls(app);
                // Starting a task needs a live main window, its shown folder and the call table.
                // If one is missing, the event is dropped without a message.
                if (!linked || !folder || !calls) return;
                calls->start_folder_task(app, *linked, e.kind, *folder);
                calls->bring_to_front(app, *linked);
            } else if constexpr (std::is_same_v<E, ev::StartTaskIn>) {
                const std::optional<uikit::WindowId> linked = linked_window(w, app);
                const MainWindowCalls* calls = main_window_calls(app);
                if (!linked || !calls) return;
                // Unlike StartTask, the folder comes from the event, so this works even when the
                // main window shows none.
                calls->start_folder_task(app, *linked, e.kind, stdfs::path(e.folder));
                calls->bring_to_front(app, *linked);
            } else if constexpr (std::is_same_v<E, ev::OpenPath>) {
                const std::optional<uikit::WindowId> linked = linked_window(w, app);
                const MainWindowCalls* calls = main_window_calls(app);
                if (!linked || !calls) return;
                calls->reveal(app, *linked, stdfs::path(e.path));
                calls->bring_to_front(app, *linked);
            } else {
                // Close, Escape, PopOut and ToggleExpand concern the main window's panel.
                static_assert(std::is_same_v<E, ev::Close> || std::is_same_v<E, ev::Escape> ||
                              std::is_same_v<E, ev::PopOut> || std::is_same_v<E, ev::ToggleExpand>);
            }
        },
        event);
}

// Copies the main window's state into the chat view and returns the palette for the same dark
// flag, so the view and its surroundings agree. Chips and selection are replaced on each call:
// without a live linked window both become empty, and nothing stale from an earlier window
// remains.
settings::ExtendedPalette sync_chat_view(AiWindow& w, AiWindowCx& cx) {
    uikit::App& app = cx.app();
    const bool dark = app.read(w.hub).dark;
    std::optional<stdfs::path> folder = main_window_folder(w.hub, app);
    std::vector<SuggestionChip> chips;
    std::vector<stdfs::path> selected;
    const MainWindowCalls* calls = main_window_calls(app);
    if (const std::optional<uikit::WindowId> linked = linked_window(w, app); linked && calls) {
        const bool read = calls->read_chips_and_selection(app, *linked, chips, selected);
        // A failed read may have filled part of the two lists, so both are emptied rather than
        // shown incomplete.
        if (!read) {
            chips.clear();
            selected.clear();
        }
    }
    app.update(w.chat_view, [&](ChatView& view, ChatViewCx&) {
        view.suggestions = std::move(chips);
        set_listed_paths(view, std::move(selected), std::move(folder));
        view.dark = dark;
    });
    return settings::extended_palette(dark);
}

// Runs on each hub notification, many of which need not concern the chats. Comparing folder
// snapshots limits list_saved_chats to the times when something on disk changed. The redraw
// happens regardless, since other hub state may have changed.
void refresh_saved_chats(AiWindow& w, AiWindowCx& cx) {
    ChatsFolderState now = read_chats_folder_state(cx.app().read(w.hub).chats_dir);
    if (now != w.saved_chats_source) {
        // Must come before the next line, which moves `now` and its folder away.
        w.saved_chats = ::quillon::ai::list_saved_chats(now.folder);
        w.saved_chats_source = std::move(now);
    }
    redraw(cx);
}

void show_page(AiWindow& w, std::uint8_t page, AiWindowCx& cx) {
    w.page = page;
    redraw(cx);
}

void show_knowledge_page(AiWindow& w, AiWindowCx& cx) {
    show_page(w, kKnowledgePage, cx);
}

// Fills the rename field with the chat's current title and focuses it, so typing can start at
// once. An id that is not in saved_chats leaves the field empty.
void start_chat_rename(AiWindow& w, const std::string& id, uikit::Window& window, AiWindowCx& cx) {
    std::string title;
    for (const ::quillon::ai::ChatSummary& chat : w.saved_chats)
        if (chat.id == id) title = chat.title;
    w.chat_menu.reset();
    w.renaming = id;
    cx.update(w.rename_input, [&](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
        input.set_text(title, icx);
    });
    ui::components::focus_search_input(window, w.rename_input);
    redraw(cx);
}

// Only records which chat the question is about; nothing is deleted here. Closing the menu first
// keeps it from staying open beside the question.
void ask_chat_delete(AiWindow& w, std::string id, AiWindowCx& cx) {
    w.chat_menu.reset();
    w.delete_ask = std::move(id);
    redraw(cx);
}

void ask_clear_all(AiWindow& w, AiWindowCx& cx) {
    w.confirm_clear_all = true;
    redraw(cx);
}

void cancel_clear_all(AiWindow& w, AiWindowCx& cx) {
    w.confirm_clear_all = false;
    redraw(cx);
}

// The flag is cleared before the hub is called, so the question is already gone if the hub's
// change leads to a redraw.
void clear_all_confirmed(AiWindow& w, AiWindowCx& cx) {
    w.confirm_clear_all = false;
    hub::on_clear_all_chats(cx.app(), w.hub);
    redraw(cx);
}

void toggle_privacy(AiWindow& w, bool shown, AiWindowCx& cx) {
    // The window is not redrawn directly here: when the hub notifies, hub_watch runs
    // refresh_saved_chats, which does so.
    cx.update(w.hub, [shown](hub::AiHub& hub, hub::HubCx& hcx) { hub::toggle_privacy_mode(hub, hcx, shown); });
}

void toggle_mcp_sharing(AiWindow& w, bool shown, AiWindowCx& cx) {
    cx.update(w.hub, [shown](hub::AiHub& hub, hub::HubCx& hcx) { hub::toggle_mcp(hub, hcx, shown); });
}

void remove_folder_rule(AiWindow& w, const stdfs::path& path, AiWindowCx& cx) {
    // The qualification is needed because this function has the same name and would be found
    // first. Here `ai` is quillon::app::ai; the other `ai` namespace is written ::quillon::ai in
    // this code.
    cx.update(w.hub, [&](hub::AiHub& hub, hub::HubCx& hcx) { ai::hub::remove_folder_rule(hub, hcx, path); });
}

ChatsListTime system_chats_list_time() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    std::int64_t now = std::chrono::floor<std::chrono::seconds>(since_epoch).count();
    // A clock set before 1970 gives a negative count, which is raised to 0.
    if (now < 0) now = 0;
    return ChatsListTime{now, ::quillon::local_utc_offset(now, ::quillon::UtcOffset{})};
}

// Turns a Unix time into the number of its local calendar day, so subtracting two results counts
// midnights passed, not spans of 24 hours. Times out of range or without a local date give 0,
// which lies so far back that group_saved_chats files such a chat under older.
std::int64_t chat_day_number(::quillon::UtcOffset offset, std::int64_t t) {
    if (t < kFirstChatSecond || t > kLastChatSecond) return 0;
    const std::optional<::quillon::DateTime> local = ::quillon::local_datetime_of(t, offset);
    if (!local) return 0;
    const std::chrono::year_month_day date{std::chrono::year(local->year),
                                           std::chrono::month(static_cast<unsigned>(local->month)),
                                           std::chrono::day(static_cast<unsigned>(local->day))};
    // sys_days counts from 1970-01-01, so 1970-01-02 gives 1 + 2440588 = 2440589.
    return std::chrono::sys_days(date).time_since_epoch().count() + kEpochJulianDay;
}

std::string_view chat_group_key(ChatGroup group) {
    switch (group) {
        case ChatGroup::today:
            return "today";
        case ChatGroup::yesterday:
            return "yesterday";
        case ChatGroup::this_week:
            return "this_week";
        case ChatGroup::older:
            return "older";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new group is left out.
    return "older";
}

// `groups` holds pointers into `chats`, so the summaries must outlive the result and must not be
// moved meanwhile. `lowered_query` has to be lowercased by the caller, as only the titles are
// lowered here; an empty query keeps every chat. visible_ids follows the input order, whatever
// group each chat lands in.
SavedChatGroups group_saved_chats(std::span<const ::quillon::ai::ChatSummary> chats, std::string_view lowered_query,
                                  std::int64_t now, ::quillon::UtcOffset offset) {
    SavedChatGroups out;
    const std::int64_t today = chat_day_number(offset, now);
    for (const ::quillon::ai::ChatSummary& chat : chats) {
        if (!lowered_query.empty() && unicode::to_lower_full(chat.title).find(lowered_query) == std::string::npos)
            continue;
        // A chat from 23:59 is one day old at 00:01, and so counts as yesterday after two minutes.
        // Both days use the same offset, the one passed in, even if another applied when the chat
        // was saved.
        const std::int64_t days = today - chat_day_number(offset, chat.updated);
        ChatGroup group = ChatGroup::older;
        // A chat dated in the future gives a negative difference and counts as today. Differences
        // of 2 to 6 fall into this_week, and from 7 on the group stays older.
        if (days <= 0)
            group = ChatGroup::today;
        else if (days == 1)
            group = ChatGroup::yesterday;
        else if (days <= 6)
            group = ChatGroup::this_week;
        out.groups[static_cast<std::size_t>(group)].push_back(&chat);
        out.visible_ids.push_back(chat.id);
    }
    return out;
}

std::string clear_all_question(const AiWindow& w) {
    return settings::fill_placeholder(settings::counted_str(w.copy, "ai", "clear_all_confirm", w.saved_chats.size()),
                                      "{count}", std::to_string(w.saved_chats.size()));
}

// Handles one key for the chats list and returns whether the key was used up. `visible_ids` must
// be the ids currently listed, since the highlight is a position in them and not a chat id.
bool chats_list_keys(AiWindow& w, std::span<const std::string> visible_ids, std::string_view key, AiWindowCx& cx) {
    const std::size_t n = visible_ids.size();
    if (n == 0) return false;
    // No highlight is treated as row 0.
    const std::size_t h = w.highlighted_chat.value_or(0);
    bool stop = false;
    if (key == "up") {
        // The index is unsigned, so the step up from row 0 is held at 0 instead of wrapping round
        // to a huge number.
        w.highlighted_chat = static_cast<std::uint32_t>(h == 0 ? 0 : h - 1);
        stop = true;
    } else if (key == "down") {
        // Held at the last row: with three chats, repeated presses go from 0 to 1 to 2 and stay at
        // 2.
        w.highlighted_chat = static_cast<std::uint32_t>(std::min(h + 1, n - 1));
        stop = true;
    } else if (key == "enter" || key == "return") {
        // The highlight can outlast a longer list, for example when a search has since narrowed
        // it, so the index is checked before use. The key still counts as handled.
        if (h < n) {
            w.page = kChatPage;
            hub::on_open_chat(cx.app(), w.hub, visible_ids[h]);
        }
        stop = true;
    } else if (key == "delete" || key == "backspace") {
        if (h < n) w.delete_ask = visible_ids[h];
        stop = true;
    } else if (key == "escape") {
        // Read before the flag is cleared. Escape is used up only when it closes the clear-all
        // question; otherwise the caller may act on it.
        stop = w.confirm_clear_all;
        w.confirm_clear_all = false;
    }
    cx.notify();
    return stop;
}

std::vector<ProviderRowView> provider_rows(const hub::ProvidersPageState& state, const settings::CopyCatalog& copy) {
    const std::string local = ai_text(copy, "on_this_computer");
    const std::string online = ai_text(copy, "online");
    std::vector<ProviderRowView> rows;
    rows.reserve(state.settings.providers.size());
    for (const ::quillon::ai::ProviderConfig& provider : state.settings.providers) {
        ProviderRowView row;
        row.id = provider.id;
        row.model = provider.model;
        row.title = std::string(hub::provider_kind_label(provider.kind));
        row.subtitle =
            provider.model + " \u00b7 " + (lumenforge::providers::is_local_kind(provider.kind) ? local : online);
        // Compared by id, not by kind or model, as two providers may share those. When no provider
        // is in chat, no row is marked.
        row.in_chat = state.in_chat && state.in_chat->id == provider.id;
        rows.push_back(std::move(row));
    }
    return rows;
}

void manage_providers(AiWindow& w, AiWindowCx& cx) {
    const auto linked = live_hub_window(cx.app(), w.hub);
    const MainWindowCalls* calls = main_window_calls(cx.app());
    // A window that has closed runs nothing.
    if (linked && calls) calls->show_assistant_settings(cx.app(), linked->id());
}

// The first request for an id inserts an invalid handle, which is replaced in place through the
// reference. Later requests get the stored handle back, so an element keeps its focus identity
// from one drawing to the next.
uikit::FocusHandle page_stop(AiWindow& w, const uikit::ElementId& id, uikit::App& app) {
    uikit::FocusHandle& focus = w.page_focus[id];
    if (!focus.is_valid()) focus = app.focus_handle();
    return focus;
}

}  // namespace state

namespace {

namespace stdfs = std::filesystem;
using state::AiWindow;
using state::AiWindowCx;

constexpr std::string_view kLog = "quillon::ai_window";

}  // namespace

std::optional<uikit::WindowHandle<AiWindow>> find_ai_window(uikit::App& app) {
    // A window counts as the AI window when its root entity is an AiWindow, so no separate record
    // of the open window has to be kept in step. The first match is returned.
    for (const uikit::AnyWindowHandle& handle : app.windows())
        if (handle.root<AiWindow>(app)) return uikit::WindowHandle<AiWindow>(handle.id());
    return std::nullopt;
}

void open_ai_window(uikit::App& app) {
    if (const auto open = find_ai_window(app)) {
        app.platform().activate(open->id());
        return;
    }
    const std::optional<hub::HubHandle> global = global_ai_hub(app);
    // Everything in the window works through the hub, so without a valid one no window is opened.
    if (!global || !global->is_valid()) return;
    hub::HubHandle hub = *global;

    uikit::WindowOptions options;
    options.size = state::kAiWindowSize;
    for (const uikit::Display& display : app.displays()) {
        if (!display.is_primary) continue;
        // The default size is cut to the primary display, each side on its own: a 700-high display
        // limits the height to 700 at most and leaves a width that fits alone. With no primary
        // display listed, the default stands.
        options.size.width = std::min(options.size.width, display.bounds.size.width);
        options.size.height = std::min(options.size.height, display.bounds.size.height);
    }
    options.min_size = state::kAiWindowMinSize;
    options.app_id = "quillon";
    options.icon = settings::icons::x11_window_icon();
    options.decorations = uikit::DecorationsRequest::Client;
    options.focus = true;
    options.show = true;
    auto opened = app.open_window<AiWindow>(options, [&](uikit::Window& window, uikit::App& a) {
        window.set_title(fmt::format("{} AI", settings::kProductName));
        return a.create<AiWindow>([&](AiWindowCx& cx) {
            const bool dark = a.read(hub).dark;
            ChatViewHandle view =
                a.create<ChatView>([&](ChatViewCx& vcx) { return new_chat_view(hub, true, dark, window, vcx); });
            AiWindow w;
            w.hub = hub;
            w.chat_view = view;
            // The listeners capture nothing, because they run long after this function has
            // returned; they get the entity as `self`. The subscription is stored in the entity
            // and so lasts as long as it does.
            w.chat_view_events = cx.template subscribe<ChatViewEvent>(
                view, [](AiWindow& self, const ChatViewHandle&, const ChatViewEvent& event, AiWindowCx& wcx) {
                    on_chat_view_event(self, event, wcx);
                });
            w.hub_watch = cx.observe(
                hub, [](AiWindow& self, const hub::HubHandle&, AiWindowCx& wcx) { refresh_saved_chats(self, wcx); });
            w.search_input = ui::components::new_text_input(a);
            // Typing only asks for a redraw; the query is not stored or applied at this point.
            w.search_events = cx.template subscribe<ui::components::InputChanged>(
                w.search_input, [](AiWindow&, const uikit::Handle<ui::components::TextInput>&,
                                   const ui::components::InputChanged&, AiWindowCx& wcx) { wcx.notify(); });
            w.rename_input = ui::components::new_text_input(a);
            focus_chat_composer(view, window, a);
            a.update(view, [](ChatView& v, ChatViewCx& vcx) {
                v.about_selection = false;
                vcx.notify();
            });
            const std::optional<stdfs::path> chats_dir = a.read(hub).chats_dir;
            // The snapshot is taken before the listing. If a chat file changes in between, the
            // snapshot is the older of the two, so the next refresh sees a difference and lists
            // again. In the reverse order that change would go unnoticed.
            w.saved_chats_source = state::read_chats_folder_state(chats_dir);
            w.saved_chats = ::quillon::ai::list_saved_chats(chats_dir);
            // Must be loaded before the knowledge page is created, which is given w.copy just
            // below.
            w.copy = settings::load_copy_catalog();
            w.knowledge_page = a.create<knowledge_page::KnowledgePage>([&](knowledge_page::KnowledgePageCx&) {
                return knowledge_page::KnowledgePage{.hub = hub, .copy = w.copy, .failed_lists_shown = {}};
            });
            w.focus_handle = a.focus_handle();
            return w;
        });
    });
    // A failure is only logged at debug level, so the caller learns nothing of it.
    if (!opened) {
        QLOG_DEBUG(kLog, "the AI window did not open: {}", opened.error());
        return;
    }
    app.platform().activate(opened->id());
}

}  // namespace quillon::app::ai::window
