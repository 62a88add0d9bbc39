/*
 * Carries out the knowledge page's clicks by two main routes. View flags change on the page itself
 * and need a notify to be drawn, while hub work runs inside an update of the hub handle the page
 * holds. Adding folders is the asynchronous case: the picker starts a foreground coroutine that
 * waits for the chooser with a weak hub reference, so neither page nor hub has to outlive the
 * dialog. Rescanning and pausing first fetch the indexer and client the hub holds at that moment.
 */
#include "app/ai/window/knowledge_page/page_actions.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/ai/hub/activity.h"
#include "app/ai/hub/ai_text.h"
#include "app/ai/hub/knowledge_actions.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/knowledge/folders.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ai/knowledge/service_session.h"
#include "app/settings/copy.h"
#include "core/log.h"
#include "core/path.h"
#include "lumenforge-core/lf-kb/indexer.h"
#include "lumenforge-core/lf-kb/service.h"

namespace quillon::app::ai::window::knowledge_page {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kLog = "quillon::ai";

// The hub's local indexer and its service client, as the hub holds them now.
struct KnowledgeWays {
    std::shared_ptr<lumenforge::kb::KnowledgeIndexer> indexer;
    std::shared_ptr<knowledge::KnowledgeServiceClient> client;
};

// Copies both pointers at the time of the click, so the caller's references stay valid even if the
// hub replaces its own later. Either may be null, and a hub without `knowledge` gives two nulls.
KnowledgeWays knowledge_ways(const KnowledgePage& w, KnowledgePageCx& cx) {
    const hub::AiHub& hub = cx.app().read(w.hub);
    if (!hub.knowledge) return {};
    return {hub.knowledge->local_index, hub.knowledge->shared_knowledge};
}

}  // namespace

uikit::Listener<uikit::ClickEvent> page_click(KnowledgePageCx& cx,
                                              std::function<void(KnowledgePage&, KnowledgePageCx&)> action) {
    // The listener owns `action`, which is moved into it because a click comes long after this
    // call has returned.
    return cx.listener([action = std::move(action)](KnowledgePage& w, const uikit::ClickEvent&, uikit::EventCx&,
                                                    KnowledgePageCx& wcx) { action(w, wcx); });
}

void share_knowledge(KnowledgePage& w, KnowledgePageCx& cx) {
    cx.update(w.hub, [](hub::AiHub& hub, hub::HubCx& hcx) { ai::hub::start_shared_knowledge(hub, hcx); });
}

void stop_sharing_knowledge(KnowledgePage& w, KnowledgePageCx& cx) {
    cx.update(w.hub, [](hub::AiHub& hub, hub::HubCx& hcx) { ai::hub::stop_shared_knowledge(hub, hcx); });
}

void put_off_sharing_offer(KnowledgePage& w, KnowledgePageCx& cx) {
    cx.update(w.hub, [](hub::AiHub& hub, hub::HubCx& hcx) { ai::hub::dismiss_tarnwel_offer(hub, hcx); });
}

void open_in_sibling(KnowledgePage&, KnowledgePageCx& cx) {
    cx.app().background().spawn([] {}).detach();
}

void toggle_left_out_list(KnowledgePage& w, KnowledgePageCx& cx) {
    w.excluded_open = !w.excluded_open;
    cx.notify();
}

void show_all_left_out(KnowledgePage& w, KnowledgePageCx& cx) {
    // Set rather than toggled. Hiding the list leaves this flag alone, so a list closed and opened
    // again still has it set.
    w.excluded_show_all = true;
    cx.notify();
}

void include_left_out(KnowledgePage& w, const stdfs::path& path, KnowledgePageCx& cx) {
    // Capturing `path` by reference relies on the update running the lambda before it returns.
    cx.update(w.hub, [&](hub::AiHub& hub, hub::HubCx& hcx) { ai::hub::include_skipped_folder(hub, hcx, path); });
}

void toggle_unread_list(KnowledgePage& w, const stdfs::path& root, KnowledgePageCx& cx) {
    // The vector holds a folder at most once: a root already listed is erased, another is
    // appended, so two clicks in a row bring back the first state.
    const auto shown =
        std::ranges::find_if(w.failed_lists_shown, [&](const stdfs::path& folder) { return same_path(folder, root); });
    if (shown != w.failed_lists_shown.end())
        w.failed_lists_shown.erase(shown);
    else
        w.failed_lists_shown.push_back(root);
    cx.notify();
}

void remove_root(KnowledgePage& w, const stdfs::path& root, KnowledgePageCx& cx) {
    cx.update(w.hub, [&](hub::AiHub& hub, hub::HubCx& hcx) { ai::hub::remove_knowledge_folder(hub, hcx, root); });
}

void pick_knowledge_folders(KnowledgePage& w, KnowledgePageCx& cx) {
    uikit::App& app = cx.app();
    uikit::Task<uikit::PathPromptAnswer> answer =
        app.prompt_for_paths({.files = false, .dirs = true, .multiple = true});
    // The task gets a weak hub handle and nothing of the page, which may be closed before the
    // answer comes.
    uikit::Task<void> task = knowledge_folders_picked_task(app, w.hub.downgrade(), std::move(answer));
    task.start_on(app.foreground());
    task.detach();
}

// The weak handle and the answer are taken by value and so live in the coroutine's frame across
// the wait; `app` is a reference and must outlive the task.
uikit::Task<void> knowledge_folders_picked_task(uikit::App& app, uikit::WeakHandle<hub::AiHub> hub,
                                                uikit::Task<uikit::PathPromptAnswer> answer) {
    const uikit::PathPromptAnswer chosen = co_await answer;
    // An error holds no value and goes on to the branch below; a value with no list, or an empty
    // one, ends here. The double dereference at the end therefore finds at least one folder.
    if (chosen && (!*chosen || (*chosen)->empty())) co_return;
    // Upgraded after the wait, since the hub may have gone while the chooser was open.
    const auto strong = hub.upgrade();
    if (!chosen) {
        // No chooser could be asked: the page says why and the other way to add a folder.
        QLOG_WARN(kLog, "knowledge folders not chosen: {}", chosen.error());
        if (!strong) co_return;
        app.update(*strong, [&](hub::AiHub& h, hub::HubCx& hcx) {
            const std::string text =
                settings::fill_placeholder(hub::ai_text(h.copy, "knowledge_no_chooser"), "{error}", chosen.error());
            ai::hub::add_activity(h, hcx, hub::ActivityKind::Knowledge, hub::ActivityState::Failed, text);
        });
        co_return;
    }
    if (!strong) co_return;
    app.update(*strong,
               [&](hub::AiHub& h, hub::HubCx& hcx) { ai::hub::add_chosen_folders_to_knowledge(h, hcx, **chosen); });
}

void add_current_folder(KnowledgePage& w, const stdfs::path& folder, KnowledgePageCx& cx) {
    cx.update(w.hub,
              [&](hub::AiHub& hub, hub::HubCx& hcx) { ai::hub::add_current_folder_to_knowledge(hub, hcx, folder); });
}

void rescan_knowledge(KnowledgePage& w, KnowledgePageCx& cx) {
    const KnowledgeWays ways = knowledge_ways(w, cx);
    // The local indexer comes first when both exist; the client is asked only without one.
    if (ways.indexer) {
        // An indexer whose thread has ended has nothing to wake.
        (void)ways.indexer->wake();
        return;
    }
    if (!ways.client) return;
    // The request queues behind whatever holds the client's connection (a search, a
    // status read) and may wait for the service's answer up to the receive limit: it is
    // sent in the background, its answer dropped, and the page waits for none of it.
    cx.app().background().spawn([client = ways.client] { lumenforge::kb::service_rescan(client->request()); }).detach();
}

void toggle_knowledge_pause(KnowledgePage& w, bool shown_paused, KnowledgePageCx& cx) {
    const KnowledgeWays ways = knowledge_ways(w, cx);
    // The request is the opposite of what was drawn: false shown passes true and asks for a pause.
    // Two clicks on the same drawing ask for the same state twice instead of cancelling out.
    knowledge::pause_knowledge(cx.app().background(), ways.indexer, ways.client, !shown_paused);
}

}  // namespace quillon::app::ai::window::knowledge_page
