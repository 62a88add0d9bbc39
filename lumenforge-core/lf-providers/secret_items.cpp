/*
 * Reads, stores and deletes desktop secrets through libsecret, turning its C results into
 * std::expected values and owned strings. The calls for one item use the library's blocking
 * functions, while removal by service runs an asynchronous search on a private main context and
 * then deletes the picked items one by one. All of them share one schema and hand each GError to a
 * single helper that frees it. String views are copied into std::string first, because the C
 * functions need null-terminated text.
 */
#include "lumenforge-core/lf-providers/secret_items.h"

#include <utility>

#include <libsecret/secret.h>

namespace lumenforge::providers {
namespace {

// The schema is static because callers keep only a pointer to it. It has to declare each attribute
// name passed with it: the lookups pass "service" and "username", and store_secret adds "target"
// and "application". The null name ends the list.
const SecretSchema* item_schema() {
    static const SecretSchema schema = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

// Takes the error and gives it as a failure.
SecretFailure take_failure(GError* error) {
    // The message is copied before g_error_free releases it, and a null message becomes empty
    // text. The error itself must not be null, and the caller must not use or free it afterwards.
    SecretFailure failure{error->domain, error->code, error->message != nullptr ? error->message : ""};
    g_error_free(error);
    return failure;
}

// A main context of our own, the thread's default while it lives. Item objects subscribe
// to their bus signals in the thread's default context and are told of the end of each
// subscription there; libsecret's blocking calls use a private context that is gone by
// the time their items are released, so those notices (and what they free) would be
// lost. Under this one they run when it is drained, before it ends.
class OwnContext {
public:
    OwnContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
    // Runs on the thread that made the object, since the default context is a per-thread stack
    // that must be popped in order. FALSE means an iteration does not block, so the loop ends once
    // nothing is ready to run.
    ~OwnContext() {
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    OwnContext(const OwnContext&) = delete;
    OwnContext& operator=(const OwnContext&) = delete;

    // Runs the context until `done` holds.
    void run_until(const bool& done) {
        while (!done) g_main_context_iteration(context_, TRUE);
    }

private:
    // Holds the reference taken by g_main_context_new until the destructor gives it back.
    GMainContext* context_;
};

// Filled by on_items_found through a raw pointer, so it must stay in place until `done` is set;
// remove_secret_items ensures that by waiting before it reads the fields.
struct SearchOutcome {
    GList* found = nullptr;
    GError* error = nullptr;
    bool done = false;
};

// Sets `done` on failure as well, otherwise run_until would wait forever. The list and the error
// it receives belong to whoever reads the outcome.
void on_items_found(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    auto* outcome = static_cast<SearchOutcome*>(data);
    outcome->found = secret_password_search_finish(result, &outcome->error);
    outcome->done = true;
}

// Copies names and values, so the map stays valid after the table is released. Pairs with a null
// side are skipped, because a std::string cannot be built from null.
SecretAttributes attributes_of(GHashTable* table) {
    SecretAttributes attributes;
    GHashTableIter at;
    gpointer name = nullptr;
    gpointer value = nullptr;
    g_hash_table_iter_init(&at, table);
    while (g_hash_table_iter_next(&at, &name, &value))
        if (name != nullptr && value != nullptr)
            attributes.emplace(static_cast<const char*>(name), static_cast<const char*>(value));
    return attributes;
}

}  // namespace

// Codes have meaning only within their domain, so the domain is compared first: each D-Bus or GIO
// code counts as unreachable, but of libsecret's own codes only the locked one does. A default
// SecretFailure, with domain 0, comes out as other.
SecretFailureKind secret_failure_kind(std::uint32_t domain, int code) {
    if (domain == G_DBUS_ERROR || domain == G_IO_ERROR || (domain == SECRET_ERROR && code == SECRET_ERROR_IS_LOCKED))
        return SecretFailureKind::unreachable;
    if (domain == SECRET_ERROR && code == SECRET_ERROR_NO_SUCH_OBJECT) return SecretFailureKind::no_such_item;
    return SecretFailureKind::other;
}

// A null secret has two meanings, a failure or no text found, so the error is checked first. An
// empty stored secret is still a value, distinct from none.
std::expected<std::optional<std::string>, SecretFailure> lookup_secret_text(SecretItemKey item) {
    const std::string service(item.service);
    const std::string account(item.account);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(item_schema(), nullptr, &error, "service", service.c_str(), "username",
                                                account.c_str(), nullptr);
    if (error != nullptr) return std::unexpected(take_failure(error));
    if (secret == nullptr) return std::optional<std::string>{};
    std::string text(secret);
    // Clears the library's copy before freeing it, which plain g_free would not do; the text has
    // to be copied out first.
    secret_password_free(secret);
    return std::optional<std::string>{std::move(text)};
}

std::expected<std::optional<std::string>, SecretFailure> lookup_secret_bytes(SecretItemKey item) {
    const std::string service(item.service);
    const std::string account(item.account);
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(item_schema(), nullptr, &error, "service", service.c_str(),
                                                            "username", account.c_str(), nullptr);
    if (error != nullptr) return std::unexpected(take_failure(error));
    if (value == nullptr) return std::optional<std::string>{};
    gsize length = 0;
    // The bytes belong to `value` and may contain zero bytes, so they are copied by length, before
    // the unref below.
    const gchar* bytes = secret_value_get(value, &length);
    std::string secret(bytes, length);
    secret_value_unref(value);
    return std::optional<std::string>{std::move(secret)};
}

std::expected<bool, SecretFailure> store_secret(SecretItemKey item, std::string_view label, std::string_view secret) {
    const std::string service(item.service);
    const std::string account(item.account);
    const std::string name(label);
    const std::string text(secret);
    const std::string target(kStoredTarget);
    const std::string application(kStoredApplication);
    GError* error = nullptr;
    // The attributes are a variadic list of name and value pairs that must end with nullptr. The
    // null before &error is the cancellable: nothing can interrupt the call.
    const gboolean stored =
        secret_password_store_sync(item_schema(), SECRET_COLLECTION_DEFAULT, name.c_str(), text.c_str(), nullptr,
                                   &error, "service", service.c_str(), "username", account.c_str(), "target",
                                   target.c_str(), "application", application.c_str(), nullptr);
    if (error != nullptr) return std::unexpected(take_failure(error));
    return stored != FALSE;
}

std::expected<bool, SecretFailure> clear_secret(SecretItemKey item) {
    const std::string service(item.service);
    const std::string account(item.account);
    GError* error = nullptr;
    // FALSE comes back both for a failure and for no match, so the error decides which it was;
    // without one, false means nothing was there.
    const gboolean removed = secret_password_clear_sync(item_schema(), nullptr, &error, "service", service.c_str(),
                                                        "username", account.c_str(), nullptr);
    if (error != nullptr) return std::unexpected(take_failure(error));
    return removed != FALSE;
}

// These macros are fixed at compile time, so the text names the libsecret headers the program was
// built with.
std::string secret_client_version() {
    return std::to_string(SECRET_MAJOR_VERSION) + "." + std::to_string(SECRET_MINOR_VERSION) + "." +
           std::to_string(SECRET_MICRO_VERSION);
}

// Searches by service alone, so items of every username reach `pick`, which sees only attributes
// and never the secret. One failed deletion does not stop the rest: if three items are picked and
// the second fails, the first and third are still deleted and not_removed gets one entry.
SecretRemoval remove_secret_items(std::string_view service, const std::function<bool(const SecretAttributes&)>& pick) {
    const std::string name(service);
    SecretRemoval removal;
    // Declared first, so the items are released while it still runs.
    OwnContext context;
    SearchOutcome outcome;
    // SECRET_SEARCH_ALL is needed because a search otherwise returns just one match. The answer is
    // delivered in the thread's default context, here `context`, so it arrives only while
    // run_until iterates it.
    secret_password_search(item_schema(), SECRET_SEARCH_ALL, nullptr, on_items_found, &outcome, "service", name.c_str(),
                           nullptr);
    context.run_until(outcome.done);
    if (outcome.error != nullptr) {
        removal.search_failed = take_failure(outcome.error);
        return removal;
    }
    GError* error = nullptr;
    for (GList* at = outcome.found; at != nullptr; at = at->next) {
        auto* retrievable = static_cast<SecretRetrievable*>(at->data);
        GHashTable* table = secret_retrievable_get_attributes(retrievable);
        bool picked = false;
        if (table != nullptr) {
            picked = pick(attributes_of(table));
            g_hash_table_unref(table);
        }
        if (!picked || !SECRET_IS_ITEM(retrievable)) continue;
        // A deletion can report FALSE without an error; an empty SecretFailure then keeps the one
        // entry per item.
        if (!secret_item_delete_sync(SECRET_ITEM(retrievable), nullptr, &error))
            removal.not_removed.push_back(error != nullptr ? take_failure(error) : SecretFailure{});
        // take_failure has freed the error, and GLib expects a null GError pointer at the start of
        // the next call.
        error = nullptr;
    }
    // Frees the list and drops the reference held on each item, while `context` is still there to
    // receive their last notices.
    g_list_free_full(outcome.found, g_object_unref);
    return removal;
}

}  // namespace lumenforge::providers
