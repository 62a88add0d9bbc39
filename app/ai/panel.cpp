#include "app/ai/panel.h"

#include <algorithm>
#include <utility>

#include "app/ai/ai_host.h"
#include "app/ai/assistant_record.h"
#include "app/ai/cleanup/review.h"
#include "app/ai/hub/hub.h"
#include "app/ai/organize/request.h"
#include "app/ai/organize/survey.h"
#include "app/settings/copy.h"
#include "app/ui/components/text_input.h"
#include "uikit/app.h"
#include "uikit/frame/window.h"

namespace quillon::app::ai {
namespace {

namespace stdfs = std::filesystem;

bool assistant_on(AiHost& host) {
    return assistant_state(host.record()) == kAssistantOn;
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

SuggestionChip chip(AiHost& host, std::string_view key, std::vector<stdfs::path> paths, std::uint8_t kind) {
    return SuggestionChip{settings::copy_text(host.catalog(), "ai", key), std::move(paths), kind};
}

}  // namespace

std::uint8_t assistant_state(const AssistantRecord& assistant) {
    return assistant.status.state;
}

void open_ai_panel(AiHost& host, uikit::Window& window) {
    AssistantRecord& assistant = host.record();
    uikit::App& app = host.app();
    const bool opening = !assistant.chat_view || !assistant.panel_open;
    if (!assistant.chat_view) {
        hub::HubHandle hub = assistant.hub.value();
        const bool dark = host.dark_look();
        ChatViewHandle view =
            app.create<ChatView>([&](ChatViewCx& vcx) { return new_chat_view(hub, false, dark, window, vcx); });
        host.hear_chat_view(view, window);
        assistant.chat_view = std::move(view);
        assistant.panel_openings = 1;
    } else if (!assistant.panel_open) {
        ++assistant.panel_openings;
    }
    if (opening) {
        assistant.panel_open = true;
        app.update(*assistant.chat_view, [](ChatView& view, ChatViewCx& vcx) {
            view.about_selection = false;
            vcx.notify();
        });
    }
    focus_chat_composer(*assistant.chat_view, window, app);
    host.notify();
}

void toggle_ai_panel(AiHost& host, uikit::Window& window) {
    if (!assistant_on(host)) return;
    AssistantRecord& assistant = host.record();
    uikit::App& app = host.app();
    if (assistant.chat_view && assistant.panel_open) {
        assistant.panel_open = false;
        host.focus_window(window);
        host.notify();
        return;
    }
    const bool started_over = app.update(assistant.hub.value(), [](hub::AiHub& hub, hub::HubCx& hcx) {
        if (keeps_open_chat(hub)) return false;
        hub::start_new_chat(hub, hcx);
        return true;
    });
    if (started_over && assistant.chat_view)
        app.update(*assistant.chat_view, [](ChatView& view, ChatViewCx& vcx) { reset_chat_view(view, vcx); });
    open_ai_panel(host, window);
}

void start_folder_task(AiHost& host, std::uint8_t kind, stdfs::path folder) {
    switch (kind) {
        case kChipOrganize:
            organize::start_organize(host, std::move(folder), organize::OrganizeKind::Organize, std::nullopt);
            break;
        case kChipTidy:
            organize::start_organize(host, std::move(folder), organize::OrganizeKind::Tidy, std::nullopt);
            break;
        case kChipReorganize:
            organize::start_organize(host, std::move(folder), organize::OrganizeKind::Reorganize, std::nullopt);
            break;
        case kChipCleanup:
            cleanup::start_cleanup(host, std::move(folder));
            break;
        default:
            // Kind 0 is a question, which the chip asks itself: no task.
            break;
    }
}

bool ai_panel_has_focus(const AssistantRecord& assistant, std::optional<uikit::FocusId> focused,
                        const uikit::App& app) {
    if (!assistant.chat_view || !assistant.panel_open) return false;
    if (!focused || focused->value == 0) return false;
    return app.read(*assistant.chat_view).view_focus.id() == *focused;
}

std::optional<uikit::Handle<ui::components::TextInput>> text_field_focus_check(const AssistantRecord& assistant,
                                                                               std::optional<uikit::FocusId> focused,
                                                                               const uikit::App& app) {
    if (!assistant.chat_view || !assistant.panel_open || !focused || focused->value == 0) return std::nullopt;
    const ChatView& view = app.read(*assistant.chat_view);
    const auto holds = [&](const uikit::Handle<ui::components::TextInput>& input) {
        return input.is_valid() && app.read(input).focus_handle.id() == *focused;
    };
    if (holds(view.composer)) return view.composer;
    if (view.model_switcher && holds(view.model_switcher->query)) return view.model_switcher->query;
    return std::nullopt;
}

std::vector<SuggestionChip> suggestion_chips(AiHost& host) {
    std::vector<stdfs::path> selected = host.selected_paths();
    const bool virtual_view = host.shows_virtual_view();
    std::vector<SuggestionChip> chips;
    if (!selected.empty()) {
        const std::string_view key = selected.size() == 1 ? "suggest_summarize" : "suggest_summarize_many";
        chips.push_back(chip(host, key, std::move(selected), kChipAsk));
    } else if (!virtual_view) {
        chips.push_back(chip(host, "suggest_summarize_folder", {host.tab().folder}, kChipAsk));
    }
    if (virtual_view) return chips;
    chips.push_back(chip(host, "suggest_organize", {}, kChipOrganize));
    chips.push_back(chip(host, "suggest_tidy", {}, kChipTidy));
    chips.push_back(chip(host, "suggest_cleanup", {}, kChipCleanup));
    return chips;
}

}  // namespace quillon::app::ai
