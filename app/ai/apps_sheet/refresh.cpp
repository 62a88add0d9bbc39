/*
 * Runs a check of the listed apps against a model's answer and turns the differences into rows the
 * user can select. A press marks the sheet as asking, copies its list into a snapshot and sends a
 * request built from that copy. A detached task awaits the reply and passes it, with the snapshot,
 * to the function that ends the check; a request that could not be made ends there too, so the
 * asking mark is cleared on both paths. The sheet is found again by its number at the end, since
 * it may have been closed or replaced meanwhile.
 */
#include "app/ai/apps_sheet/refresh.h"

#include <optional>
#include <utility>
#include <variant>

#include "ai/apps/catalog_answers.h"
#include "ai/apps/overlay_file.h"
#include "ai/tasks/answer_json.h"
#include "app/ai/hub/hub.h"
#include "app/settings/copy.h"
#include "core/ascii.h"
#include "core/log.h"

namespace quillon::app::ai::apps_sheet {
namespace {

namespace providers = lumenforge::providers;
using ::quillon::ai::App;
using ::quillon::ai::AppKind;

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

// The result points into `apps` and is good only while that storage stays unchanged. With two
// listed apps of one name, the earlier one is found.
const App* first_match(std::span<const App> apps, std::string_view name) {
    for (const App& app : apps)
        if (names_match(app.name, name)) return &app;
    return nullptr;
}

// The job is a named value: a task made inside the co_await expression does not survive
// it with this compiler.
uikit::Task<void> apps_refresh_task(SheetLink link, hub::RequestTask answer, AppsRefreshSnapshot snapshot) {
    // The parameters are taken by value so that they live in the coroutine's frame across this
    // wait; the caller has returned long before the answer comes.
    hub::RequestResult outcome = co_await std::move(answer);
    const bool reached = link.run([&](SheetHost& host) { apps_catalogue_answer(host, outcome, snapshot); });
    if (!reached) QLOG_DEBUG(kRefreshLog, "apps check: window not found, answer dropped");
}

void set_selection(SheetHost& host, bool selected) {
    AppsSheet* sheet = host.open_sheet();
    // A running save already holds its own copy of the selected changes, so altering the selection
    // now would show something other than what is being saved.
    if (!sheet || sheet->applying) return;
    for (AppReviewRow& row : sheet->review_rows) row.selected = selected;
    host.redraw();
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
        // The space before the license is written either way, so an app without one ends its line
        // in a space after the link.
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
    // No JSON mode is requested: read_apps_answer looks for the list within the reply's text.
    request.json_answer = false;
    request.thinking = providers::Thinking::Unset;
    return request;
}

std::expected<std::vector<App>, std::string> read_apps_answer(std::string_view answer, std::string_view ext) {
    // The two failures stay apart: no stretch of JSON found at all, or one found that does not
    // decode. Both texts can end up as the sheet's note.
    const std::optional<std::string_view> stretch = ::quillon::ai::extract_answer_json(answer);
    if (!stretch) return std::unexpected(std::string(kNoList));
    auto refreshed = ::quillon::ai::decode_refreshed(*stretch);
    if (!refreshed) return std::unexpected(std::string(kBadShape));
    return ::quillon::ai::apps_from_proposals(refreshed->apps, kPlatform, ext);
}

// With A and B listed, and "a" with a new link and C proposed, the rows are an update of A, an
// addition of C and an unselected removal of B.
std::vector<AppReviewRow> apps_review_rows(std::span<const App> current, std::span<const App> proposed) {
    namespace change = ::quillon::ai::app_change;
    std::vector<AppReviewRow> rows;
    for (const App& offer : proposed) {
        const App* listed = first_match(current, offer.name);
        if (!listed) {
            rows.push_back({change::Added{offer}, true});
            continue;
        }
        // The description is left out of this comparison, so a reworded one alone makes no row.
        const bool same = listed->url == offer.url && listed->kind == offer.kind && listed->license == offer.license;
        if (same) {
            // With link, kind and license equal, a row is still made when the listed app has no
            // description and the proposal brings one. A description already there is kept.
            if (listed->description || !offer.description) continue;
            App replacement = *listed;
            replacement.description = offer.description;
            rows.push_back({change::Updated{*listed, std::move(replacement)}, true});
            continue;
        }
        // Starting from the listed app keeps its own spelling of the name and every field the
        // proposal does not replace.
        App replacement = *listed;
        replacement.url = offer.url;
        replacement.kind = offer.kind;
        replacement.license = offer.license;
        if (!replacement.description) replacement.description = offer.description;
        rows.push_back({change::Updated{*listed, std::move(replacement)}, true});
    }
    // Removals come last and unselected, so an app the answer merely left out stays listed unless
    // the user picks its row.
    for (const App& listed : current)
        if (proposed.empty() || !first_match(proposed, listed.name)) rows.push_back({change::Removed{listed}, false});
    return rows;
}

void check_apps_with_ai(SheetHost& host) {
    AppsSheet* sheet = host.open_sheet();
    if (!sheet || sheet->asking || sheet->applying) return;
    // Set before the request goes out, so a second press is turned away by the check above.
    // apps_catalogue_answer clears it.
    sheet->asking = true;
    sheet->note.reset();
    sheet->saved_count.reset();
    sheet->error.reset();

    AppsRefreshSnapshot snapshot{sheet->sheet_id, sheet->ext, sheet->apps};
    providers::TextRequest request = apps_refresh_request(snapshot);

    // Filled in by the step when it runs in the hub's update; still empty afterwards means no
    // request was started.
    std::optional<hub::RequestTask> reply;
    if (hub::HubHandle* handle = host.hub()) {
        hub::HubRequestStep step = hub::on_apps_request(std::move(request), reply);
        (void)host.app().update(*handle, [&](hub::AiHub& hub, hub::HubCx& hcx) { step(hub, hcx); });
    }
    if (!reply) {
        // No hub to ask (or it is gone): the same refusal as a hub without a provider.
        QLOG_WARN(kRefreshLog, "apps check: no assistant to ask");
        const hub::RequestResult refused =
            std::unexpected(std::string(settings::copy_text(host.catalog(), "ai", "no_provider")));
        // Going through the common end clears the asking mark, shows the refusal as the note and
        // redraws, so nothing more is needed before returning.
        apps_catalogue_answer(host, refused, snapshot);
        return;
    }
    start_apps_refresh_task(host.link(), std::move(*reply), std::move(snapshot));
    host.redraw();
}

void start_apps_refresh_task(SheetLink link, hub::RequestTask answer, AppsRefreshSnapshot snapshot) {
    // Taken before `link` is moved into the task, because the next line still needs the app after
    // that move.
    uikit::App& app = *link.app;
    apps_refresh_task(std::move(link), std::move(answer), std::move(snapshot)).start_on(app.foreground()).detach();
}

void apps_catalogue_answer(SheetHost& host, const hub::RequestResult& outcome, const AppsRefreshSnapshot& snapshot) {
    std::string up_to_date(settings::copy_text(host.catalog(), "ai", "apps_up_to_date"));
    // A placeholder: each branch below replaces it with rows or with an error text.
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
    AppsSheet* sheet = own_apps_sheet(host, snapshot.sheet_id);
    if (!sheet) {
        QLOG_DEBUG(kRefreshLog, "apps check: the sheet that asked is closed, answer dropped");
        host.redraw();
        return;
    }
    // Cleared on the asking sheet alone; a sheet opened since has a mark of its own.
    sheet->asking = false;
    if (!rows) {
        sheet->note = std::move(rows.error());
    } else if (rows->empty()) {
        sheet->note = std::move(up_to_date);
    } else {
        // Replaces the rows of an earlier check. The failure and no-change branches leave earlier
        // rows in place.
        sheet->review_rows = std::move(*rows);
        sheet->reviewing = true;
    }
    // Runs after `reviewing` is set, because the apps on view are then those of the rows, and
    // newly proposed ones may still lack an icon.
    load_app_icons(host, false);
    host.redraw();
}

void select_all_changes(SheetHost& host) {
    set_selection(host, true);
}

void select_no_changes(SheetHost& host) {
    set_selection(host, false);
}

void toggle_change_row(SheetHost& host, std::size_t index) {
    AppsSheet* sheet = host.open_sheet();
    if (!sheet || sheet->applying) return;
    if (index < sheet->review_rows.size()) sheet->review_rows[index].selected = !sheet->review_rows[index].selected;
    host.redraw();
}

}  // namespace quillon::app::ai::apps_sheet
