/*
 * Finds tool calls written as markup in answer text, either piece by piece while the text streams
 * in or in one pass over the finished answer. Both ways step through the text with the same
 * scanner, so they agree on what is plain text and what is a block. Streaming drops whole blocks
 * and keeps undecided text in the caller's string; the final pass also reads the content of the
 * blocks into calls. The tag helpers return offsets and views into the text they were given, so
 * that text must outlive their results.
 */
#include "lumenforge-core/lf-providers/text_tool_calls.h"

#include <array>

#include <nlohmann/json.hpp>

#include "core/unicode.h"
#include "core/utf8.h"
#include "lumenforge-core/lf-providers/strict_json_tree.h"

namespace lumenforge::providers {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<std::string_view, 3> kBlockNames = {"tool_call", "tool_calls", "function_calls"};

// Fixed ASCII ranges keep the test independent of the locale; a byte of a non-ASCII character ends
// a name.
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == ':' || c == '_';
}

// The end of the run of name characters that starts at `pos`.
std::size_t name_end(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_name_char(text[pos])) ++pos;
    return pos;
}

// With several prefixes the last colon counts: "a:b:invoke" gives "invoke". A name that ends in a
// colon gives an empty local name, which matches none of the tags sought here.
std::string_view local_name_of(std::string_view name) {
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The length of the white-space character at `pos` (ASCII or Unicode), or 0.
std::size_t white_space_at(std::string_view text, std::size_t pos) {
    const quillon::DecodedChar c = quillon::decode_utf8(text, pos);
    return c.valid && quillon::unicode::is_white_space(c.code_point) ? c.length : 0;
}

// Whether the character that ends just before `pos` is white space.
bool white_space_before(std::string_view text, std::size_t pos) {
    // A UTF-8 character takes one to four bytes, so each possible start is tried going backwards.
    // The decoded length must reach exactly to `pos`; otherwise the bytes are not the character
    // that ends there.
    for (std::size_t length = 1; length <= 4 && length <= pos; ++length) {
        const quillon::DecodedChar c = quillon::decode_utf8(text, pos - length);
        if (c.valid && c.length == length) return quillon::unicode::is_white_space(c.code_point);
    }
    return false;
}

std::size_t skip_white_space(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        const std::size_t length = white_space_at(text, pos);
        if (length == 0) break;
        pos += length;
    }
    return pos;
}

// The comparison is exact, so a name in other letter case is not a block.
bool is_block_name(std::string_view local) {
    for (std::string_view name : kBlockNames)
        if (local == name) return true;
    return false;
}

// One scan step, with what parsing needs to know of a block.
struct Scan {
    ScanStep step;
    // A view into the scanned text, valid only as long as that text is.
    std::string_view local_name;    // of a block
    std::size_t content_begin = 0;  // just after the opening tag's ">"
    std::size_t content_length = 0;
};

Scan scan_step(ScanStep::Kind kind, std::size_t length) {
    return Scan{{kind, length}, {}, 0, 0};
}

Scan scan(std::string_view text) {
    using Kind = ScanStep::Kind;
    // Every Text or Block result is at least one byte long, so a caller that advances by the
    // length makes progress and ends at a Wait.
    if (text.empty()) return scan_step(Kind::Wait, 0);
    if (text.front() != '<') {
        const std::size_t lt = text.find('<');
        return scan_step(Kind::Text, lt == std::string_view::npos ? text.size() : lt);
    }
    const Scan one_byte = scan_step(Kind::Text, 1);
    if (text.size() == 1) return one_byte;
    const std::size_t end = name_end(text, 1);
    // No name follows the "<", as in "a < b" or in a closing tag, so this byte alone is text and
    // the scan resumes right after it.
    if (end == 1) return one_byte;
    // The name may go on in the next piece: "<tool" can still grow into a block's name.
    if (end == text.size()) return scan_step(Kind::Wait, 0);
    const std::size_t gt = text.find('>', end);
    if (gt == std::string_view::npos) return scan_step(Kind::Wait, 0);
    const char after = text[end];
    const bool delimited =
        after == '"' || after == '\'' || after == '/' || after == '=' || after == '>' || white_space_at(text, end) > 0;
    if (!delimited) return one_byte;
    const std::string_view local = local_name_of(text.substr(1, end - 1));
    if (!is_block_name(local)) return one_byte;
    // The search starts just after the opening tag. For an opening "tool_call" tag at 0, `gt` is
    // 10; with the content "{}" the closing tag reports a content length of 2 and 14 consumed
    // bytes, so the whole block is 10 + 1 + 14 = 25 bytes.
    const auto closing = find_closing_tag(text.substr(gt + 1), local);
    if (!closing) return scan_step(Kind::Wait, 0);
    return {{Kind::Block, gt + 1 + closing->consumed}, local, gt + 1, closing->content_length};
}

// Compact output with non-ASCII characters left as they are. Invalid UTF-8 from the model is
// replaced, since the library's default handler would throw on it.
std::string dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The call of a "tool_call" block, whose content is one JSON object.
std::optional<ToolCall> read_json_call(std::string_view content) {
    const std::string_view trimmed = quillon::unicode::trim_white_space(content);
    auto read = read_strict_json_tree<Json>(trimmed);
    if (!read || !read->is_object()) return std::nullopt;
    const Json& value = *read;
    const auto name = value.find("name");
    if (name == value.end() || !name->is_string()) return std::nullopt;
    ToolCall call;
    call.name = name->get<std::string>();
    Json arguments = nullptr;
    // The first of these keys that is present wins, even when its value is null. With none of them
    // the arguments become the text "null".
    for (const char* key : {"arguments", "args", "parameters"}) {
        if (const auto found = value.find(key); found != value.end()) {
            arguments = *found;
            break;
        }
    }
    call.arguments.text = dump(arguments);
    return call;
}

// The calls of a "tool_calls" or "function_calls" block, one per named "invoke".
void read_invoke_calls(std::string_view content, std::vector<ToolCall>& calls) {
    std::size_t pos = 0;
    while (pos < content.size()) {
        const auto invoke = find_open_tag(content.substr(pos), "invoke");
        if (!invoke) return;
        const std::size_t after_tag = pos + invoke->position + invoke->tag.size();
        const auto name = tag_name_attribute(invoke->tag);
        // Only the tag is skipped, not its body, so a named "invoke" further inside is still
        // found.
        if (!name) {
            pos = after_tag;
            continue;
        }
        const std::string_view rest = content.substr(after_tag);
        const auto closing = find_closing_tag(rest, "invoke");
        // Without a closing tag the reading ends here; calls already added to `calls` stay.
        if (!closing) return;
        const std::string_view body = rest.substr(0, closing->content_length);

        Json parameters = Json::object();
        // `at` counts from the start of `body`, while `pos` counts from the start of `content`.
        std::size_t at = 0;
        while (at < body.size()) {
            const auto parameter = find_open_tag(body.substr(at), "parameter");
            if (!parameter) break;
            const std::size_t value_begin = at + parameter->position + parameter->tag.size();
            const auto key = tag_name_attribute(parameter->tag);
            if (!key) {
                at = value_begin;
                continue;
            }
            const auto end = find_closing_tag(body.substr(value_begin), "parameter");
            // An unclosed parameter ends the list, but the call is still made with the parameters
            // read before it.
            if (!end) break;
            // Each value is kept as a JSON string, whatever it looks like: a parameter "x" with
            // the content " 5 " gives {"x":"5"}.
            const std::string_view value =
                quillon::unicode::trim_white_space(body.substr(value_begin, end->content_length));
            // operator[] replaces a repeated name's value where it first stood.
            parameters[std::string(*key)] = std::string(value);
            at = value_begin + end->consumed;
        }
        ToolCall call;
        call.name = std::string(*name);
        call.arguments.text = dump(parameters);
        calls.push_back(std::move(call));
        pos = after_tag + closing->consumed;
    }
}

}  // namespace

ScanStep scan_stream_text(std::string_view text) {
    return scan(text).step;
}

std::optional<ClosingTag> find_closing_tag(std::string_view text, std::string_view local_name) {
    std::size_t pos = 0;
    while (true) {
        const std::size_t open = text.find("</", pos);
        if (open == std::string_view::npos) return std::nullopt;
        const std::size_t end = name_end(text, open + 2);
        // The prefix is not compared with that of the opening tag, so any prefix closes the
        // element.
        if (local_name_of(text.substr(open + 2, end - open - 2)) == local_name) {
            const std::size_t gt = text.find('>', skip_white_space(text, end));
            if (gt != std::string_view::npos) return ClosingTag{open, gt + 1};
        }
        pos = end;
    }
}

std::optional<OpenTag> find_open_tag(std::string_view text, std::string_view local_name) {
    std::size_t pos = 0;
    while (true) {
        const std::size_t lt = text.find('<', pos);
        if (lt == std::string_view::npos) return std::nullopt;
        // Moving past this "<" first lets each `continue` below go on to the next one without
        // looping in place.
        pos = lt + 1;
        const std::size_t end = name_end(text, lt + 1);
        // An empty name means a closing tag or a bare "<". The name run is taken whole, so
        // "invoked" does not pass for "invoke".
        if (end == lt + 1 || local_name_of(text.substr(lt + 1, end - lt - 1)) != local_name) continue;
        const std::size_t gt = text.find('>', end);
        if (gt == std::string_view::npos) continue;
        return OpenTag{lt, text.substr(lt, gt - lt + 1)};
    }
}

std::optional<std::string_view> tag_name_attribute(std::string_view tag) {
    std::size_t pos = 0;
    while (true) {
        const std::size_t found = tag.find("name", pos);
        if (found == std::string_view::npos) return std::nullopt;
        // The word must stand after white space, so that the end of an attribute such as
        // `filename` is passed over and a later `name` is found.
        if (found != 0 && !white_space_before(tag, found)) {
            pos = found + 1;
            continue;
        }
        std::size_t at = skip_white_space(tag, found + 4);
        if (at >= tag.size() || tag[at] != '=') return std::nullopt;
        at = skip_white_space(tag, at + 1);
        if (at >= tag.size() || (tag[at] != '"' && tag[at] != '\'')) return std::nullopt;
        // Only the same kind of quote closes the value, so the other kind may occur inside it. The
        // result excludes both quotes and may be empty.
        const std::size_t close = tag.find(tag[at], at + 1);
        if (close == std::string_view::npos) return std::nullopt;
        return tag.substr(at + 1, close - at - 1);
    }
}

std::string append_stream_text(std::string& pending, std::string_view piece) {
    pending.append(piece);
    std::string shown;
    std::size_t pos = 0;
    while (true) {
        // The view is made anew for each step and `pending` is left unchanged until the loop ends,
        // so `pos` stays valid. With "Hi <tool" the first step shows "Hi ", the second waits, and
        // "<tool" stays for the next piece.
        const ScanStep step = scan_stream_text(std::string_view(pending).substr(pos));
        if (step.kind == ScanStep::Kind::Wait) break;
        if (step.kind == ScanStep::Kind::Text) shown.append(pending, pos, step.length);
        pos += step.length;
    }
    pending.erase(0, pos);
    return shown;
}

TextWithToolCalls parse_text_tool_calls(std::string_view text) {
    TextWithToolCalls result;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::string_view rest = text.substr(pos);
        const Scan step = scan(rest);
        // No more text will come, so what streaming would hold back is given out as text.
        if (step.step.kind == ScanStep::Kind::Wait) {
            result.text.append(rest);
            break;
        }
        if (step.step.kind == ScanStep::Kind::Block) {
            const std::string_view content = rest.substr(step.content_begin, step.content_length);
            if (step.local_name == "tool_call") {
                // The block is skipped below whether or not a call was read from it.
                if (auto call = read_json_call(content)) result.calls.push_back(std::move(*call));
            } else {
                read_invoke_calls(content, result.calls);
            }
        } else {
            result.text.append(rest.substr(0, step.step.length));
        }
        pos += step.step.length;
    }
    // Numbering after the loop covers both kinds of block in one sequence, and unreadable blocks
    // leave no gaps in it.
    for (std::size_t i = 0; i < result.calls.size(); ++i) result.calls[i].id = "text-" + std::to_string(i);
    return result;
}

}  // namespace lumenforge::providers
