#include "app/ai/panel.h"

#include <algorithm>
#include <utility>

#include "app/ai/assistant_record.h"
#include "app/ai/cleanup/review.h"
#include "app/ai/hub/hub.h"
#include "app/ai/organize/request.h"
#include "app/browse/search_shown.h"
#include "app/settings/copy.h"
#include "app/ui/components/text_input.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/hosts/chat_view_events.h"
#include "app/window/panes/view_ops.h"
#include "app/window/state.h"
#include "uikit/app.h"
#include "uikit/frame/window.h"

namespace quillon::app::ai {
namespace {

namespace stdfs = std::filesystem;
using window::QuillonWindow;

bool assistant_on(const QuillonWindow& w) {
    return assistant_state(w) == kAssistantOn;
}

// Whether the open chat stays when the panel opens again: kept while an answer is being
// written or a folder task still works, and when nothing of the user's is in it.
bool keeps_open_chat(const hub::AiHub& hub) {
    if (hub.answer_control && hub.answer_started) return true;
    if (hub.task && hub.task->stage != hub::TaskStage::Ready && hub.task->stage != hub::TaskStage::Failed) return true;
    const bool asked = std::ranges::any_of(hub.chat.messages, [](const ::quillon::ai::ChatMessage& m) {
        return m.who == ::quillon::ai::ChatAuthor::User;
    });
    return !asked && hub.chat.attached.empty();
}

SuggestionChip chip(const QuillonWindow& w, std::string_view key, std::vector<stdfs::path> paths, std::uint8_t kind) {
    return SuggestionChip{settings::copy_text(w.catalog, "ai", key), std::move(paths), kind};
}

}  // namespace

std::uint8_t assistant_state(const QuillonWindow& w) {
    return w.assistant->status.state;
}

void open_ai_panel(QuillonWindow& w, uikit::Window& window, PanelWindowCx& cx) {
    const bool opening = !w.assistant->chat_view || !w.assistant->panel_open;
    if (!w.assistant->chat_view) {
        hub::HubHandle hub = w.assistant->hub.value();
        const bool dark = w.theme == settings::Theme::dark;
        ChatViewHandle view =
            cx.app().create<ChatView>([&](ChatViewCx& vcx) { return new_chat_view(hub, false, dark, window, vcx); });
        w.assistant->chat_view_events = cx.subscribe<ChatViewEvent>(
            view, [window_id = window.id()](QuillonWindow& self, const ChatViewHandle&, const ChatViewEvent& event,
                                            PanelWindowCx& wcx) {
                if (uikit::Window* platform_window = wcx.app().window(window_id))
                    window::hosts::on_chat_view_event(self, event, *platform_window, wcx);
            });
        w.assistant->chat_view = std::move(view);
        w.assistant->panel_openings = 1;
    } else if (!w.assistant->panel_open) {
        ++w.assistant->panel_openings;
    }
    if (opening) {
        w.assistant->panel_open = true;
        cx.update(*w.assistant->chat_view, [](ChatView& view, ChatViewCx& vcx) {
            view.about_selection = false;
            vcx.notify();
        });
    }
    focus_chat_composer(*w.assistant->chat_view, window, cx.app());
    cx.notify();
}

void toggle_ai_panel(QuillonWindow& w, uikit::Window& window, PanelWindowCx& cx) {
    if (!assistant_on(w)) return;
    if (w.assistant->chat_view && w.assistant->panel_open) {
        w.assistant->panel_open = false;
        window.focus(w.focus);
        cx.notify();
        return;
    }
    const bool started_over = cx.update(w.assistant->hub.value(), [](hub::AiHub& hub, hub::HubCx& hcx) {
        if (keeps_open_chat(hub)) return false;
        hub::start_new_chat(hub, hcx);
        return true;
    });
    if (started_over && w.assistant->chat_view)
        cx.update(*w.assistant->chat_view, [](ChatView& view, ChatViewCx& vcx) { reset_chat_view(view, vcx); });
    open_ai_panel(w, window, cx);
}

void start_folder_task(QuillonWindow& w, std::uint8_t kind, stdfs::path folder, PanelWindowCx& cx) {
    switch (kind) {
        case kChipOrganize:
            organize::start_organize(w, std::move(folder), organize::OrganizeKind::Organize, std::nullopt, cx);
            break;
        case kChipTidy:
            organize::start_organize(w, std::move(folder), organize::OrganizeKind::Tidy, std::nullopt, cx);
            break;
        case kChipReorganize:
            organize::start_organize(w, std::move(folder), organize::OrganizeKind::Reorganize, std::nullopt, cx);
            break;
        case kChipCleanup:
            cleanup::start_cleanup(app::window::hosts::ai_host(w, cx).ref(), std::move(folder));
            break;
        default:
            // Kind 0 is a question, which the chip asks itself: no task.
            break;
    }
}

bool ai_panel_has_focus(const QuillonWindow& w, std::optional<uikit::FocusId> focused, const uikit::App& app) {
    if (!w.assistant->chat_view || !w.assistant->panel_open) return false;
    if (!focused || focused->value == 0) return false;
    return app.read(*w.assistant->chat_view).view_focus.id() == *focused;
}

std::optional<uikit::Handle<ui::components::TextInput>> text_field_focus_check(const QuillonWindow& w,
                                                                               std::optional<uikit::FocusId> focused,
                                                                               const uikit::App& app) {
    if (!w.assistant->chat_view || !w.assistant->panel_open || !focused || focused->value == 0) return std::nullopt;
    const ChatView& view = app.read(*w.assistant->chat_view);
    const auto holds = [&](const uikit::Handle<ui::components::TextInput>& input) {
        return input.is_valid() && app.read(input).focus_handle.id() == *focused;
    };
    if (holds(view.composer)) return view.composer;
    if (view.model_switcher && holds(view.model_switcher->query)) return view.model_switcher->query;
    return std::nullopt;
}

std::vector<SuggestionChip> suggestion_chips(const QuillonWindow& w) {
    std::vector<stdfs::path> selected = window::panes::selected_paths(w);
    const bool virtual_view = browse::shows_virtual_view(w, w.tab.id);
    std::vector<SuggestionChip> chips;
    if (!selected.empty()) {
        const std::string_view key = selected.size() == 1 ? "suggest_summarize" : "suggest_summarize_many";
        chips.push_back(chip(w, key, std::move(selected), kChipAsk));
    } else if (!virtual_view) {
        chips.push_back(chip(w, "suggest_summarize_folder", {w.tab.folder}, kChipAsk));
    }
    if (virtual_view) return chips;
    chips.push_back(chip(w, "suggest_organize", {}, kChipOrganize));
    chips.push_back(chip(w, "suggest_tidy", {}, kChipTidy));
    chips.push_back(chip(w, "suggest_cleanup", {}, kChipCleanup));
    return chips;
}

}  // namespace quillon::app::ai
