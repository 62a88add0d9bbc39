#pragma once

#include <string>
#include <utility>
#include <vector>

#include "linux/environment.h"

namespace quillon_linux::testing {

// An environment block made of "NAME=value" entries, for calls that take an
// EnvironmentView; the process's own environment stays untouched.
class EnvBlock {
public:
    EnvBlock(std::initializer_list<std::pair<std::string, std::string>> entries) {
        for (const auto& [name, value] : entries) entries_.push_back(name + "=" + value);
        for (const std::string& entry : entries_) pointers_.push_back(entry.c_str());
        pointers_.push_back(nullptr);
    }
    EnvBlock(const EnvBlock&) = delete;
    EnvBlock& operator=(const EnvBlock&) = delete;

    EnvironmentView view() const { return EnvironmentView(pointers_.data()); }

private:
    std::vector<std::string> entries_;
    std::vector<const char*> pointers_;
};

}  // namespace quillon_linux::testing
