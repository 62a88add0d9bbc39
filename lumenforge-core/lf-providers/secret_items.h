#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The one client of the desktop's secret store (the freedesktop.org Secret Service of the
// session bus), in the user's default collection. An item is found by its "service" and
// "username" attributes alone, whoever wrote it: its other attributes and its schema name
// are not matched. Every call blocks while the store answers and may run on any thread.
namespace lumenforge::providers {

// A failure of the store's client: its error domain (a GQuark), code and own message.
struct SecretFailure {
    std::uint32_t domain = 0;
    int code = 0;
    std::string message;
};

enum class SecretFailureKind : std::uint8_t {
    // The store could not be reached or refused access: any failure of the bus itself, a
    // locked collection, an unlock prompt the user dismissed.
    unreachable,
    // The store answered that there is no such item.
    no_such_item,
    other,
};

SecretFailureKind secret_failure_kind(std::uint32_t domain, int code);

// The attributes besides service and account that every item stored here carries, as the
// desktop's other secret writers set them.
inline constexpr std::string_view kStoredTarget = "default";
inline constexpr std::string_view kStoredApplication = "libsecret";

// One item of the store by service name and account.
struct SecretItemKey {
    std::string_view service;
    std::string_view account;
};

// The item's secret when it is text; none when there is no item or its secret is not text.
std::expected<std::optional<std::string>, SecretFailure> lookup_secret_text(SecretItemKey item);

// The item's secret as stored, byte for byte; none when there is no item.
std::expected<std::optional<std::string>, SecretFailure> lookup_secret_bytes(SecretItemKey item);

// Stores `secret` as the item's, under `label`, with kStoredTarget and kStoredApplication,
// so that storing again replaces the item instead of adding a second one. Answers whether the store kept
// it.
std::expected<bool, SecretFailure> store_secret(SecretItemKey item, std::string_view label, std::string_view secret);

// Deletes the item (every such item, should there be several). Answers whether any was
// there.
std::expected<bool, SecretFailure> clear_secret(SecretItemKey item);

// The version of the store's client library, "major.minor.micro".
std::string secret_client_version();

// An item's attributes, name to value.
using SecretAttributes = std::map<std::string, std::string, std::less<>>;

// What removing the picked items of a service met.
struct SecretRemoval {
    std::optional<SecretFailure> search_failed;  // the items were not looked for
    std::vector<SecretFailure> not_removed;      // one for each picked item left in place
};

// Deletes every item of service `service` whose attributes `pick` answers true for.
SecretRemoval remove_secret_items(std::string_view service, const std::function<bool(const SecretAttributes&)>& pick);

}  // namespace lumenforge::providers
