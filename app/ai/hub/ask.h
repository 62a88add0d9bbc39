#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/ai/hub/hub.h"

// The one entrance for a question to the assistant (the composer, the retry button, the
// knowledge question card and the AI menu): the question joins the open chat and is
// refused with a notice, becomes the knowledge question card, or goes in flight with
// everything its answer task needs. Nothing here reads the disk or the network.
namespace quillon::app::ai::hub {

// Whether a question looks like one about the user's own notes and files: no action
// word, "my" before an own-things noun (at most one word between) or a knowledge
// phrase, and a question word.
bool is_knowledge_question(std::string_view question);

// Whether a question is about the program's settings: a settings word or phrase.
bool is_settings_question(std::string_view question);

// Asks `question` about the folder `folder` (as text; empty for none) with the files
// `paths`; dropped while an answer is in flight or the assistant is off.
void ask(AiHub& hub, HubCx& cx, std::string question, std::string folder, std::vector<std::filesystem::path> paths);

// Asks the open chat's last question again, after removing it and all after it.
void retry_last_question(AiHub& hub, HubCx& cx, std::string folder);

// The knowledge question card's choice: knowledge on (`enable`), or answer without it
// this once; then the question again.
void continue_after_knowledge_ask(AiHub& hub, HubCx& cx, bool enable, std::string folder);

}  // namespace quillon::app::ai::hub
