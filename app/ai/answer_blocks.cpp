/*
 * Turns the Markdown of an assistant's answer into the blocks the panel draws, and keeps them in a
 * cache entry so that unchanged text is not parsed again. md4c walks the text and calls into a
 * converter, which gathers inline text and its spans and turns them into a block whenever a
 * paragraph, heading, list item or quote ends. Code blocks and tables take paths of their own.
 * Above the parser sit two cached layers: the plain blocks, keyed by the shown text, and a copy
 * with linked citations, keyed by the sources as well. The plain layer has to be brought up to
 * date first, because it is what marks the linked copy as stale.
 */
#include "app/ai/answer_blocks.h"

#include <libxml/HTMLparser.h>
#include <md4c.h>

#include <atomic>
#include <charconv>
#include <optional>
#include <string>
#include <utility>

#include "ai/tags/answer_tags.h"
#include "app/ai/citations.h"

namespace quillon::app::ai {
namespace {

// Counts the parses actually run; an answer served from its cache entry leaves it as it is.
// Relaxed order is enough because no other data is published through it.
std::atomic<std::uint64_t> parse_count{0};

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Writes `c` as one to four UTF-8 bytes. Zero, the surrogates and values past U+10FFFF have no
// place in the text and become U+FFFD. U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02
// and 0x80 | 0x2C give E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        out += kReplacement;
    } else if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// An entity as written ("&amp;", "&#38;", "&#x26;"): numeric ones become their character,
// named ones the character HTML gives them, and an unknown name stays as written.
void append_entity(std::string& out, std::string_view entity) {
    // From three characters on, the body between "&" and ";" holds at least one, which front()
    // below relies on; "&;" is kept as written.
    if (entity.size() < 3 || entity.front() != '&' || entity.back() != ';') {
        out += entity;
        return;
    }
    const std::string_view body = entity.substr(1, entity.size() - 2);
    if (body.front() == '#') {
        const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
        const std::string_view digits = body.substr(hex ? 2 : 1);
        std::uint32_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
        // The whole digit string has to be a number: "&#;" and "&#12a;" stay as written. A value
        // that overflows 32 bits becomes U+FFFD, the same result append_utf8 gives a smaller one
        // past U+10FFFF.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
            // Too large for any character.
            out += error == std::errc::result_out_of_range ? kReplacement : entity;
            return;
        }
        append_utf8(out, static_cast<char32_t>(value));
        return;
    }
    // The lookup takes a null-terminated name and `body` is a view into the middle of a longer
    // text, hence the copy.
    const std::string name(body);
    if (const htmlEntityDesc* found = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str()))) {
        append_utf8(out, static_cast<char32_t>(found->value));
        return;
    }
    out += entity;
}

// An attribute's text: its pieces joined, entities decoded.
std::string attribute_text(const MD_ATTRIBUTE& attribute) {
    std::string out;
    if (attribute.text == nullptr || attribute.substr_offsets == nullptr) return out;
    // The offsets end with one equal to the size, which stops the loop and makes i + 1 readable
    // for the last piece. "a&amp;b" has the offsets 0, 1, 6 and 7, so three pieces join to "a&b".
    for (std::size_t i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
        const std::string_view piece(attribute.text + attribute.substr_offsets[i],
                                     attribute.substr_offsets[i + 1] - attribute.substr_offsets[i]);
        switch (attribute.substr_types[i]) {
            case MD_TEXT_ENTITY:
                append_entity(out, piece);
                break;
            case MD_TEXT_NULLCHAR:
                out += kReplacement;
                break;
            default:
                out += piece;
                break;
        }
    }
    return out;
}

// Whether `needed` lines from the one starting at or after `from` hold a run of three or
// more `fence` characters, past the spaces, tabs and quote marks in front of them: the
// fences of a code block. The scan stops at the last one needed, so a closed block reads
// its closing line only.
bool fence_lines(std::string_view text, std::size_t from, char fence, std::size_t needed) {
    std::size_t count = 0;
    // A `from` inside a line moves on to the next line. When `from` is itself on a line break,
    // find returns it unchanged and it is not advanced; the first pass then sees an empty line and
    // goes on. In "```\nx\n```" with `from` 5, that pass counts nothing and the next one, at 6,
    // finds the fence.
    std::size_t line = from == 0 || text[from - 1] == '\n' ? from : text.find('\n', from);
    if (line != std::string_view::npos && line != from) ++line;
    while (line != std::string_view::npos && line < text.size()) {
        std::size_t i = line;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '>')) ++i;
        std::size_t run = 0;
        while (i + run < text.size() && text[i + run] == fence) ++run;
        if (run >= 3 && ++count == needed) return true;
        line = text.find('\n', i);
        if (line != std::string_view::npos) ++line;
    }
    return false;
}

void trim_trailing_breaks(std::string& code) {
    while (!code.empty() && code.back() == '\n') code.pop_back();
}

// A list the walk is inside. `next` is the number its next item gets and stays 0 for a bullet
// list.
struct OpenList {
    bool ordered = false;
    std::uint64_t next = 0;
};

// The marker of the item that the text being gathered belongs to; None stands for text outside an
// item.
enum class ItemKind : std::uint8_t { None, Bullet, Ordered };

// The code block being read. `language` is filled from the parser's info string, which is all the
// text after the opening fence and not just its first word.
struct OpenCode {
    std::string language;
    std::string code;
    char fence = 0;                   // 0: an indented block
    std::optional<std::size_t> tail;  // the input offset just past its last line read
};

// The walk over the parser's events.
class Converter {
public:
    // Keeps a view only, so the text must outlive the converter.
    explicit Converter(std::string_view input) : input_(input) {}

    // Good for one call per converter, since the blocks are moved out at the end.
    std::vector<MarkdownBlock> run() {
        MD_PARSER parser{};
        parser.abi_version = 0;
        // With no flag against raw HTML or for bare addresses, tags arrive as HTML text and a
        // plain address as ordinary text without a link.
        parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH;
        // md4c takes plain function pointers, so the lambdas capture nothing and get the converter
        // back through the user data. A nonzero return would end the parse early, so each of them
        // returns 0.
        parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* self) {
            static_cast<Converter*>(self)->enter_block(type, detail);
            return 0;
        };
        parser.leave_block = [](MD_BLOCKTYPE type, void* detail, void* self) {
            static_cast<Converter*>(self)->leave_block(type, detail);
            return 0;
        };
        parser.enter_span = [](MD_SPANTYPE type, void* detail, void* self) {
            static_cast<Converter*>(self)->enter_span(type, detail);
            return 0;
        };
        parser.leave_span = [](MD_SPANTYPE type, void*, void* self) {
            static_cast<Converter*>(self)->leave_span(type);
            return 0;
        };
        parser.text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* self) {
            static_cast<Converter*>(self)->on_text(type, text, size);
            return 0;
        };
        md_parse(input_.data(), static_cast<MD_SIZE>(input_.size()), &parser, this);
        // A code block the text ends inside keeps its lines as they came.
        if (code_) {
            blocks_.push_back(CodeBlock{std::move(code_->language), std::move(code_->code)});
            code_.reset();
        }
        // Leaving an HTML block does not flush, so its text is still pending here when it comes
        // last.
        flush();
        return std::move(blocks_);
    }

private:
    // Hands the gathered text over with its place as the state stands now. Code that ends a
    // heading, quote or item therefore flushes first and resets the state afterwards; the other
    // way round, a heading's text would come out as an ordinary paragraph.
    void flush() {
        RunPlace place;
        place.heading = heading_;
        place.level = level_;
        switch (item_) {
            case ItemKind::None:
                place.list_number = list_mark::None{};
                break;
            case ItemKind::Bullet:
                place.list_number = list_mark::Bullet{};
                break;
            case ItemKind::Ordered:
                place.list_number = list_mark::Numbered{item_number_};
                break;
        }
        place.depth = lists_.size();
        place.quote = quote_depth_ > 0;
        flush_text_run(current_, blocks_, place);
    }

    // Something follows the last code block: it was closed, by its container at least.
    void content_follows() {
        // The block is remembered by its index, which stays right when `blocks_` grows and moves
        // its elements.
        if (!unclosed_code_) return;
        if (CodeBlock* code = std::get_if<CodeBlock>(&blocks_[*unclosed_code_])) trim_trailing_breaks(code->code);
        unclosed_code_.reset();
    }

    void enter_block(MD_BLOCKTYPE type, void* detail) {
        // While a code block is open, its text is all that counts; other events are passed over
        // until its end.
        if (code_) return;
        if (type != MD_BLOCK_DOC) content_follows();
        switch (type) {
            case MD_BLOCK_H: {
                const unsigned level = static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level;
                heading_ = true;
                // Three heading levels are kept: 4, 5 and 6 are shown as 3.
                level_ = static_cast<std::uint8_t>(level <= 1 ? 1 : level == 2 ? 2 : 3);
                break;
            }
            case MD_BLOCK_QUOTE:
                ++quote_depth_;
                break;
            case MD_BLOCK_CODE: {
                // Text of a tight list item comes without a paragraph around it, so it can still
                // be pending and has to become a block ahead of the code.
                flush();
                const auto* code = static_cast<const MD_BLOCK_CODE_DETAIL*>(detail);
                code_.emplace();
                code_->fence = code->fence_char;
                code_->language = attribute_text(code->info);
                break;
            }
            case MD_BLOCK_UL:
                // The outer item's text goes out before the list is pushed, because the depth is
                // the number of open lists at the flush. In "- a" with a nested "- b", a gets
                // depth 1 and b depth 2.
                flush();
                lists_.push_back(OpenList{false, 0});
                break;
            case MD_BLOCK_OL:
                flush();
                lists_.push_back(OpenList{true, static_cast<const MD_BLOCK_OL_DETAIL*>(detail)->start});
                break;
            case MD_BLOCK_LI:
                flush();
                if (!lists_.empty() && lists_.back().ordered) {
                    item_ = ItemKind::Ordered;
                    // The first item takes the list's start number and the others count up from
                    // it, whatever numbers they were written with: "3." and "3." become 3 and 4.
                    item_number_ = lists_.back().next++;
                } else {
                    item_ = ItemKind::Bullet;
                }
                break;
            case MD_BLOCK_HR:
                flush();
                blocks_.push_back(Rule{});
                break;
            case MD_BLOCK_TABLE:
                // Cells start by replacing `current_`, so text still pending would be lost without
                // this flush.
                flush();
                header_.reset();
                rows_.clear();
                break;
            case MD_BLOCK_THEAD:
                in_head_ = true;
                row_.emplace();
                break;
            case MD_BLOCK_TR:
                row_.emplace();
                break;
            case MD_BLOCK_TH:
            case MD_BLOCK_TD:
                // A cell gathers its text in the same buffer as paragraphs do, with offsets
                // counted from the cell's own start.
                current_ = InlineText{};
                styles_.clear();
                break;
            default:  // the document, paragraphs, HTML blocks, the table's body
                break;
        }
    }

    void leave_block(MD_BLOCKTYPE type, void*) {
        if (code_) {
            if (type != MD_BLOCK_CODE) return;
            // After its last line the closing fence; without lines, its opening fence and
            // then the closing one.
            const bool closed =
                code_->fence == 0 || (code_->tail ? fence_lines(input_, *code_->tail, code_->fence, 1)
                                                  : fence_lines(input_, opening_from_, code_->fence, 2));
            // Breaks at the end go once the block is closed. "```\nx\n" without a closing fence
            // keeps "x\n", while the closed block gives "x".
            if (closed) trim_trailing_breaks(code_->code);
            blocks_.push_back(CodeBlock{std::move(code_->language), std::move(code_->code)});
            // Taken after the push, so that it is the index of this block; content_follows trims
            // it if more content comes.
            if (!closed) unclosed_code_ = blocks_.size() - 1;
            code_.reset();
            return;
        }
        switch (type) {
            case MD_BLOCK_P:
                flush();
                break;
            case MD_BLOCK_H:
                // The flush reads `heading_`, so the reset has to follow it.
                flush();
                heading_ = false;
                break;
            case MD_BLOCK_QUOTE:
                flush();
                if (quote_depth_ > 0) --quote_depth_;
                break;
            case MD_BLOCK_UL:
            case MD_BLOCK_OL:
                if (!lists_.empty()) lists_.pop_back();
                break;
            case MD_BLOCK_LI:
                flush();
                item_ = ItemKind::None;
                break;
            case MD_BLOCK_TH:
            case MD_BLOCK_TD:
                // The cell goes straight into its row, past flush, which would make a block of its
                // own out of it.
                if (row_) row_->push_back(std::move(current_));
                current_ = InlineText{};
                break;
            case MD_BLOCK_TR:
                // The parser puts the header row inside the table head.
                if (row_) {
                    if (in_head_)
                        header_ = std::move(*row_);
                    else
                        rows_.push_back(std::move(*row_));
                }
                row_.reset();
                break;
            case MD_BLOCK_THEAD:
                in_head_ = false;
                // Leaving the header's row has normally set `header_` and emptied `row_` already,
                // and then this does nothing. It takes over cells that came in the head without a
                // row.
                if (row_) header_ = std::move(*row_);
                row_.reset();
                break;
            case MD_BLOCK_TABLE:
                // Without a header there is no table block, and the rows gathered are dropped.
                if (header_) blocks_.push_back(Table{std::move(*header_), std::move(rows_)});
                header_.reset();
                rows_.clear();
                break;
            default:
                break;
        }
    }

    void enter_span(MD_SPANTYPE type, void* detail) {
        if (code_) return;
        content_follows();
        // Spans are byte offsets into the text gathered so far, without the Markdown marks: "a
        // **b**" becomes "a b" with a strong span from 2 to 3.
        const std::size_t at = current_.text.size();
        switch (type) {
            case MD_SPAN_EM:
                styles_.emplace_back(at, SpanKind::Emphasis);
                break;
            case MD_SPAN_STRONG:
                styles_.emplace_back(at, SpanKind::Strong);
                break;
            case MD_SPAN_DEL:
                styles_.emplace_back(at, SpanKind::Strikethrough);
                break;
            case MD_SPAN_CODE:
                // One slot is enough, because Markdown reads no further spans inside inline code.
                code_span_ = at;
                break;
            case MD_SPAN_A:
                // The target is decoded and kept on entry, as leave_span gets no detail to read it
                // from.
                link_.emplace(at, attribute_text(static_cast<const MD_SPAN_A_DETAIL*>(detail)->href));
                break;
            default:  // images: their description arrives as text
                break;
        }
    }

    void leave_span(MD_SPANTYPE type) {
        if (code_) return;
        const std::size_t at = current_.text.size();
        switch (type) {
            case MD_SPAN_EM:
            case MD_SPAN_STRONG:
            case MD_SPAN_DEL:
                // Styles nest, so the one opened last closes first and its kind comes from the
                // stack. Inner spans thus stand before the outer ones in `spans`.
                if (!styles_.empty()) {
                    const auto [start, kind] = styles_.back();
                    styles_.pop_back();
                    current_.spans.push_back(InlineSpan{start, at, kind});
                }
                break;
            case MD_SPAN_CODE:
                if (code_span_) current_.spans.push_back(InlineSpan{*code_span_, at, SpanKind::Code});
                code_span_.reset();
                break;
            case MD_SPAN_A:
                if (link_) {
                    // A link is recorded twice over the same range: as a span among the styles and
                    // as an entry with its target.
                    current_.spans.push_back(InlineSpan{link_->first, at, SpanKind::Link});
                    current_.links.push_back(InlineLink{link_->first, at, std::move(link_->second)});
                }
                link_.reset();
                break;
            default:
                break;
        }
    }

    void on_text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size) {
        const std::string_view piece(text, size);
        // The parser also passes strings of its own, such as the line break after a code line.
        // Those have no offset in the input and must not move the positions the fence search
        // starts from.
        const bool in_input = text >= input_.data() && text + size <= input_.data() + input_.size();
        if (code_) {
            if (type == MD_TEXT_NULLCHAR)
                code_->code += kReplacement;
            else
                code_->code += piece;
            // Just past the code line's text, on its line break: 5 for "```\nx\n".
            if (in_input && size > 0) code_->tail = static_cast<std::size_t>(text + size - input_.data());
            return;
        }
        content_follows();
        if (in_input && size > 0) opening_from_ = static_cast<std::size_t>(text + size - input_.data());
        switch (type) {
            case MD_TEXT_NULLCHAR:
                current_.text += kReplacement;
                break;
            // A hard break stays a line break, while a soft one, a mere line end in the source,
            // becomes a space so that the paragraph can wrap freely.
            case MD_TEXT_BR:
                current_.text += '\n';
                break;
            case MD_TEXT_SOFTBR:
                current_.text += ' ';
                break;
            case MD_TEXT_ENTITY:
                append_entity(current_.text, piece);
                break;
            default:  // plain text, inline code, raw HTML
                current_.text += piece;
                break;
        }
    }

    // The same buffer that the parser reads, since on_text compares its pointers with this view.
    std::string_view input_;
    std::vector<MarkdownBlock> blocks_;
    // Inline text not yet turned into a block or a table cell; the offsets in `styles_`, `link_`
    // and `code_span_` count from its start.
    InlineText current_;
    std::vector<std::pair<std::size_t, SpanKind>> styles_;
    std::optional<std::pair<std::size_t, std::string>> link_;
    std::optional<std::size_t> code_span_;
    std::vector<OpenList> lists_;
    ItemKind item_ = ItemKind::None;
    std::uint64_t item_number_ = 0;
    bool heading_ = false;
    // Has a meaning only while `heading_` is set; it keeps the last heading's level afterwards.
    std::uint8_t level_ = 1;
    std::size_t quote_depth_ = 0;
    std::optional<OpenCode> code_;
    // The last code block when nothing closed it yet; it keeps its trailing line breaks
    // unless something follows it.
    std::optional<std::size_t> unclosed_code_;
    // Where the text read so far ends: a code block without lines looks for its closing
    // fence after its opening one, which follows this.
    std::size_t opening_from_ = 0;
    std::optional<std::vector<InlineText>> header_;
    std::vector<std::vector<InlineText>> rows_;
    // Holds a value only between the start and the end of a row or of the table head.
    std::optional<std::vector<InlineText>> row_;
    bool in_head_ = false;
};

}  // namespace

std::vector<MarkdownBlock> markdown_blocks(std::string_view markdown) {
    parse_count.fetch_add(1, std::memory_order_relaxed);
    return Converter(markdown).run();
}

std::uint64_t markdown_parse_count() {
    return parse_count.load(std::memory_order_relaxed);
}

// The reference points into the entry and its blocks are replaced by the next call with other
// text.
const std::vector<MarkdownBlock>& cached_blocks(MessageCacheEntry& entry, std::string_view shown) {
    // The text itself is the key, so drawing an unchanged answer again costs one comparison and no
    // parse.
    if (entry.text != shown) {
        std::vector<MarkdownBlock> parsed = markdown_blocks(shown);
        // The heights drawn stay known for the blocks before the first that changed (a
        // streamed answer changes at its end).
        std::size_t same = 0;
        while (same < parsed.size() && same < entry.blocks.size() && parsed[same] == entry.blocks[same]) ++same;
        // The old and new blocks are compared before the old ones are replaced below. If the third
        // of four blocks changed, `same` is 2 and two heights stay; the rest have to be measured
        // again.
        if (entry.drawn->heights.size() > same) entry.drawn->heights.resize(same);
        entry.blocks = std::move(parsed);
        entry.text.assign(shown);
        // The linked copy was made from the blocks just replaced.
        entry.cited_ready = false;
    }
    return entry.blocks;
}

// Works on a copy, so the plain blocks stay without links and remain comparable with the next
// parse. Code blocks and rules match no branch and are copied unchanged.
std::vector<MarkdownBlock> cited_blocks(std::span<const MarkdownBlock> blocks,
                                        std::span<const ::quillon::ai::Source> sources) {
    std::vector<MarkdownBlock> copy(blocks.begin(), blocks.end());
    for (MarkdownBlock& block : copy) {
        if (auto* p = std::get_if<Paragraph>(&block)) {
            link_citations(sources, p->text);
        } else if (auto* h = std::get_if<Heading>(&block)) {
            link_citations(sources, h->text);
        } else if (auto* item = std::get_if<ListItem>(&block)) {
            link_citations(sources, item->text);
        } else if (auto* quote = std::get_if<Quote>(&block)) {
            link_citations(sources, quote->text);
        } else if (auto* table = std::get_if<Table>(&block)) {
            for (InlineText& cell : table->header) link_citations(sources, cell);
            for (std::vector<InlineText>& row : table->rows)
                for (InlineText& cell : row) link_citations(sources, cell);
        }
    }
    return copy;
}

// The span points into the entry, at the plain or the linked blocks, and lasts until a later call
// rebuilds them.
std::span<const MarkdownBlock> answer_blocks(MessageCacheEntry& entry, const ::quillon::ai::ChatMessage& message) {
    // This has to come before the check of `cited_ready`, which it clears when the text has
    // changed.
    const std::vector<MarkdownBlock>& blocks = cached_blocks(entry, ::quillon::ai::visible_answer_text(message.text));
    // While an answer is streaming its text keeps changing, and linking would copy all its blocks
    // anew each time; the links come once it is complete.
    if (message.streaming || message.sources.empty()) return blocks;
    // Sources are compared by value, so a changed list builds the linked copy again even when the
    // text is the same.
    if (!entry.cited_ready || entry.cited_sources != message.sources) {
        entry.cited = cited_blocks(blocks, message.sources);
        entry.cited_sources = message.sources;
        entry.cited_ready = true;
        entry.drawn->heights.clear();  // the linked marks may wrap otherwise
    }
    return entry.cited;
}

}  // namespace quillon::app::ai
