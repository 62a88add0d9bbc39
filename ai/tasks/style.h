#pragma once

#include <string>
#include <string_view>

// The writing-style instructions the assistant adds to a chat question when answers
// should read as plain, human prose.
namespace quillon::ai {

// "Follow this style guide in your reply.", a blank line, then the lines of the guide
// meant for the model: the body after the front matter without its sources, working
// notes, before/after examples and block quotes. Built once from the guide carried in
// the program; every call returns the same text, from any thread.
const std::string& style_guide_prompt();

// The prompt made from a guide's Markdown `source`.
std::string build_style_guide_prompt(std::string_view source);

}  // namespace quillon::ai
