#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/ai_host.h"
#include "app/window/fwd.h"

// The main window as the assistant's glue sees it, for the length of one update of the
// window: callers of the assistant's glue make one from the window, and from its context
// where they hold one.
namespace quillon::app::window::hosts {

class WindowAiHost final : public ai::AiHost {
public:
    explicit WindowAiHost(QuillonWindow& w) : w_(w) {}
    WindowAiHost(QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) : w_(w), cx_(&cx) {}

    // This host, for the rest of the expression that made it:
    // `ai::start_fresh_chat(ai_host(w, cx).ref())`.
    ai::AiHost& ref() { return *this; }

    ai::AssistantRecord& record() override;
    scan::TabHost& tabs() override;
    const settings::CopyCatalog& catalog() override;
    const settings::Settings& settings() override;
    ai::AiLink link() override;
    uikit::App& app() override;
    void notify() override;

    ai::AiSheet* open_sheet_slot() override;
    void show_sheet(ai::AiSheet sheet) override;
    std::uint64_t dialog_serial() override;
    bool slot_empty() override;
    void clear_slot() override;
    void focus_window(uikit::Window& window) override;

    // ---- root: the assistant's menus, its panel, the settings tool.
    bool shows_virtual_view() override;
    bool search_shown() override;
    std::vector<std::filesystem::path> selected_paths() override;
    bool dark_look() override;
    void hear_chat_view(const uikit::Handle<ai::ChatView>& view, uikit::Window& window) override;
    void show_menu_rows(std::vector<menus::OverlayMenuItem> rows) override;
    void open_apps_sheet(const std::filesystem::path& file, uikit::Window& window) override;
    bool holds_setting(const settings::SettingChoice& choice) override;
    void apply_setting(const settings::SettingChoice& choice) override;
    files::undo::UndoHistory& undo_history() override;
    void undo_last() override;

    // ---- organize and intent.
    void search_for(const std::string& query) override;

    // ---- rename and cleanup.
    files::BatchRenameState* open_batch_rename(std::vector<std::filesystem::path> paths,
                                               uikit::Window& window) override;
    void trash_items(std::vector<std::filesystem::path> items) override;

    // ---- provider form.
    uikit::Subscription on_input_changed(const uikit::Handle<ui::components::TextInput>& input,
                                         std::function<void(ai::AiHost&)> changed) override;
    void focus_next_dialog() override;

private:
    QuillonWindow& w_;
    uikit::Ctx<QuillonWindow>* cx_ = nullptr;
};

// The window's host for the assistant's glue, for the expression it is made in.
inline WindowAiHost ai_host(QuillonWindow& w) {
    return WindowAiHost(w);
}
inline WindowAiHost ai_host(QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
    return WindowAiHost(w, cx);
}

// The way back to a window and its assistant's record for the assistant's work, from a
// link to the window.
ai::AiLink ai_link(const WindowLink& window, uikit::WeakHandle<ai::AssistantRecord> assistant);

}  // namespace quillon::app::window::hosts
