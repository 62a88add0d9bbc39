/*
 * Answers the assistant's calls from the main window's own state, and gives its longer work a way
 * back to the window. A host serves one update and keeps only a reference to the window and
 * perhaps its context. The link made by ai_link keeps a window link instead, and makes a new host
 * each time its function runs.
 */
#include "app/window/hosts/ai_host.h"

#include <memory>
#include <utility>

#include "app/ai/assistant_record.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "app/window/window_link.h"

namespace quillon::app::window::hosts {

ai::AssistantRecord& WindowAiHost::record() {
    return *w_.assistant;
}

scan::TabHost& WindowAiHost::tabs() {
    return w_;
}

const settings::CopyCatalog& WindowAiHost::catalog() {
    return w_.catalog;
}

const settings::Settings& WindowAiHost::settings() {
    return w_.settings;
}

ai::AiLink WindowAiHost::link() {
    return ai_link(WindowLink(w_));
}

uikit::App& WindowAiHost::app() {
    return cx_ ? cx_->app() : w_.self.app();
}

void WindowAiHost::notify() {
    // Without a context the window can only be marked for a redraw; the surrounding update has to
    // pick the mark up.
    if (cx_)
        cx_->notify();
    else
        w_.redraw();
}

ai::AiSheet* WindowAiHost::open_sheet_slot() {
    return w_.modal->get<ai::AiSheet>();
}

void WindowAiHost::show_sheet(ai::AiSheet sheet) {
    *w_.modal = std::move(sheet);
}

std::uint64_t WindowAiHost::dialog_serial() {
    return w_.modal->serial();
}

bool WindowAiHost::slot_empty() {
    return w_.modal->empty();
}

void WindowAiHost::clear_slot() {
    w_.modal->clear();
}

ai::AiLink ai_link(const WindowLink& window) {
    if (!window.is_valid()) return {};
    auto run = std::make_shared<const ai::AiLink::Run>([window](const std::function<void(ai::AiHost&)>& fn) {
        return window.update([&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
            WindowAiHost host(w, cx);
            fn(host);
            if (w.take_redraw()) cx.notify();
        });
    });
    return ai::AiLink(window.tabs(), std::move(run));
}

}  // namespace quillon::app::window::hosts
