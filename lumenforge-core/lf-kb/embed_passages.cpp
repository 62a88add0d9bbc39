/*
 * Gives a vector to stored passages that have none for the current model, batch by batch. Each
 * round reads candidates under the store lock, leaves out those the privacy policy withholds, asks
 * the provider with no lock held, then locks the store again to write the answer in one
 * transaction. The database is the work list: a passage drops out once its vector is stored, so a
 * round that ends early loses only its own batch. Errors go into the shared status, and the
 * returned phase tells how the run ended.
 */
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "lumenforge-core/lf-kb/knowledge_index.h"
#include "lumenforge-core/lf-providers/path_verdict.h"
#include "lumenforge-core/lf-providers/provider_address.h"

namespace lumenforge::kb {
namespace {

using providers::ProviderError;

struct PendingPassage {
    std::int64_t chunk_id = 0;
    std::string path;
    std::string text;
};

// A vector as stored: each component's IEEE-754 bits, little-endian, in order.
std::vector<std::uint8_t> vector_bytes(const providers::Embedding& vector) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(vector.size() * 4);
    for (float component : vector) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &component, sizeof bits);
        // Shifting fixes the byte order whatever the machine's own is: 1.0f has the bits
        // 0x3F800000 and is stored as 00 00 80 3F.
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
    return bytes;
}

// Stores vectors[i] for ids[i], so there must be at least as many vectors as ids. The caller holds
// the store lock. A failure after BEGIN can return with the transaction still open, and the caller
// has to abandon it.
std::expected<void, SqlError> store_vectors(KnowledgeStore& store, const std::string& model,
                                            const std::vector<std::int64_t>& ids,
                                            const std::vector<providers::Embedding>& vectors) {
    if (auto begun = store.execute("BEGIN"); !begun) return begun;
    auto insert = store.prepare("INSERT OR REPLACE INTO vectors(chunk_id, model, data) VALUES (?1, ?2, ?3)");
    if (!insert) return std::unexpected(std::move(insert.error()));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        insert->reset();
        const std::vector<std::uint8_t> bytes = vector_bytes(vectors[i]);
        for (auto bound : {insert->bind_int64(1, ids[i]), insert->bind_text(2, model), insert->bind_blob(3, bytes)})
            if (!bound) return bound;
        if (auto done = insert->step(); !done) return std::unexpected(std::move(done.error()));
    }
    return commit_transaction(store);
}

}  // namespace

// Sends the texts and blocks until the one answer is there. Without a stop flag it simply waits;
// with one, raising the flag ends the wait with Stopped. A missing runtime, or a channel that
// closes without an answer, gives Unavailable.
std::expected<std::vector<providers::Embedding>, ProviderError> embed_texts(const Embedder& embedder,
                                                                            std::vector<std::string> texts,
                                                                            const std::shared_ptr<StopFlag>& stop) {
    if (!embedder.runtime) return std::unexpected(ProviderError(ProviderError::Unavailable{}));
    auto answer = embedder.runtime->embed(embedder.spec, embedder.model, std::move(texts));
    if (!stop) {
        auto item = answer.receive();
        if (!item) return std::unexpected(ProviderError(ProviderError::Unavailable{}));
        return std::move(*item);
    }
    // Shared ownership keeps the flag alive for a callback that fires after this function has
    // returned on a stop.
    auto arrived = std::make_shared<std::atomic<bool>>(false);
    answer.set_wake_callback([arrived, stop] {
        arrived->store(true);
        stop->poke();
    });
    while (true) {
        // Looking before waiting finds an answer that is already there, and lets it win over a
        // stop flag raised at the same time.
        auto item = answer.try_receive();
        if (item) return std::move(*item);
        if (item.error() == quillon::ReceiveError::Closed)
            return std::unexpected(ProviderError(ProviderError::Unavailable{}));
        if (stop->raised()) return std::unexpected(ProviderError(ProviderError::Stopped{}));
        stop->wait([&] { return arrived->load(); });
        // Cleared before the next try_receive, not after it: an answer arriving in between is
        // found by that call, so its wake is not lost.
        arrived->store(false);
    }
}

std::uint8_t embed_missing_passages(KnowledgeIndex& index) {
    // Reads the pause flag at the moment of return, so a pause that came during the last step wins
    // over the phase passed in.
    auto ending = [&](std::uint8_t otherwise) { return index.paused.load() ? kPhasePaused : otherwise; };

    std::optional<Embedder> embedder;
    {
        std::lock_guard lock(index.embedder.mutex);
        // Copied under its lock, as the policy is below, so that one run keeps to one model and
        // one set of rules, and neither lock is held during a request.
        embedder = index.embedder.value;
    }
    if (!embedder) return ending(kPhaseReady);
    providers::PrivacyPolicy policy;
    {
        std::lock_guard lock(index.policy.mutex);
        policy = index.policy.value;
    }
    const bool on_this_machine = providers::runs_on_this_machine(embedder->spec);
    // Passages the policy withholds. They never get a vector in this run, so the queries keep
    // returning them and they have to be skipped by id.
    std::unordered_set<std::int64_t> left_out;
    {
        std::lock_guard lock(index.status.mutex);
        index.status.value.embedded = 0;
    }
    if (index.interrupted()) return kPhasePaused;
    std::uint64_t backoff = 2;

    while (true) {
        std::vector<PendingPassage> rows;
        // At most left_out.size() rows can be ones already withheld, so a full batch of others
        // still fits: with 3 withheld, the query asks for 3 more than kEmbedBatch.
        std::size_t limit = left_out.size() + kEmbedBatch;
        std::optional<std::int64_t> missing;
        {
            std::lock_guard store_lock(index.store.mutex);
            if (!index.store.value) return ending(kPhaseWaiting);
            KnowledgeStore& store = *index.store.value;
            if (auto query = store.prepare("SELECT COUNT(*) FROM chunks WHERE NOT EXISTS (SELECT 1 FROM vectors WHERE "
                                           "vectors.chunk_id = chunks.id AND vectors.model = ?1)");
                query && query->bind_text(1, embedder->model)) {
                if (auto row = query->step(); row && *row && query->column_is_integer(0))
                    missing = query->column_int64(0);
            }
            {
                // Taken while the store lock is held. Code that needs both locks must keep this
                // order, or the two could deadlock.
                std::lock_guard status_lock(index.status.mutex);
                // Signed, because withheld passages may have been deleted since and the difference
                // can fall below zero. With 10 missing and 4 withheld it is 6; a failed count
                // gives 0.
                const std::int64_t waiting = missing ? *missing - static_cast<std::int64_t>(left_out.size()) : 0;
                index.status.value.to_embed = static_cast<std::uint64_t>(std::max<std::int64_t>(0, waiting));
            }
            auto query = store.prepare(
                "SELECT chunks.id, files.path, chunks.text FROM chunks JOIN files ON files.id = chunks.file_id WHERE "
                "NOT "
                "EXISTS (SELECT 1 FROM vectors WHERE vectors.chunk_id = chunks.id AND vectors.model = ?1) ORDER BY "
                "chunks.id LIMIT ?2");
            if (query && query->bind_text(1, embedder->model) &&
                query->bind_int64(2, static_cast<std::int64_t>(limit))) {
                while (true) {
                    auto row = query->step();
                    if (!row) {
                        // A read that breaks off is dropped whole, and the empty list then ends
                        // the run below.
                        rows.clear();
                        break;
                    }
                    if (!*row) break;
                    rows.push_back({query->column_int64(0), std::string(query->column_text(1)),
                                    std::string(query->column_text(2))});
                }
            }
        }

        std::vector<std::int64_t> ids;
        std::vector<std::string> texts;
        for (PendingPassage& row : rows) {
            if (ids.size() == kEmbedBatch) break;
            if (left_out.contains(row.chunk_id)) continue;
            const providers::PathVerdict verdict = providers::path_verdict(policy, row.path);
            // Never withholds a passage from every model; LocalOnly and privacy mode withhold it
            // only from a model that does not run on this machine.
            const bool withheld =
                verdict.access == providers::FolderAccess::Never ||
                (!on_this_machine && (verdict.access == providers::FolderAccess::LocalOnly || policy.privacy_mode));
            if (withheld) {
                left_out.insert(row.chunk_id);
                continue;
            }
            ids.push_back(row.chunk_id);
            texts.push_back(std::move(row.text));
        }

        if (ids.empty()) {
            // A full answer made only of withheld passages may hide others behind them:
            // the next query reaches past every passage withheld so far.
            if (rows.size() == limit && !index.interrupted()) continue;
            // Counted again, since passages withheld in this round were not yet in left_out when
            // the figure was set above.
            index.update_status([&](IndexerStatus& status) {
                const std::int64_t waiting = missing ? *missing - static_cast<std::int64_t>(left_out.size()) : 0;
                status.to_embed = static_cast<std::uint64_t>(std::max<std::int64_t>(0, waiting));
            });
            return ending(kPhaseReady);
        }

        index.update_status([](IndexerStatus& status) { status.phase = kPhaseEmbedding; });
        const std::size_t sent = texts.size();
        auto answer = embed_texts(*embedder, std::move(texts), index.stop);
        // A stop discards even an answer that has arrived; its passages still lack vectors, so a
        // later run can find them.
        if (index.stop->raised()) return kPhasePaused;

        // store_vectors pairs ids and vectors by position, so an answer of another length must not
        // reach it.
        if (answer && answer->size() != sent) {
            index.update_status(
                [](IndexerStatus& status) { status.error = "the embedding model answered with the wrong count"; });
            return ending(kPhaseReady);
        }
        if (answer) {
            std::expected<void, SqlError> stored;
            {
                std::lock_guard lock(index.store.mutex);
                // The store was unlocked during the request and may be gone by now.
                if (!index.store.value) return ending(kPhaseWaiting);
                stored = store_vectors(*index.store.value, embedder->model, ids, *answer);
                // Done under the same lock, so that no other user of the store meets the
                // unfinished transaction.
                if (!stored) abandon_transaction(*index.store.value);
            }
            if (!stored) {
                // The same passages would come back in the next query: asking the
                // provider for them again cannot help until the store recovers.
                index.update_status([&](IndexerStatus& status) { status.error = stored.error().message; });
                return ending(kPhaseReady);
            }
            index.update_status([&](IndexerStatus& status) {
                status.embedded += sent;
                status.error.reset();
            });
            backoff = 2;
        } else if (const auto* slow = answer.error().get_if<ProviderError::SlowDown>()) {
            // The provider's own delay counts when it gives one. Otherwise the wait is backoff
            // units, going 2, 4, 8, 16, 32, 60 and then staying at 60, since min(60, 30) * 2 is 60
            // again; a stored batch sets it back to 2. The refused passages are not kept: the next
            // round queries them afresh.
            const std::chrono::milliseconds wait =
                slow->wait_seconds ? std::chrono::milliseconds(*slow->wait_seconds * 1000)
                                   : index.timings.backoff_unit * static_cast<std::int64_t>(backoff);
            index.update_status([&](IndexerStatus& status) { status.wait = wait; });
            const bool slept = index.stop->sleep_for(wait);
            index.update_status([](IndexerStatus& status) { status.wait.reset(); });
            if (!slept) return kPhasePaused;
            backoff = std::min<std::uint64_t>(backoff, 30) * 2;
        } else {
            const std::string text = answer.error().text();
            index.update_status([&](IndexerStatus& status) { status.error = text; });
            return ending(kPhaseReady);
        }
        if (index.interrupted()) return kPhasePaused;
    }
}

}  // namespace lumenforge::kb
