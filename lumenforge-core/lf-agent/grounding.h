#pragma once

#include <span>
#include <string>

#include "lumenforge-core/lf-kb/search.h"

namespace lumenforge::agent {

// The knowledge note that goes into a question's context text: what the passages are, how
// far to trust them and how to cite them, each hit in its own numbered element ("[1]" cites
// the first); with no hits, a pointer to the search tool instead. Path and heading are
// written as escaped attributes and a snippet cannot close its element, since all three
// come from the user's files. Every hit is written in full; the caller bounds them.
std::string knowledge_grounding_prompt(std::span<const kb::KnowledgeHit> hits);

}  // namespace lumenforge::agent
