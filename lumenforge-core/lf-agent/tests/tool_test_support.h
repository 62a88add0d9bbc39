#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "lumenforge-core/lf-agent/tool_set.h"

namespace lumenforge::agent::testing {

namespace fs = std::filesystem;

// A temporary folder, named by its canonical path so that resolved forms compare equal.
class TempTree {
public:
    TempTree() {
        std::string pattern = (fs::temp_directory_path() / "lf-agent-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        root_ = fs::canonical(pattern).string();
    }
    ~TempTree() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }
    // The absolute path of `relative` inside the tree.
    std::string operator/(const std::string& relative) const { return root_ + "/" + relative; }

    std::string file(const std::string& relative, const std::string& text = "") const {
        const std::string path = *this / relative;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }
    std::string folder(const std::string& relative) const {
        const std::string path = *this / relative;
        fs::create_directories(path);
        return path;
    }
    // A symbolic link at `relative` pointing to `target` (taken as written).
    std::string link(const std::string& relative, const std::string& target) const {
        const std::string path = *this / relative;
        fs::create_directories(fs::path(path).parent_path());
        fs::create_symlink(target, path);
        return path;
    }

private:
    std::string root_;
};

// The test's text reader: the file's bytes, at most the budget, and the budget it was
// last asked for.
struct PlainReader {
    std::shared_ptr<std::uint64_t> last_budget = std::make_shared<std::uint64_t>(0);

    ReadText callback() const {
        return [budget_seen = last_budget](const std::string& path,
                                           std::uint64_t budget) -> std::expected<FileText, std::string> {
            *budget_seen = budget;
            std::ifstream in(path, std::ios::binary);
            if (!in) return std::unexpected("that file could not be read");
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const bool cut = text.size() > budget;
            if (cut) text.resize(budget);
            return FileText(std::move(text), cut);
        };
    }
};

inline ToolCall tool_call(std::string name, std::string arguments) {
    ToolCall call;
    call.id = "call-1";
    call.name = std::move(name);
    call.arguments.text = std::move(arguments);
    return call;
}

}  // namespace lumenforge::agent::testing
