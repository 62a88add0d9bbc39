/*
 * Colours and fades the mark by setting both on the caller's box, which is then moved into the
 * returned element.
 */
#include "app/pending/ai_mark.h"

#include <mutex>
#include <utility>

#include "app/settings/theme.h"
#include "core/log.h"
#include "uikit/element/image.h"

namespace quillon::app::pending {

uikit::Element ai_mark_letters(uikit::Box element, const AiMarkColours& colours, bool animated, float t) {
    // Drawn every frame while it animates: one line is enough to show the stand-in ran.
    static std::once_flag noted;
    // The flag is shared by all marks in the process, so a second mark logs nothing.
    std::call_once(noted, [] { QLOG_DEBUG("quillon::pending", "ai_mark_letters"); });
    const uikit::Rgba colour =
        animated ? settings::ai_mark_cycle_colour(t, colours.gold, colours.gold_surface, colours.accent_solid)
                 : colours.text;
    // Not clamped: t = 0.5 gives 0.85, and t must stay within 0 to 1 to keep opacity at most 1.
    const float opacity = animated ? 0.7f + 0.3f * t : 1.0f;
    element.child(uikit::Svg("ai/mark/mark-letters.svg").size(uikit::px(colours.size)).shrink_0());
    element.text_color(colour).opacity(opacity);
    return uikit::Element(std::move(element));
}

}  // namespace quillon::app::pending
