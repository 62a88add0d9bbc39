#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop/vault.h"
#include "linux/process.h"

// What the vault tests share: the `secret-tool` program to plant and inspect items in
// the test keyring, and back ends that count or refuse.
namespace quillon::app::testing {

struct ToolRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs secret-tool with `args`, `input` on its standard input.
inline ToolRun secret_tool(std::vector<std::string> args, const std::string& input = "") {
    quillon_linux::Command command("secret-tool");
    command.args = std::move(args);
    command.in = quillon_linux::Stdio::Pipe;
    command.out = quillon_linux::Stdio::Pipe;
    command.err = quillon_linux::Stdio::Pipe;
    ToolRun run;
    auto child = quillon_linux::spawn(command);
    if (!child) return run;
    auto out = quillon_linux::read_in_background(child->take_stdout());
    auto err = quillon_linux::read_in_background(child->take_stderr());
    {
        quillon::UniqueFd in = child->take_stdin();
        (void)!::write(in.get(), input.data(), input.size());
    }
    if (auto status = child->wait(); status && status->code) run.code = *status->code;
    run.out = out.get();
    run.err = err.get();
    return run;
}

inline bool has_secret_tool() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const std::size_t end = rest.find(':');
        const std::string folder(rest.substr(0, end));
        if (!folder.empty() && ::access((folder + "/secret-tool").c_str(), X_OK) == 0) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

// Stores an item as another program would: only the service and account attributes.
inline bool plant_item(const std::string& service, const std::string& account, const std::string& secret) {
    return secret_tool({"store", "--label=planted", "service", service, "username", account}, secret).code == 0;
}

// The secret of the first item with this service and account, or none.
inline std::optional<std::string> item_secret(const std::string& service, const std::string& account) {
    ToolRun run = secret_tool({"lookup", "service", service, "username", account});
    if (run.code != 0) return std::nullopt;
    return run.out;
}

// The items of the service and account as secret-tool lists them: on its output one block
// per item ("[path]", "label = …", "secret = …"), and the attributes of all of them
// ("attribute.target = …") on its error stream.
struct ItemListing {
    std::vector<std::string> items;
    std::string attributes;
};

// The items of the service and account, or of every account of the service when
// `account` is none.
inline ItemListing list_items(const std::string& service, const std::optional<std::string>& account) {
    std::vector<std::string> args{"search", "--all", "--unlock", "service", service};
    if (account) {
        args.push_back("username");
        args.push_back(*account);
    }
    const ToolRun run = secret_tool(std::move(args));
    ItemListing listing;
    listing.attributes = run.err;
    std::size_t at = 0;
    while ((at = run.out.find('[', at)) != std::string::npos) {
        const std::size_t next = run.out.find("\n[", at);
        listing.items.push_back(run.out.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at));
        if (next == std::string::npos) break;
        at = next + 1;
    }
    return listing;
}

// Removes every item of the program's two services.
inline void clear_items() {
    secret_tool({"clear", "service", std::string(desktop::kVaultService)});
    secret_tool({"clear", "service", std::string(desktop::kLegacyKeyService)});
}

// Calls of each back-end operation.
struct BackendCalls {
    std::atomic<int> read_blob{0};
    std::atomic<int> write_blob{0};
    std::atomic<int> get_item{0};
    std::atomic<int> delete_item{0};
};

// Counts the calls that reach the back end it wraps.
class CountingBackend final : public desktop::VaultBackend {
public:
    CountingBackend(std::unique_ptr<desktop::VaultBackend> inner, BackendCalls& calls)
        : inner_(std::move(inner)), calls_(calls) {}

    std::expected<std::optional<std::string>, std::string> read_blob() override {
        ++calls_.read_blob;
        return inner_->read_blob();
    }
    desktop::VaultResult write_blob(std::string_view text) override {
        ++calls_.write_blob;
        return inner_->write_blob(text);
    }
    std::expected<std::optional<std::string>, std::string> get_item(const desktop::SecretItemName& item) override {
        ++calls_.get_item;
        return inner_->get_item(item);
    }
    desktop::VaultResult delete_item(const desktop::SecretItemName& item) override {
        ++calls_.delete_item;
        return inner_->delete_item(item);
    }

private:
    std::unique_ptr<desktop::VaultBackend> inner_;
    BackendCalls& calls_;
};

// A vault item in memory whose writes fail on demand: the older items are never there.
class MemoryBackend final : public desktop::VaultBackend {
public:
    explicit MemoryBackend(bool& refuse_writes) : refuse_writes_(refuse_writes) {}

    std::expected<std::optional<std::string>, std::string> read_blob() override { return blob_; }
    desktop::VaultResult write_blob(std::string_view text) override {
        if (refuse_writes_) return std::unexpected(std::string("the store said no"));
        blob_ = std::string(text);
        return {};
    }
    std::expected<std::optional<std::string>, std::string> get_item(const desktop::SecretItemName&) override {
        return std::optional<std::string>();
    }
    desktop::VaultResult delete_item(const desktop::SecretItemName&) override { return {}; }

private:
    bool& refuse_writes_;
    std::optional<std::string> blob_;
};

}  // namespace quillon::app::testing