#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "ai/chats/chat.h"
#include "app/ai/chat_state.h"
#include "app/ai/markdown_blocks.h"

// The body of an answer: its Markdown turned into blocks (CommonMark with tables and
// strikethrough), kept per message so that the text is parsed again only when the part
// shown changed, with the citation marks of a finished answer linked to its sources.
// Parsing is pure and runs on any thread; the rest on the main thread.
namespace quillon::app::ai {

// The blocks of `markdown`. Never fails: anything the blocks cannot hold shows as text.
// A fenced code block the text ends inside keeps its trailing line breaks.
std::vector<MarkdownBlock> markdown_blocks(std::string_view markdown);

// How many times `markdown_blocks` ran in this process.
std::uint64_t markdown_parse_count();

// The blocks of `shown` through `entry`: the entry's blocks when they were made from
// exactly this text, else the text parsed into the entry.
const std::vector<MarkdownBlock>& cached_blocks(MessageCacheEntry& entry, std::string_view shown);

// A copy of `blocks` with the citation marks of every text and table cell linked to
// `sources`; code and rules as they are.
std::vector<MarkdownBlock> cited_blocks(std::span<const MarkdownBlock> blocks,
                                        std::span<const ::quillon::ai::Source> sources);

// The blocks answer `message` draws, through `entry`: the shown part of its text, with
// its citations linked once it has ended and has sources. The citation copy is kept in
// the entry while the text and the sources stay the same.
std::span<const MarkdownBlock> answer_blocks(MessageCacheEntry& entry, const ::quillon::ai::ChatMessage& message);

}  // namespace quillon::app::ai
