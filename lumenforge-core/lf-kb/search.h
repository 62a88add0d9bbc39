#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lumenforge-core/lf-kb/knowledge_index.h"
#include "lumenforge-core/lf-kb/store.h"

// The knowledge search: keywords through the full-text index, meaning through cosine
// similarity over the stored passage vectors, the two rankings fused by reciprocal rank,
// and the winning passages turned into hits. Each stage is a function of its own over a
// connection, so that a reader without the shared index (the tool server's read-only
// connection) runs the very same steps.
namespace lumenforge::kb {

class KnowledgeIndexer;

// Keyword and meaning rankings are each cut to this many chunks.
inline constexpr std::size_t kRankingDepth = 30;
// At most this many hits come from one file.
inline constexpr std::size_t kHitsPerFile = 3;
// Characters (scalar values) of a chunk's text that a hit carries.
inline constexpr std::size_t kSnippetChars = 800;

// Chunk ids, best first.
using RankedIds = std::vector<std::int64_t>;
// One stored vector: (chunk id, components).
using StoredVector = std::pair<std::int64_t, std::vector<float>>;

// A chunk as the search shows it.
struct ChunkRow {
    std::int64_t id = 0;
    std::string path;
    std::optional<std::string> heading;
    std::string text;

    bool operator==(const ChunkRow&) const = default;
};

struct KnowledgeHit {
    std::string path;
    std::string snippet;
    std::optional<std::string> heading;

    bool operator==(const KnowledgeHit&) const = default;
};

// The question as it goes to the full-text index: each alphanumeric token of two or more
// characters, folded and lower-cased, in double quotes and joined by " OR "; question
// words dropped unless nothing else is left. Empty when no token remains.
std::string keyword_expression(std::string_view question);

// The best 30 chunks for the question's keywords, by bm25. A question without tokens
// runs no query and answers an empty list.
std::expected<RankedIds, SqlError> search_knowledge_keywords(KnowledgeStore& store, std::string_view question);

// (embedding model, vector) of the question, or none: no embedder runtime, a remote
// embedder while `local_only` holds, or any failure of the provider.
std::optional<std::pair<std::string, std::vector<float>>> embed_question(const Embedder& embedder,
                                                                         std::string_view question, bool local_only);

// Reads a stored vector blob: little-endian 32-bit floats; 1 to 3 trailing bytes are ignored.
std::vector<float> decode_vector(std::span<const std::uint8_t> blob);

// Every stored vector of `model`, in the order the database gives them.
std::expected<std::vector<StoredVector>, SqlError> load_vectors(KnowledgeStore& store, std::string_view model);

// Every stored vector of `model` laid out for ranking, in the order the database gives them.
std::expected<VectorTable, SqlError> load_vector_table(KnowledgeStore& store, std::string_view model);

// The 30 stored vectors closest to the question by cosine; vectors of another dimension
// are skipped, zero vectors score 0, equal scores keep the stored order.
RankedIds rank_by_cosine(std::span<const float> question, std::span<const StoredVector> stored);
RankedIds rank_by_cosine(std::span<const float> question, const VectorTable& table);

// Reciprocal-rank fusion (k = 60) of the keyword and the meaning ranking; equal scores
// put the smaller id first.
RankedIds fuse_rankings(const RankedIds& keywords, const RankedIds& vectors);

// The rows of the ranked chunks, in order; a chunk gone since the ranking is skipped.
std::expected<std::vector<ChunkRow>, SqlError> load_chunk(KnowledgeStore& store, const RankedIds& ids);

// At most `limit` hits, at most three per file, each with the first 800 characters of its text.
std::vector<KnowledgeHit> build_search_hits(const std::vector<ChunkRow>& rows, std::size_t limit);

// The search over a running index. Never fails: a failing stage shortens the list. The
// embedding request runs with no lock held; `quick` skips it when the keywords alone
// found three chunks or more.
std::vector<KnowledgeHit> search_knowledge(KnowledgeIndex& index, std::string_view question, std::size_t limit,
                                           bool quick);

// The search through the indexer's handle: its shared index alone is used.
std::vector<KnowledgeHit> search_knowledge(const KnowledgeIndexer& indexer, std::string_view question,
                                           std::size_t limit, bool quick);

// The same stages over a connection of the caller's own (the tool server's read-only
// one), with no vector cache and no quick rule; the caller holds the connection's lock
// throughout, the embedding request included.
std::vector<KnowledgeHit> search_knowledge_store(KnowledgeStore& store, const std::optional<Embedder>& embedder,
                                                 bool local_only, std::string_view question, std::size_t limit);

}  // namespace lumenforge::kb
