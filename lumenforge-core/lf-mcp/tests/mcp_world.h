#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "linux/process.h"
#include "lumenforge-core/lf-kb/knowledge_index.h"
#include "lumenforge-core/lf-kb/store.h"
#include "lumenforge-core/test-support/fake_http_server.h"

extern char** environ;

// A user's world for the tool server in a temporary folder: knowledge folders with a few
// files, settings folders that share them (or not), a stand-in provider that embeds
// texts, and a knowledge index built from the folders by the real indexer.
namespace mcp_test {

namespace fs = std::filesystem;
using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;
using lumenforge::test_support::RecordedRequest;

inline void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "lf-mcp-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        // The folders' canonical form, so that shared folders have one form each.
        path_ = fs::canonical(pattern);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& relative) const { return path_ / relative; }

private:
    fs::path path_;
};

// A TOML basic string.
inline std::string toml_text(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Four meaning axes: backups, gardens, recipes and a constant, counted in the text.
inline nlohmann::json meaning_of(const std::string& text) {
    const auto count = [&](std::string_view word) {
        double n = 0;
        for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) n += 1;
        return n;
    };
    return nlohmann::json::array({count("backup"), count("garden"), count("recipe"), 0.1});
}

// The embeddings answer of an OpenAI-compatible endpoint, one vector per input text.
inline FakeAnswer embeddings_answer(const RecordedRequest& request) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    nlohmann::json data = nlohmann::json::array();
    if (body.is_object() && body.contains("input") && body["input"].is_array()) {
        std::size_t index = 0;
        for (const auto& text : body["input"])
            data.push_back({{"object", "embedding"},
                            {"embedding", meaning_of(text.is_string() ? text.get<std::string>() : "")},
                            {"index", index++}});
    }
    return FakeAnswer::text(200, nlohmann::json({{"data", data}}).dump());
}

class McpWorld {
public:
    TempDir dir;
    FakeHttpServer provider;
    fs::path home = dir / "home";
    fs::path docs = home / "Docs";              // the knowledge folder
    fs::path old = docs / "old";                // removed from Knowledge after it was indexed
    fs::path private_dir = docs / "private";    // a local-only rule
    fs::path secret_dir = docs / "secret";      // a never rule
    fs::path outside = home / "elsewhere.txt";  // not shared at all
    fs::path index_file = dir / "built/index.sqlite";

    McpWorld() {
        provider.set_responder(embeddings_answer);
        write_file(docs / "backups.md",
                   "# Backups\n\nThe backup rotation keeps seven daily copies and four weekly ones.\n");
        write_file(docs / "garden.txt", "Plant the garden beds in April; water them every evening.\n");
        write_file(old / "legacy.md", "# Old backups\n\nThe former backup rotation kept two copies only.\n");
        write_file(private_dir / "diary.txt", "A private note about the garden and its backup.\n");
        write_file(secret_dir / "keys.txt", "backup keys live here\n");
        write_file(outside, "not shared\n");
        build_index();
    }

    std::string ai_toml(bool mcp, bool privacy_mode) const {
        std::string text = "version = 1\n";
        text += std::string("privacy_mode = ") + (privacy_mode ? "true" : "false") + "\n";
        text += "knowledge = [" + toml_text(docs.native()) + "]\n";
        text += "knowledge_skip = [" + toml_text(old.native()) + "]\n";
        text += std::string("mcp = ") + (mcp ? "true" : "false") + "\n\n";
        text +=
            "[[providers]]\nid = \"local\"\nkind = \"ollama\"\nbase_url = " + toml_text(provider.base_url() + "/v1") +
            "\nmodel = \"chat\"\nembed_model = \"embed\"\n\n";
        text += "[[folder_rules]]\npath = " + toml_text(private_dir.native()) + "\nrule = \"local-only\"\n\n";
        text += "[[folder_rules]]\npath = " + toml_text(secret_dir.native()) + "\nrule = \"never\"\n";
        return text;
    }

    // XDG_CONFIG_HOME of one set-up: quillon/settings.toml and quillon/ai.toml, with
    // the built index copied into quillon/ai/kb when asked.
    fs::path make_config(const std::string& name, bool ai_enabled, bool mcp, bool privacy_mode, bool with_index) {
        const fs::path config = dir / "config" / name;
        const fs::path folder = config / "quillon";
        write_file(folder / "settings.toml", std::string("ai_enabled = ") + (ai_enabled ? "true" : "false") + "\n");
        write_file(folder / "ai.toml", ai_toml(mcp, privacy_mode));
        if (with_index) {
            fs::create_directories(folder / "ai/kb");
            fs::copy_file(index_file, folder / "ai/kb/index.sqlite");
        }
        return config;
    }

    // `quillon --mcp` with this world's home and the given configuration folder; no HOME
    // and no XDG_CONFIG_HOME when `config` is empty.
    quillon_linux::Command server_command(const std::string& program, const fs::path& config) const {
        quillon_linux::Command command(program);
        command.args = {"--mcp"};
        clean_environment(command);
        if (config.empty()) {
            command.remove_env("HOME");
            command.remove_env("XDG_CONFIG_HOME");
        } else {
            command.set_env("HOME", home.native());
            command.set_env("XDG_CONFIG_HOME", config.native());
        }
        return command;
    }

    // Nothing of the caller's own settings, bus or provider keys reaches a child.
    void clean_environment(quillon_linux::Command& command) const {
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            const std::string name(text.substr(0, text.find('=')));
            if (name.starts_with("QUILLON_") || name.starts_with("XDG_")) command.remove_env(name);
        }
        command.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").native());
        command.working_dir = dir.path();
    }

private:
    void build_index() {
        fs::create_directories(index_file.parent_path());
        lumenforge::kb::KnowledgeIndexSetup setup;
        setup.embedder = lumenforge::kb::Embedder{
            {provider.base_url() + "/v1", "chat", std::nullopt, lumenforge::providers::ProviderKind::Ollama},
            "embed",
            lumenforge::providers::new_provider_runtime()};
        auto index = lumenforge::kb::make_knowledge_index(std::move(setup));
        index->walk_settings = {};
        auto store = lumenforge::kb::open_knowledge_store(index_file);
        ASSERT_TRUE(store.has_value()) << store.error().message;
        index->store.value = std::move(*store);
        index->status.value.roots.push_back({docs, {}, 0, 0, 0, 0, 0});
        const lumenforge::kb::TextExtractor plain = [](const fs::path& path,
                                                       std::size_t) -> std::expected<std::string, std::string> {
            std::ifstream in(path, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        };
        ASSERT_EQ(lumenforge::kb::run_index_pass(*index, plain), lumenforge::kb::kPhaseReady);
        ASSERT_EQ(lumenforge::kb::indexer_status(*index).error, std::nullopt);
        // Closing the only connection folds the write-ahead log into the file.
        index->store.value.reset();
    }
};

}  // namespace mcp_test
