#pragma once

#include <cstddef>
#include <optional>

#include "ai/chats/chat.h"
#include "uikit/element/element.h"
#include "uikit/exec/executor.h"

namespace quillon::uikit {
class Window;
template <typename T>
class Ctx;
}  // namespace quillon::uikit
namespace quillon::app::ai {
struct ChatView;
struct SelectionContext;
}  // namespace quillon::app::ai
namespace quillon::app::settings {
struct ExtendedPalette;
}  // namespace quillon::app::settings

// The message list's parts that later work draws: inside an answer card its reasoning,
// tool steps, waiting indicator and fade. Each logs its first call at debug level under
// quillon::pending and draws nothing (the fade hands the body back as it is). `index` is
// the message's place in the open chat.
namespace quillon::app::pending {

// The reasoning block at the top of an answer card; none while the answer has no
// reasoning. Its text takes the row's next block of `context`. [CV22]
std::optional<uikit::Element> render_reasoning_block(ai::ChatView& view, std::size_t index,
                                                     const ::quillon::ai::ChatMessage& message,
                                                     const settings::ExtendedPalette& palette,
                                                     ai::SelectionContext& context, uikit::Window& window,
                                                     uikit::Ctx<ai::ChatView>& cx);

// The answer's tool steps; none while the answer shows none. [CV22]
std::optional<uikit::Element> render_answer_steps(ai::ChatView& view, std::size_t index,
                                                  const ::quillon::ai::ChatMessage& message,
                                                  const settings::ExtendedPalette& palette, uikit::Window& window,
                                                  uikit::Ctx<ai::ChatView>& cx);

// What stands in the body's place while the answer waits for its first text;
// `answer_started` is the answer in flight's start, none when unknown. [CV22]
uikit::Element render_waiting_indicator(ai::ChatView& view, std::size_t index,
                                        const ::quillon::ai::ChatMessage& message,
                                        const std::optional<uikit::TimePoint>& answer_started,
                                        const settings::ExtendedPalette& palette, uikit::Window& window,
                                        uikit::Ctx<ai::ChatView>& cx);

// The body of an answer that is not waiting, faded in once when it was seen waiting.
// [CV22]
uikit::Element fade_answer_body(ai::ChatView& view, std::size_t index, uikit::Element body, uikit::Window& window,
                                uikit::Ctx<ai::ChatView>& cx);

}  // namespace quillon::app::pending
