#include "app/browse/info_card.h"

#include <utility>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/info_card_record.h"
#include "app/browse/thumbnail_tasks.h"
#include "app/places/tags.h"
#include "app/settings/copy.h"
#include "app/settings/state_file.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/panes/view_ops.h"
#include "app/window/state.h"
#include "core/log.h"
#include "core/path.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "uikit/app.h"
#include "uikit/platform/clipboard.h"

namespace quillon::app::browse {

namespace stdfs = std::filesystem;
using window::QuillonWindow;

namespace {

constexpr std::string_view kLog = "quillon::info_card";

// Where Get Info opens a card the pointer is not on: beside the sidebar.
constexpr float kPinnedLeftOfSidebar = 160;
constexpr float kPinnedLeftWithoutSidebar = 380;
constexpr float kPinnedTop = 140;

uikit::TimePoint now(const QuillonWindow& w) {
    return w.self.is_valid() ? w.self.app().now() : uikit::Clock::now();
}

bool card_shows(const QuillonWindow& w, const stdfs::path& path) {
    return w.browse->info_card.card && same_path(w.browse->info_card.card->path, path);
}

// Runs `fn` on the window while it lives and redraws it when `fn` asked to; answers
// whether the window was there.
template <typename F>
bool on_window(const uikit::AsyncCtx& acx, const uikit::WeakHandle<QuillonWindow>& weak, F fn) {
    return acx
        .update(weak,
                [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
                    fn(w);
                    if (w.take_redraw()) cx.notify();
                })
        .has_value();
}

// The card's load: the draw delay, the item's facts, then a folder's contents, each
// result kept only while the card still shows the item.
uikit::Task<void> info_card_load_task(uikit::WeakHandle<QuillonWindow> weak, stdfs::path path, uikit::AsyncCtx acx) {
    co_await acx.timer(kInfoCardDelay);
    (void)on_window(acx, weak, [](QuillonWindow& w) { w.redraw(); });

    // Made outside the co_await: g++ 12 destroys a lambda temporary of a co_await twice.
    auto read = acx.background().spawn([path] { return file_times(path); });
    InfoFacts facts = co_await std::move(read);
    const bool is_dir = facts.is_dir;
    bool stored = false;
    (void)on_window(acx, weak, [&](QuillonWindow& w) {
        if (!card_shows(w, path)) {
            QLOG_DEBUG(kLog, "the card moved on from {}: its facts are dropped", shown(path));
            return;
        }
        w.browse->info_card.card->facts = std::move(facts);
        stored = true;
        w.redraw();
    });
    if (!stored || !is_dir) co_return;

    QLOG_DEBUG(kLog, "counting the contents of {}", shown(path));
    auto count = acx.background().spawn([path] { return count_folder_contents(path); });
    const ContentsSummary contents = co_await std::move(count);
    (void)on_window(acx, weak, [&](QuillonWindow& w) {
        if (!card_shows(w, path)) return;
        w.browse->info_card.card->contents = contents;
        w.redraw();
    });
}

// Settles the card once `armed` passed, unless the deadline was cleared or armed anew
// since: the timer is never cancelled, so the deadline field tells a stale one.
uikit::Task<void> info_card_timer_task(uikit::WeakHandle<QuillonWindow> weak, uikit::TimePoint armed,
                                       uikit::AsyncCtx acx) {
    co_await acx.timer(kInfoCardSettle);
    (void)on_window(acx, weak, [&](QuillonWindow& w) {
        if (w.browse->info_card.deadline == armed) settle_info_card(w);
    });
}

uikit::Task<void> info_card_leave_task(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx) {
    co_await acx.timer(kInfoCardLeave);
    (void)on_window(acx, weak, [](QuillonWindow& w) { settle_info_card(w); });
}

template <typename MakeTask>
void spawn_on(QuillonWindow& w, MakeTask make) {
    if (!w.self.is_valid()) return;
    w.self.app()
        .spawn([weak = w.weak_self, make = std::move(make)](uikit::AsyncCtx acx) { return make(weak, acx); })
        .detach();
}

}  // namespace

void show_info_card(QuillonWindow& w) {
    if (w.browse->info_card.pinned) {
        close_info_card(w);
        return;
    }
    const std::vector<stdfs::path> selected = window::panes::selected_paths(w);
    if (selected.empty()) return;
    const stdfs::path& first = selected.front();
    uikit::Point<float> anchor{kPinnedLeftWithoutSidebar, kPinnedTop};
    if (w.browse->info_card.hover_path && same_path(*w.browse->info_card.hover_path, first))
        anchor = w.browse->info_card.hover_anchor;
    else if (w.settings.sidebar_width)
        anchor.x = static_cast<float>(*w.settings.sidebar_width) + kPinnedLeftOfSidebar;
    // A card already open for the item is loaded afresh all the same.
    w.browse->info_card.card.reset();
    w.browse->info_card.pinned = true;
    load_info_card(w, first, anchor);
    w.redraw();
}

void close_info_card(QuillonWindow& w) {
    if (drop_info_card(w.browse->info_card)) w.redraw();
}

bool drop_info_card(InfoCardRecord& record) {
    record.card_hovered = false;
    record.pinned = false;
    record.deadline.reset();
    if (!record.card) return false;
    record.card.reset();
    return true;
}

void load_info_card(QuillonWindow& w, stdfs::path path, uikit::Point<float> anchor) {
    if (card_shows(w, path)) return;
    places::load_tags(w, std::vector<stdfs::path>{path});
    if (settings::file_extension(path))
        (void)thumbnails::request_thumbnails(app::window::hosts::browse_host(w).ref(),
                                             std::vector<thumbnails::ThumbnailRequest>{{path, false}});
    QLOG_DEBUG(kLog, "info card for {}", shown(path));
    InfoCard card;
    card.path = path;
    card.opened_at = now(w);
    card.anchor = anchor;
    w.browse->info_card.card = std::move(card);
    spawn_on(w, [path = std::move(path)](uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx) {
        return info_card_load_task(std::move(weak), path, acx);
    });
}

void info_card_timer(QuillonWindow& w) {
    const uikit::TimePoint armed = now(w) + kInfoCardSettle;
    w.browse->info_card.deadline = armed;
    spawn_on(w, [armed](uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx) {
        return info_card_timer_task(std::move(weak), armed, acx);
    });
}

void settle_info_card(QuillonWindow& w) {
    if (w.browse->info_card.card_hovered || w.browse->info_card.pinned) return;
    w.browse->info_card.deadline.reset();
    if (!w.browse->info_card.key_held) {
        close_info_card(w);
        return;
    }
    if (w.browse->info_card.hover_path) {
        load_info_card(w, *w.browse->info_card.hover_path, w.browse->info_card.hover_anchor);
        w.redraw();
    }
}

void show_copied_notice(QuillonWindow& w, std::string_view key, const std::string& value) {
    if (w.self.is_valid()) uikit::clipboard(w.self.app()).write_text(value);
    if (w.browse->info_card.card) w.browse->info_card.card->copied_key = std::string(key);
    const std::string what = unicode::to_lower_full(settings::copy_str(w.catalog, "info", key));
    w.status_message = settings::fill_placeholder(settings::copy_str(w.catalog, "info", "copied"), "{what}", what);
    w.redraw();
}

void hover_item_for_info(QuillonWindow& w, const stdfs::path& item, bool hovered, uikit::Point<float> pointer) {
    const uikit::TimePoint at = now(w);
    if (!hovered) {
        if (card_shows(w, item) && !w.browse->info_card.deadline) info_card_timer(w);
        if (w.browse->info_card.hover_path && same_path(*w.browse->info_card.hover_path, item))
            w.browse->info_card.hover_path.reset();
        return;
    }
    w.browse->info_card.hover_path = item;
    w.browse->info_card.hover_anchor = pointer;
    if (w.browse->info_card.card && !card_shows(w, item) && !w.browse->info_card.deadline &&
        at - w.browse->info_card.card->opened_at >= kInfoCardDelay)
        info_card_timer(w);
    if (w.browse->info_card.key_held && !w.browse->info_card.card_hovered &&
        (!w.browse->info_card.deadline || at >= *w.browse->info_card.deadline)) {
        load_info_card(w, item, pointer);
        w.redraw();
    }
}

void info_key_changed(QuillonWindow& w, bool control, bool alt) {
    const bool held = w.settings.info_key == settings::InfoKey::command ? control && !alt : alt && !control;
    if (held == w.browse->info_card.key_held) return;
    w.browse->info_card.key_held = held;
    if (held) {
        if (w.browse->info_card.hover_path)
            load_info_card(w, *w.browse->info_card.hover_path, w.browse->info_card.hover_anchor);
    } else if (!w.browse->info_card.card_hovered && !w.browse->info_card.pinned) {
        w.browse->info_card.card.reset();
        w.browse->info_card.deadline.reset();
    }
    w.redraw();
}

void hover_card(QuillonWindow& w, bool hovered) {
    w.browse->info_card.card_hovered = hovered;
    if (hovered) {
        w.browse->info_card.deadline.reset();
        return;
    }
    spawn_on(w, [](uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx) {
        return info_card_leave_task(std::move(weak), acx);
    });
}

bool info_card_key(QuillonWindow& w, const uikit::KeyDownEvent& key) {
    if (!w.browse->info_card.card || !(w.browse->info_card.key_held || w.browse->info_card.pinned)) return false;
    if (key.key == "escape") {
        close_info_card(w);
        return true;
    }
    if (key.key == "c" && key.modifiers.alt && !key.modifiers.platform) {
        show_copied_notice(w, "path", lossy_utf8(w.browse->info_card.card->path.native()));
        return true;
    }
    return false;
}

std::optional<uikit::TimePoint> info_card_wanted_since(const QuillonWindow& w) {
    if (!w.browse->info_card.card ||
        !(w.browse->info_card.key_held || w.browse->info_card.card_hovered || w.browse->info_card.pinned))
        return std::nullopt;
    return w.browse->info_card.card->opened_at;
}

}  // namespace quillon::app::browse
