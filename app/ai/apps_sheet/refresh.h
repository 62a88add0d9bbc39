#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ai/apps/catalog.h"
#include "app/ai/apps_sheet/sheet.h"
#include "app/ai/apps_sheet/tasks.h"
#include "app/ai/hub/one_shot.h"
#include "lumenforge-core/lf-providers/text_request.h"

// "Check with AI" on the apps sheet: the kind and its listed apps go to the open chat's
// provider, and its corrected list comes back as review rows (new apps, corrected links,
// kinds or licenses, and apps it left out). The answer is compared with the list as it
// stood at the press, and lands only in the sheet that asked.
namespace quillon::app::ai::apps_sheet {

// What a check works from, copied at the press: the sheet's number, its kind and apps.
struct AppsRefreshSnapshot {
    std::uint64_t sheet_id = 0;
    std::string ext;
    std::vector<::quillon::ai::App> apps;
};

// The user text: the kind, the platform word and one line per listed app ("- name
// (Kind) link license"), the lines joined by line breaks.
std::string apps_refresh_user_text(const AppsRefreshSnapshot& snapshot);

// The request: the catalogue prompt as system text, the user text, temperature 0.2.
lumenforge::providers::TextRequest apps_refresh_request(const AppsRefreshSnapshot& snapshot);

// The answer's usable apps for `ext`, or why it is unusable: "the answer has no list",
// "the list is not in the expected shape".
std::expected<std::vector<::quillon::ai::App>, std::string> read_apps_answer(std::string_view answer,
                                                                             std::string_view ext);

// Review rows for `proposed` against `current`: per proposal, in order, an added app or
// an update of the first listed app of that name (names equal but for ASCII case), then
// a removal for each listed app no proposal names (every listed app when nothing was
// proposed). Removals start unselected.
std::vector<AppReviewRow> apps_review_rows(std::span<const ::quillon::ai::App> current,
                                           std::span<const ::quillon::ai::App> proposed);

// The "Check with AI" button: starts a check of the open sheet's list, unless one or a
// save already runs.
void check_apps_with_ai(SheetHost& host);

// Waits for `answer` and hands it to apps_catalogue_answer in an update of the window;
// a gone window drops it.
void start_apps_refresh_task(SheetLink link, hub::RequestTask answer, AppsRefreshSnapshot snapshot);

// Ends a check: into the sheet that asked (when it is still open) goes the failure as its
// note, the new review rows, or "AI suggests no changes.".
void apps_catalogue_answer(SheetHost& host, const hub::RequestResult& outcome, const AppsRefreshSnapshot& snapshot);

// The review's selection: all rows, none, or one row flipped (an index past the rows is
// ignored). Nothing changes while a save runs.
void select_all_changes(SheetHost& host);
void select_no_changes(SheetHost& host);
void toggle_change_row(SheetHost& host, std::size_t index);

}  // namespace quillon::app::ai::apps_sheet
