/*
 * Lets work that outlived its update reach the assistant's record again, if the window's tabs and
 * the record are both still there.
 */
#include "app/ai/ai_host.h"

#include "app/ai/assistant_record.h"
#include "uikit/app.h"

namespace quillon::app::ai {

bool AiLink::update(const std::function<void(AssistantRecord&, RecordCx&)>& fn) const {
    if (!tabs_.is_valid()) return false;
    // The strong handle keeps the record alive until the update returns.
    const std::optional<uikit::Handle<AssistantRecord>> strong = record_.upgrade();
    if (!strong) return false;
    tabs_.app().update(*strong, [&](AssistantRecord& record, RecordCx& cx) { fn(record, cx); });
    return true;
}

}  // namespace quillon::app::ai
