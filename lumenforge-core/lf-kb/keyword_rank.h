#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lumenforge-core/lf-kb/store.h"

struct sqlite3;

// A shorter way to the full-text index's bm25 ranking of a question whose words are
// common. FTS5 scores every chunk that holds any of the words, and for each it looks up
// the chunk's length: a word found in a tenth of the store costs thousands of lookups.
// A word's part of a chunk's bm25 score is below idf × (k1 + 1) whatever the chunk, so
// only chunks that hold one of the rarer words can beat a 30th place that scores more
// than all the common words together could give. Those chunks are scored here with the
// same arithmetic as FTS5's bm25, so the ranking is the one the full query gives.
namespace lumenforge::kb {

// The full-text query for any of `tokens`: each in double quotes, joined by " OR ".
std::string quoted_or(const std::vector<std::string>& tokens);

// Registers the ranking's auxiliary functions on a connection; false when FTS5 cannot
// take them (the search then always takes the full query).
bool register_keyword_ranking(sqlite3* db);

// The best `depth` chunks for the OR of the quoted `tokens` (alphanumeric, at least one),
// ordered as "ORDER BY bm25(chunks_fts)" orders them, equal scores by rowid. None when the
// shortcut does not pay (the words are found fewer than `min_matches` times) or cannot
// prove its answer; the caller then runs the full query.
std::optional<std::vector<std::int64_t>> rank_keywords_by_bound(KnowledgeStore& store,
                                                                const std::vector<std::string>& tokens,
                                                                std::size_t depth, std::int64_t min_matches);

}  // namespace lumenforge::kb
