#include "app/pending/view_state_pending.h"

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {

void hub_set_dark(bool dark) {
    QLOG_DEBUG(kLog, "hub_set_dark {}", dark);
}
void hub_set_enabled(bool on) {
    QLOG_DEBUG(kLog, "hub_set_enabled {}", on);
}

void delete_tag(state::QuillonWindow&, const std::string& name) {
    QLOG_DEBUG(kLog, "delete_tag {}", name);
}
void rename_tag(state::QuillonWindow&, const std::string& old_name, const std::string& new_name) {
    QLOG_DEBUG(kLog, "rename_tag {} {}", old_name, new_name);
}
void toggle_tag_on_items(state::QuillonWindow&, const std::vector<std::filesystem::path>& items,
                         const std::string& name) {
    QLOG_DEBUG(kLog, "toggle_tag_on_items {} on {} items", name, items.size());
}
void set_tag_color(state::QuillonWindow&, const std::string& name, TagColor color) {
    QLOG_DEBUG(kLog, "set_tag_color {} {}", name, tag_color_name(color));
}

}  // namespace quillon::app::pending
