#include "app/ai/apps_sheet/refresh.h"

#include <optional>
#include <utility>
#include <variant>

#include "ai/apps/catalog_answers.h"
#include "ai/apps/overlay_file.h"
#include "ai/tasks/answer_json.h"
#include "app/ai/assistant_record.h"
#include "app/ai/hub.h"
#include "app/settings/copy.h"
#include "app/window/state.h"
#include "core/ascii.h"
#include "core/log.h"

namespace quillon::app::ai::apps_sheet {
namespace {

namespace providers = lumenforge::providers;
using app::window::QuillonWindow;
using ::quillon::ai::App;
using ::quillon::ai::AppKind;
using RefreshCx = uikit::Ctx<QuillonWindow>;

constexpr std::string_view kRefreshLog = "quillon::ai";
constexpr std::string_view kPlatform = "linux";
constexpr std::string_view kNoList = "the answer has no list";
constexpr std::string_view kBadShape = "the list is not in the expected shape";

// The kind as the user text names it: the variant's name, not the answer's spelling.
std::string_view kind_variant_name(AppKind kind) {
    switch (kind) {
        case AppKind::Free:
            return "Free";
        case AppKind::Freemium:
            return "Freemium";
        case AppKind::OpenSource:
            return "OpenSource";
        case AppKind::Paid:
            return "Paid";
    }
    return "OpenSource";
}

// Equal in length and equal once A to Z are folded; every other byte as it is.
bool names_match(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

const App* first_match(std::span<const App> apps, std::string_view name) {
    for (const App& app : apps)
        if (names_match(app.name, name)) return &app;
    return nullptr;
}

void redraw(QuillonWindow& w, RefreshCx& cx) {
    w.redraw();
    cx.notify();
}

// The job is a named value: a task made inside the co_await expression does not survive
// it with this compiler.
uikit::Task<void> apps_refresh_task(uikit::App& app, SheetWindow window, RequestTask answer,
                                    AppsRefreshSnapshot snapshot) {
    RequestResult outcome = co_await std::move(answer);
    const auto reach = window.update(app, [&](QuillonWindow& w, uikit::Window& platform, RefreshCx& cx) {
        apps_catalogue_answer(w, outcome, snapshot, platform, cx);
    });
    if (!reach) QLOG_DEBUG(kRefreshLog, "apps check: window not found, answer dropped");
}

void set_selection(QuillonWindow& w, RefreshCx& cx, bool selected) {
    AppsSheet* sheet = apps_sheet_in(w.modal);
    if (!sheet || sheet->applying) return;
    for (AppReviewRow& row : sheet->review_rows) row.selected = selected;
    redraw(w, cx);
}

}  // namespace

std::string apps_refresh_user_text(const AppsRefreshSnapshot& snapshot) {
    std::string text = "File type: .";
    text += snapshot.ext;
    text += "\nPlatform: ";
    text += kPlatform;
    text += "\nListed apps:\n";
    bool first = true;
    for (const App& app : snapshot.apps) {
        if (!first) text += '\n';
        first = false;
        text += "- ";
        text += app.name;
        text += " (";
        text += kind_variant_name(app.kind);
        text += ") ";
        text += app.url;
        text += ' ';
        if (app.license) text += *app.license;
    }
    return text;
}

providers::TextRequest apps_refresh_request(const AppsRefreshSnapshot& snapshot) {
    providers::TextRequest request;
    request.system = std::string(::quillon::ai::apps_catalog_prompt());
    request.messages.push_back(
        providers::TextMessage{providers::MessageRole::User, {providers::TextPart{apps_refresh_user_text(snapshot)}}});
    request.temperature = 0.2F;
    request.json_answer = false;
    request.thinking = providers::Thinking::Unset;
    return request;
}

std::expected<std::vector<App>, std::string> read_apps_answer(std::string_view answer, std::string_view ext) {
    const std::optional<std::string_view> stretch = ::quillon::ai::extract_answer_json(answer);
    if (!stretch) return std::unexpected(std::string(kNoList));
    auto refreshed = ::quillon::ai::decode_refreshed(*stretch);
    if (!refreshed) return std::unexpected(std::string(kBadShape));
    return ::quillon::ai::apps_from_proposals(refreshed->apps, kPlatform, ext);
}

std::vector<AppReviewRow> apps_review_rows(std::span<const App> current, std::span<const App> proposed) {
    namespace change = ::quillon::ai::app_change;
    std::vector<AppReviewRow> rows;
    for (const App& offer : proposed) {
        const App* listed = first_match(current, offer.name);
        if (!listed) {
            rows.push_back({change::Added{offer}, true});
            continue;
        }
        const bool same = listed->url == offer.url && listed->kind == offer.kind && listed->license == offer.license;
        if (same) {
            if (listed->description || !offer.description) continue;
            App replacement = *listed;
            replacement.description = offer.description;
            rows.push_back({change::Updated{*listed, std::move(replacement)}, true});
            continue;
        }
        App replacement = *listed;
        replacement.url = offer.url;
        replacement.kind = offer.kind;
        replacement.license = offer.license;
        if (!replacement.description) replacement.description = offer.description;
        rows.push_back({change::Updated{*listed, std::move(replacement)}, true});
    }
    for (const App& listed : current)
        if (proposed.empty() || !first_match(proposed, listed.name)) rows.push_back({change::Removed{listed}, false});
    return rows;
}

void check_apps_with_ai(QuillonWindow& w, uikit::Window& window, RefreshCx& cx) {
    AppsSheet* sheet = apps_sheet_in(w.modal);
    if (!sheet || sheet->asking || sheet->applying) return;
    sheet->asking = true;
    sheet->note.reset();
    sheet->saved_count.reset();
    sheet->error.reset();

    AppsRefreshSnapshot snapshot{sheet->sheet_id, sheet->ext, sheet->apps};
    providers::TextRequest request = apps_refresh_request(snapshot);

    std::optional<RequestTask> reply;
    if (w.assistant->hub) {
        HubRequestStep step = on_apps_request(std::move(request), reply);
        (void)cx.update(*w.assistant->hub, [&](AiHub& hub, HubCx& hcx) { step(hub, hcx); });
    }
    if (!reply) {
        // No hub to ask (or it is gone): the same refusal as a hub without a provider.
        QLOG_WARN(kRefreshLog, "apps check: no assistant to ask");
        const RequestResult refused = std::unexpected(std::string(settings::copy_text(w.catalog, "ai", "no_provider")));
        apps_catalogue_answer(w, refused, snapshot, window, cx);
        return;
    }
    start_apps_refresh_task(cx.app(), SheetWindow(window.id()), std::move(*reply), std::move(snapshot));
    redraw(w, cx);
}

void start_apps_refresh_task(uikit::App& app, SheetWindow window, RequestTask answer, AppsRefreshSnapshot snapshot) {
    apps_refresh_task(app, window, std::move(answer), std::move(snapshot)).start_on(app.foreground()).detach();
}

void apps_catalogue_answer(QuillonWindow& w, const RequestResult& outcome, const AppsRefreshSnapshot& snapshot,
                           uikit::Window& window, RefreshCx& cx) {
    std::string up_to_date(settings::copy_text(w.catalog, "ai", "apps_up_to_date"));
    std::expected<std::vector<AppReviewRow>, std::string> rows = std::unexpected(std::string());
    if (!outcome) {
        rows = std::unexpected(outcome.error());
    } else if (auto proposed = read_apps_answer(*outcome, snapshot.ext)) {
        rows = apps_review_rows(snapshot.apps, *proposed);
    } else {
        QLOG_INFO(kRefreshLog, "apps check: {}", proposed.error());
        rows = std::unexpected(std::move(proposed.error()));
    }

    // Only the opening that asked takes the answer: rows checked against one kind's list
    // mean nothing in a sheet opened since for another.
    AppsSheet* sheet = own_apps_sheet(w.modal, snapshot.sheet_id);
    if (!sheet) {
        QLOG_DEBUG(kRefreshLog, "apps check: the sheet that asked is closed, answer dropped");
        redraw(w, cx);
        return;
    }
    sheet->asking = false;
    if (!rows) {
        sheet->note = std::move(rows.error());
    } else if (rows->empty()) {
        sheet->note = std::move(up_to_date);
    } else {
        sheet->review_rows = std::move(*rows);
        sheet->reviewing = true;
    }
    load_app_icons(w, false, window, cx);
    redraw(w, cx);
}

void select_all_changes(QuillonWindow& w, RefreshCx& cx) {
    set_selection(w, cx, true);
}

void select_no_changes(QuillonWindow& w, RefreshCx& cx) {
    set_selection(w, cx, false);
}

void toggle_change_row(QuillonWindow& w, std::size_t index, RefreshCx& cx) {
    AppsSheet* sheet = apps_sheet_in(w.modal);
    if (!sheet || sheet->applying) return;
    if (index < sheet->review_rows.size()) sheet->review_rows[index].selected = !sheet->review_rows[index].selected;
    redraw(w, cx);
}

}  // namespace quillon::app::ai::apps_sheet
