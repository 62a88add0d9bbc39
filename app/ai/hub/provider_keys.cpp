/*
 * Puts storing and reading a provider's key on the shared ProviderKeyQueue as jobs and hands each
 * outcome back to the awaiting coroutine through a channel with room for one result. The blocking
 * store call thus runs inside the job, while the coroutine waits in recv().
 */
#include "app/ai/hub/provider_keys.h"

#include <utility>

#include "core/unicode.h"
#include "lumenforge-core/lf-providers/key_store.h"
#include "uikit/exec/channel.h"

namespace quillon::app::ai::hub {
namespace {

namespace providers = lumenforge::providers;

using StoreResult = std::expected<void, std::string>;

StoreResult write_key(providers::KeyStore* store, const std::string& id, const std::string& key) {
    if (store != nullptr) return store->write(id, key);
    return providers::store_provider_key_entry(id, key);
}

}  // namespace

uikit::Task<StoreResult> store_provider_key(ProviderKeyQueue& queue, std::string id, std::string key) {
    auto [to, from] = uikit::make_channel<StoreResult>(1);
    // The job owns its id and its own copy of the trimmed key, so it can still run when the
    // awaiting coroutine is gone.
    queue.push([to = std::move(to), id = std::move(id), key = std::string(unicode::trim_white_space(key))](
                   providers::KeyStore* store) mutable { (void)to.try_send(write_key(store, id, key)); });
    std::optional<StoreResult> stored = co_await from.recv();
    // An empty receive means the job ended without sending, for example because the store call
    // threw.
    if (!stored) co_return std::unexpected(std::string("the key store stopped before the key was written"));
    co_return std::move(*stored);
}

uikit::Task<std::optional<std::string>> load_stored_key(ProviderKeyQueue& queue, std::string id) {
    auto [to, from] = uikit::make_channel<providers::KeyRead>(1);
    queue.push([to = std::move(to), id = std::move(id)](providers::KeyStore* store) mutable {
        (void)to.try_send(store != nullptr ? store->read(id) : providers::provider_key_entry(id));
    });
    std::optional<providers::KeyRead> read = co_await from.recv();
    // A broken or locked store reads as no key: the listing goes on without one.
    if (!read || !*read) co_return std::nullopt;
    // The first dereference opens the channel's optional, the second the store's KeyRead.
    co_return std::move(**read);
}

}  // namespace quillon::app::ai::hub
