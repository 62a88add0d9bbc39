/*
 * Screens Markdown and HTML for deep nesting and unsupported metadata, tells a file's kind by
 * extension or content, and turns spreadsheets and presentations into a small HTML page. For a
 * package, package_html picks one reader per format, which fetches parts through the PackageMember
 * callback, parses them with parse_part and walks the trees by local element name. Text gathers in
 * one Html buffer, whose too_large flag the readers must test before they return it. The string
 * views from name_of, content_of and attribute point into the parsed tree, so its DocPtr has to
 * outlive them.
 */
#include "tools/document_readers.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include <fmt/format.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <md4c.h>

#include "archive/zip.h"
#include "core/ascii.h"
#include "core/sys/read_file.h"
#include "core/utf8.h"

namespace quillon::tools {
namespace {

// The HTML made of one package stays below what a whole-file read may hold: padding of
// sparse sheets is where it could grow without bound.
constexpr std::size_t kMaxPackageHtml = kReadFileLimit;
constexpr std::string_view kPackageTooLarge = "the document is too large to convert";
// The most columns and rows of a sheet that are written out.
constexpr std::size_t kMaxSheetColumns = 16'384;
constexpr std::size_t kMaxSheetRows = 1'048'576;

// ---------------------------------------------------------------------------------------
// Nesting and metadata checks

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// The parsers' global state is set up once, before any thread parses: its lazy set-up is
// not safe when two threads start at once.
void start_xml_parsers() {
    // A local static is initialized once even when several threads arrive together; the others
    // wait until it is done. Later calls cost only the check.
    static const bool started = [] {
        xmlInitParser();
        return true;
    }();
    (void)started;
}

// The local name, without the namespace prefix: libxml2 keeps a declared prefix apart, so "a:p"
// and "text:p" both read as "p". The view belongs to the tree.
std::string_view name_of(const xmlNode* node) {
    return node->name != nullptr ? std::string_view(reinterpret_cast<const char*>(node->name)) : std::string_view();
}

// The next node of a depth-first walk of the tree below `top`, or null at its end; the
// walk never recurses, however deep the tree.
const xmlNode* next_in_walk(const xmlNode* node, const xmlNode* top, bool enter = true) {
    // An entity reference's children are the entity's own nodes: never expanded.
    if (enter && node->children != nullptr && node->type != XML_ENTITY_REF_NODE) return node->children;
    // Climbs until some ancestor has a next sibling. The test against `top` comes first, so the
    // siblings of `top` are never reached. With a holding b and c, and d after a, the order is a,
    // b, c, d, null; with `enter` false at a, d follows at once.
    while (node != top) {
        if (node->next != nullptr) return node->next;
        node = node->parent;
    }
    return nullptr;
}

// Walks the tree with its own loop instead of next_in_walk, because the depth has to fall by one
// for each element left on the way up, which next_in_walk does not report.
bool html_too_deep(std::string_view text) {
    // libxml2 takes the length as an int, so a longer text could not be passed whole; it counts as
    // too deep.
    if (text.size() > INT_MAX) return true;
    start_xml_parsers();
    const DocPtr doc(htmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                    HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING));
    // Without a tree there is no nesting to measure, and the text counts as not too deep.
    if (!doc) return false;
    const xmlNode* top = reinterpret_cast<const xmlNode*>(doc.get());
    // The elements the parser adds around every document do not count.
    const auto counts = [](const xmlNode* node) {
        return node->type == XML_ELEMENT_NODE && name_of(node) != "html" && name_of(node) != "body";
    };
    // The number of counted elements that are open at `node`: raised on entering one, lowered on
    // leaving it. For a div in a div in the body it is 2. Exactly kMaxHtmlDepth levels still pass;
    // one more is refused.
    std::size_t depth = 0;
    const xmlNode* node = top->children;
    while (node != nullptr) {
        if (counts(node) && ++depth > kMaxHtmlDepth) return true;
        if (node->children != nullptr && node->type != XML_ENTITY_REF_NODE) {
            node = node->children;
            continue;
        }
        // Leave the node, and every parent whose last child it was.
        for (;;) {
            // Runs for the node itself and again for each parent climbed out of. After the text in
            // "<div><p>x</p></div>", the p and the div each take one off, so a sibling after the
            // div starts from the right depth.
            if (counts(node)) --depth;
            if (node->next != nullptr) {
                node = node->next;
                break;
            }
            node = node->parent;
            if (node == nullptr || node == top) {
                node = nullptr;
                break;
            }
        }
    }
    return false;
}

// The state that the md4c callbacks share. They are plain function pointers and can't capture
// anything, so it travels through the user data pointer of md_parse.
struct ContainerDepth {
    std::size_t depth = 0;
    bool too_deep = false;
};

// Counts list items but not the lists around them, so that one level of a list is one level here:
// "> - x" is a quote and an item, depth 2.
bool is_container(MD_BLOCKTYPE type) {
    return type == MD_BLOCK_QUOTE || type == MD_BLOCK_LI;
}

bool markdown_too_deep(std::string_view text) {
    // MD_SIZE is unsigned int; a longer text would be cut by the cast below, so it is refused
    // first.
    if (text.size() > UINT_MAX) return true;
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_DIALECT_GITHUB;
    parser.enter_block = [](MD_BLOCKTYPE type, void*, void* data) -> int {
        auto* state = static_cast<ContainerDepth*>(data);
        if (!is_container(type)) return 0;
        // Reaching the limit is already too deep, unlike in html_too_deep, and the message in
        // markup_problem says "or more" to match. The nonzero return makes md4c stop parsing, so
        // the rest of a deeply nested text costs nothing.
        if (++state->depth >= kMaxContainerDepth) {
            state->too_deep = true;
            return 1;
        }
        return 0;
    };
    parser.leave_block = [](MD_BLOCKTYPE type, void*, void* data) -> int {
        if (is_container(type)) --static_cast<ContainerDepth*>(data)->depth;
        return 0;
    };
    // md4c calls the span and text callbacks without testing for null, so they must be set even
    // though they have nothing to do.
    parser.enter_span = [](MD_SPANTYPE, void*, void*) -> int { return 0; };
    parser.leave_span = [](MD_SPANTYPE, void*, void*) -> int { return 0; };
    parser.text = [](MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) -> int { return 0; };
    ContainerDepth state;
    (void)md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &state);
    // The result of md_parse is ignored because stopping early makes it nonzero as well; the flag
    // alone tells whether the limit was reached.
    return state.too_deep;
}

bool is_blank_line(std::string_view line) {
    return trim(line).empty();
}

// A value of `key: value` or of `- item`: a plain or quoted scalar on its own.
bool plain_value_ok(std::string_view value) {
    // In an unquoted value " #" starts a comment: `a #b` is checked as `a`. A quoted value keeps
    // it as text. An empty value has no match, so value[0] is not touched then.
    if (const std::size_t comment = value.find(" #");
        comment != std::string_view::npos && value[0] != '"' && value[0] != '\'') {
        value = trim(value.substr(0, comment));
    }
    if (value.empty()) return true;
    const char first = value.front();
    // The closing quote has to be the last character, so `"a"` passes while a lone quote, or `"a"
    // # note`, does not. What stands between the quotes is not looked at.
    if (first == '"' || first == '\'') return value.size() >= 2 && value.back() == first;
    // In YAML these characters open lists, maps, block texts, anchors, aliases, tags and the like,
    // or can't start a plain value at all.
    if (std::string_view("[]{}|>&*!%@`,").find(first) != std::string_view::npos) return false;
    // A dash followed by a space would start a nested list; "-5" is an ordinary value.
    if (first == '-' && (value.size() == 1 || value[1] == ' ')) return false;
    // A colon at the end or before a space would make the value a mapping of its own, as in "a:
    // b". "10:30" has neither and passes.
    if (value.ends_with(':') || value.find(": ") != std::string_view::npos) return false;
    return true;
}

// `key` comes with any spaces that stood before it on the line, so an indented key differs from
// its trimmed form and fails. This is what refuses nested mappings. Bytes from 0x80 up count as
// word characters, which admits letters outside ASCII in UTF-8.
bool key_ok(std::string_view key) {
    if (key.empty() || key != trim(key)) return false;
    const auto word = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               static_cast<unsigned char>(c) >= 0x80;
    };
    if (!word(key.front())) return false;
    return std::all_of(key.begin(), key.end(), [&](char c) { return word(c) || c == '-' || c == ' ' || c == '.'; });
}

// The first line of a leading metadata block outside the subset, if any.
std::optional<std::string_view> metadata_problem(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // Views into the caller's text, without the line ends of either style. The line returned is
    // such a view too, so it is valid only as long as that text.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    // A block opens with "---" followed by a filled line and closes with "---" or "...".
    if (lines.size() < 3 || trim(lines[0]) != "---" || is_blank_line(lines[1])) return std::nullopt;
    std::size_t close = 1;
    while (close < lines.size() && trim(lines[close]) != "---" && trim(lines[close]) != "...") ++close;
    // Without a closing line there is no metadata block, and the leading "---" is ordinary
    // Markdown.
    if (close == lines.size()) return std::nullopt;

    // True from a key without a value until the next key, across items, blank lines and comments.
    // "tags:", "- a", "- b" passes; after "title: x" the line "- a" is returned as the problem.
    bool items_may_follow = false;
    for (std::size_t i = 1; i < close; ++i) {
        const std::string_view line = lines[i];
        const std::string_view trimmed = trim(line);
        if (trimmed.empty() || trimmed.starts_with('#')) continue;
        // Items are judged on the trimmed line, so they may be indented, while keys are judged on
        // the untrimmed line below and may not.
        if (trimmed == "-" || trimmed.starts_with("- ")) {
            if (items_may_follow && plain_value_ok(trim(trimmed.substr(1)))) continue;
            return trimmed;
        }
        items_may_follow = false;
        // The first colon ends the key, so "time: 10:30" has the key "time" and the value "10:30".
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !key_ok(line.substr(0, colon))) return trimmed;
        const std::string_view rest = line.substr(colon + 1);
        // "a:b" is refused: a blank must follow the colon for YAML to see a key.
        if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t') return trimmed;
        const std::string_view value = trim(rest);
        // A value that is only a comment counts as none, so "tags: # note" may be followed by
        // items.
        if (value.empty() || value.starts_with('#')) {
            items_may_follow = true;
            continue;
        }
        if (!plain_value_ok(value)) return trimmed;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Packages

struct Html {
    // Never longer than kMaxPackageHtml. Once too_large is up, the text is cut off at some piece
    // and must not be used.
    std::string text;
    bool too_large = false;

    void add(std::string_view piece) {
        // The flag stays up for good. Otherwise a short piece could still fit after a long one had
        // been dropped, and the page would have a hole in it.
        if (too_large) return;
        if (text.size() + piece.size() > kMaxPackageHtml) {
            too_large = true;
            return;
        }
        text += piece;
    }
    void add_escaped(std::string_view piece) {
        // Where the run not yet copied begins. Characters that need no escape are added as whole
        // runs: "a<b" becomes the three pieces "a", "&lt;" and "b".
        std::size_t plain = 0;
        for (std::size_t i = 0; i < piece.size(); ++i) {
            std::string_view entity;
            switch (piece[i]) {
                case '<':
                    entity = "&lt;";
                    break;
                case '>':
                    entity = "&gt;";
                    break;
                case '&':
                    entity = "&amp;";
                    break;
                case '"':
                    entity = "&quot;";
                    break;
                default:
                    // Goes on with the next character of the loop, so the code after the switch
                    // runs only for an escaped one.
                    continue;
            }
            add(piece.substr(plain, i - plain));
            add(entity);
            plain = i + 1;
        }
        add(piece.substr(plain));
    }
    // Only `content` is escaped. `tag` is written as it is, so it must be a fixed element name and
    // not text from a package.
    void element(std::string_view tag, std::string_view content) {
        add("<");
        add(tag);
        add(">");
        add_escaped(content);
        add("</");
        add(tag);
        add(">\n");
    }
};

// A part of the package as an XML tree: no network, no DTD loaded, no entity expanded.
// A document type declaration has no place in these formats and is refused.
std::expected<DocPtr, std::string> parse_part(std::string_view name, std::string_view bytes) {
    // libxml2 takes the length as an int.
    if (bytes.size() > INT_MAX) return std::unexpected(std::string(kPackageTooLarge));
    start_xml_parsers();
    // XML_PARSE_NOENT and XML_PARSE_DTDLOAD are left out, which keeps entity references as nodes
    // of their own and outside DTDs unread. Without XML_PARSE_HUGE, libxml2's built-in limits on
    // depth and text size stay in force, and a part beyond them is reported as not well-formed.
    DocPtr doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc || xmlDocGetRootElement(doc.get()) == nullptr) {
        return std::unexpected(fmt::format("{} is not well-formed XML", name));
    }
    if (doc->intSubset != nullptr || doc->extSubset != nullptr) {
        return std::unexpected(fmt::format("{} declares a document type", name));
    }
    return doc;
}

// Finds the first attribute with this local name, whatever its namespace. An absent attribute
// gives nothing, a present but empty one an empty view, and callers rely on the difference for
// their defaults.
std::optional<std::string_view> attribute(const xmlNode* node, std::string_view name) {
    for (const xmlAttr* a = node->properties; a != nullptr; a = a->next) {
        if (a->name == nullptr || std::string_view(reinterpret_cast<const char*>(a->name)) != name) continue;
        if (a->children != nullptr && a->children->type == XML_TEXT_NODE && a->children->content != nullptr) {
            return std::string_view(reinterpret_cast<const char*>(a->children->content));
        }
        return std::string_view();
    }
    return std::nullopt;
}

// The relationship id of a package element (r:id), which shares its local name with
// attributes of no namespace.
std::optional<std::string_view> relationship_id(const xmlNode* node) {
    // In `<p:sldId id="256" r:id="rId2"/>` both attributes are called "id". The one without a
    // prefix has no namespace and is passed over, so the answer is "rId2", where attribute() would
    // find "256".
    for (const xmlAttr* a = node->properties; a != nullptr; a = a->next) {
        if (a->ns == nullptr || a->name == nullptr ||
            std::string_view(reinterpret_cast<const char*>(a->name)) != "id") {
            continue;
        }
        if (a->children != nullptr && a->children->type == XML_TEXT_NODE && a->children->content != nullptr) {
            return std::string_view(reinterpret_cast<const char*>(a->children->content));
        }
    }
    return std::nullopt;
}

std::string_view content_of(const xmlNode* node) {
    return node->content != nullptr ? std::string_view(reinterpret_cast<const char*>(node->content))
                                    : std::string_view();
}

// The elements named `name` below `top`, in document order; with `skip` given, the
// subtrees of elements so named are passed over.
std::vector<const xmlNode*> descendants(const xmlNode* top, std::string_view name, std::string_view skip = {}) {
    std::vector<const xmlNode*> found;
    // Starts below `top`, which is itself never in the result. A found element is still entered,
    // so a match inside a match is listed as well unless `skip` rules it out.
    const xmlNode* node = top->children;
    while (node != nullptr) {
        bool enter = true;
        if (node->type == XML_ELEMENT_NODE) {
            if (name_of(node) == name) found.push_back(node);
            if (!skip.empty() && name_of(node) == skip) enter = false;
        }
        node = next_in_walk(node, top, enter);
    }
    return found;
}

// Direct children only, for places where an element of the same name further down belongs to
// something else, such as a table inside a cell.
std::vector<const xmlNode*> children(const xmlNode* parent, std::string_view name) {
    std::vector<const xmlNode*> found;
    for (const xmlNode* n = parent->children; n != nullptr; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && name_of(n) == name) found.push_back(n);
    }
    return found;
}

// The text below `top`: text and CDATA nodes (entity references are never expanded);
// OpenDocument's space, tab and line-break elements become their characters.
std::string text_below(const xmlNode* top) {
    std::string text;
    const xmlNode* node = top->children;
    while (node != nullptr) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            text += content_of(node);
        } else if (node->type == XML_ELEMENT_NODE) {
            const std::string_view name = name_of(node);
            if (name == "s") {
                const auto count = attribute(node, "c");
                std::size_t n = 1;
                // strtoul gives 0 for text that is no number, and the clamp makes that one space;
                // c="3" gives three. The upper bound keeps one short element from asking for an
                // enormous run of spaces.
                if (count) n = std::clamp<std::size_t>(std::strtoul(std::string(*count).c_str(), nullptr, 10), 1, 256);
                text.append(n, ' ');
            } else if (name == "tab") {
                text += '\t';
            } else if (name == "line-break" || name == "br") {
                // A space and not a line end, so that a cell or a heading stays on one line.
                text += ' ';
            }
        }
        node = next_in_walk(node, top, node->type == XML_ELEMENT_NODE);
    }
    return text;
}

// The paragraphs below `top` (elements named `paragraph`, and `heading`), filled ones
// only, each its text, joined by a space.
std::string paragraphs_below(const xmlNode* top, std::string_view paragraph, std::string_view heading = {}) {
    std::string text;
    const xmlNode* node = top->children;
    while (node != nullptr) {
        bool enter = true;
        if (node->type == XML_ELEMENT_NODE &&
            (name_of(node) == paragraph || (!heading.empty() && name_of(node) == heading))) {
            const std::string piece = text_below(node);
            if (!trim(piece).empty()) {
                if (!text.empty()) text += ' ';
                text += piece;
            }
            // text_below has taken everything under this paragraph, so entering it would add the
            // text of a nested paragraph twice. Paragraphs "a", "" and "b" give "a b".
            enter = false;
        }
        node = next_in_walk(node, top, enter);
    }
    return text;
}

// Makes an absent member an error. PackageMember answers on two levels: the outer one fails when
// reading fails, the inner one is empty when the package has no such member.
std::expected<std::string, std::string> required(const PackageMember& member, std::string_view name) {
    auto bytes = member(name);
    if (!bytes) return std::unexpected(bytes.error());
    if (!*bytes) return std::unexpected(fmt::format("the package has no {}", name));
    return std::move(**bytes);
}

// Targets of a relationship part by their ids, resolved against `folder` ("xl/").
std::expected<std::map<std::string, std::string, std::less<>>, std::string> relationships(const PackageMember& member,
                                                                                          std::string_view part,
                                                                                          std::string_view folder) {
    auto bytes = required(member, part);
    if (!bytes) return std::unexpected(bytes.error());
    auto doc = parse_part(part, *bytes);
    if (!doc) return std::unexpected(doc.error());
    // std::less<> lets the readers look up an id by string_view without building a string for it.
    std::map<std::string, std::string, std::less<>> targets;
    for (const xmlNode* rel : children(xmlDocGetRootElement(doc->get()), "Relationship")) {
        const auto id = attribute(rel, "Id");
        const auto target = attribute(rel, "Target");
        // An external target lies outside the package, so no member could be found for it.
        if (!id || !target || attribute(rel, "TargetMode") == "External") continue;
        std::vector<std::string_view> parts;
        std::string_view path = *target;
        std::string joined;
        // A leading slash counts from the root of the package. With the folder "xl/", both
        // "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" become
        // "xl/worksheets/sheet1.xml".
        if (path.starts_with('/')) {
            path.remove_prefix(1);
        } else {
            // `joined` is declared outside the branch because `path` and the entries of `parts` go
            // on pointing into it until the result is put together.
            joined = std::string(folder) + std::string(path);
            path = joined;
        }
        while (!path.empty()) {
            const std::size_t slash = path.find('/');
            const std::string_view piece = path.substr(0, slash);
            if (piece == "..") {
                // A ".." at the root has nothing to take off and is dropped, so "../../a" below
                // "xl/" becomes "a" and the result never starts with "..".
                if (!parts.empty()) parts.pop_back();
            } else if (!piece.empty() && piece != ".") {
                parts.push_back(piece);
            }
            path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
        }
        std::string resolved;
        for (const std::string_view piece : parts) {
            if (!resolved.empty()) resolved += '/';
            resolved += piece;
        }
        // emplace keeps the first target when an id appears twice.
        targets.emplace(std::string(*id), std::move(resolved));
    }
    return targets;
}

// One sheet's cells, row by row, as they are written out.
struct SheetWriter {
    // The page's shared buffer, not one per sheet. Html drops text silently at its cap, so whoever
    // calls row() has to look at too_large.
    Html& html;
    std::size_t rows = 0;

    void begin(std::string_view name) {
        html.element("h1", name);
        html.add("<table>\n");
    }
    void row(const std::vector<std::string>& cells) {
        if (rows >= kMaxSheetRows) return;
        // The first row written becomes the header of the HTML table, whatever it holds in the
        // sheet.
        const std::string_view tag = rows == 0 ? "th" : "td";
        html.add("<tr>");
        for (const std::string& cell : cells) {
            html.add("<");
            html.add(tag);
            html.add(">");
            html.add_escaped(cell);
            html.add("</");
            html.add(tag);
            html.add(">");
        }
        html.add("</tr>\n");
        ++rows;
    }
    void end() { html.add("</table>\n"); }
};

// "B7" → 1; a reference without letters → nothing.
std::optional<std::size_t> column_of(std::string_view reference) {
    // Letters are digits from 1 to 26 in base 26, and one is taken off at the end. "AA10" is 1 *
    // 26 + 1 - 1 = 26; "XFD1" gives 16383, the last column below kMaxSheetColumns. A fourth letter
    // gives nothing, which also keeps the number small.
    std::size_t column = 0;
    std::size_t letters = 0;
    for (const char c : reference) {
        const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        if (upper < 'A' || upper > 'Z') break;
        column = column * 26 + static_cast<std::size_t>(upper - 'A' + 1);
        if (++letters > 3) return std::nullopt;
    }
    if (letters == 0) return std::nullopt;
    return column - 1;
}

// The workbook lists the sheets in order with a relationship id each, the relationship part turns
// the id into a member name, and the cells refer to a common list of strings. That list has to be
// complete before the first sheet is read.
std::expected<std::string, std::string> xlsx_html(const PackageMember& member) {
    auto workbook_bytes = required(member, "xl/workbook.xml");
    if (!workbook_bytes) return std::unexpected(workbook_bytes.error());
    auto workbook = parse_part("xl/workbook.xml", *workbook_bytes);
    if (!workbook) return std::unexpected(workbook.error());
    auto rels = relationships(member, "xl/_rels/workbook.xml.rels", "xl/");
    if (!rels) return std::unexpected(rels.error());

    std::vector<std::string> shared;
    auto shared_bytes = member("xl/sharedStrings.xml");
    if (!shared_bytes) return std::unexpected(shared_bytes.error());
    // The string list is optional, since a workbook may have no shared text; only a failure to
    // read or parse it is an error.
    if (*shared_bytes) {
        auto doc = parse_part("xl/sharedStrings.xml", **shared_bytes);
        if (!doc) return std::unexpected(doc.error());
        for (const xmlNode* item : children(xmlDocGetRootElement(doc->get()), "si")) {
            std::string text;
            // The text may be split into several formatted runs, which are joined here. "rPh"
            // holds phonetic hints that repeat the text in another script, so it is passed over.
            // An item without text still gets its entry, because cells count by position.
            for (const xmlNode* t : descendants(item, "t", "rPh")) text += text_below(t);
            shared.push_back(std::move(text));
        }
    }

    Html html;
    html.add("<html><body>\n");
    for (const xmlNode* sheet : descendants(xmlDocGetRootElement(workbook->get()), "sheet")) {
        const auto id = relationship_id(sheet);
        const auto found = id ? rels->find(*id) : rels->end();
        // A sheet without a known relationship is left out, but one whose relationship names an
        // absent member fails the whole conversion in `required`.
        if (found == rels->end()) continue;
        auto sheet_bytes = required(member, found->second);
        if (!sheet_bytes) return std::unexpected(sheet_bytes.error());
        auto doc = parse_part(found->second, *sheet_bytes);
        if (!doc) return std::unexpected(doc.error());
        // The tree has its own copy of the text, so the raw bytes are not needed any more.
        sheet_bytes->clear();

        SheetWriter writer{html};
        writer.begin(attribute(sheet, "name").value_or(""));
        for (const xmlNode* row : descendants(xmlDocGetRootElement(doc->get()), "row")) {
            std::vector<std::string> cells;
            for (const xmlNode* cell : children(row, "c")) {
                // Sheets store only some of their cells, so the reference decides the column.
                // After A1 a cell D1 widens the row to four, with B and C empty. A cell without a
                // usable reference goes right after the last one.
                const std::size_t column = column_of(attribute(cell, "r").value_or("")).value_or(cells.size());
                if (column >= kMaxSheetColumns) continue;
                const std::string_view type = attribute(cell, "t").value_or("n");
                std::string value;
                if (type == "inlineStr") {
                    for (const xmlNode* is : children(cell, "is")) {
                        for (const xmlNode* t : descendants(is, "t", "rPh")) value += text_below(t);
                    }
                } else {
                    // Values stay as they are stored, except for shared strings and booleans. No
                    // number formats are applied, so a date held as a number comes out as that
                    // number.
                    for (const xmlNode* v : children(cell, "v")) value += text_below(v);
                    if (type == "s") {
                        const std::size_t index = std::strtoul(value.c_str(), nullptr, 10);
                        // strtoul reads an empty value as 0, so without the test for emptiness
                        // such a cell would show the first shared string. An index past the list
                        // gives an empty cell.
                        value = index < shared.size() && !value.empty() ? shared[index] : std::string();
                    } else if (type == "b") {
                        value = value == "1" ? "TRUE" : "FALSE";
                    }
                }
                if (column >= cells.size()) cells.resize(column + 1);
                cells[column] = std::move(value);
            }
            writer.row(cells);
            // Tested after each row, so that a huge sheet ends here instead of being worked
            // through with its text thrown away.
            if (html.too_large) return std::unexpected(std::string(kPackageTooLarge));
        }
        writer.end();
    }
    html.add("</body></html>\n");
    if (html.too_large) return std::unexpected(std::string(kPackageTooLarge));
    // A member of a local object is not moved by itself on return; without std::move the whole
    // page would be copied.
    return std::move(html.text);
}

std::size_t repeat_of(const xmlNode* node, std::string_view name, std::size_t cap) {
    const auto value = attribute(node, name);
    if (!value) return 1;
    // An absent attribute means once, and so does 0 or text that is no number. Larger counts stop
    // at the cap: "1048570" with a cap of 16384 gives 16384.
    const unsigned long long n = std::strtoull(std::string(*value).c_str(), nullptr, 10);
    return static_cast<std::size_t>(std::clamp<unsigned long long>(n, 1, cap));
}

// The office:body of an OpenDocument package's content.xml, and the tree that holds it.
std::expected<std::pair<DocPtr, const xmlNode*>, std::string> open_document_body(const PackageMember& member,
                                                                                 std::string_view kind) {
    auto bytes = required(member, "content.xml");
    if (!bytes) return std::unexpected(bytes.error());
    auto doc = parse_part("content.xml", *bytes);
    if (!doc) return std::unexpected(doc.error());
    for (const xmlNode* body : children(xmlDocGetRootElement(doc->get()), "body")) {
        // The node belongs to the tree, so both are returned together. Moving the DocPtr hands
        // over ownership but leaves the nodes where they are, so `inner` stays valid.
        for (const xmlNode* inner : children(body, kind)) return std::pair{std::move(*doc), inner};
    }
    return std::unexpected(fmt::format("content.xml holds no {}", kind));
}

std::expected<std::string, std::string> ods_html(const PackageMember& member) {
    auto opened = open_document_body(member, "spreadsheet");
    if (!opened) return std::unexpected(opened.error());
    Html html;
    html.add("<html><body>\n");
    // Only the tables directly in the spreadsheet are sheets. Their rows are looked for at any
    // depth, since OpenDocument may wrap rows in groups or header sections, but not inside a
    // nested table.
    for (const xmlNode* table : children(opened->second, "table")) {
        SheetWriter writer{html};
        writer.begin(attribute(table, "name").value_or(""));
        // Sheets repeat empty cells up to the sheet's edge: they are written only when a
        // filled one comes after them. Empty rows hold no text and are left out.
        for (const xmlNode* row : descendants(table, "table-row", "table")) {
            std::vector<std::string> cells;
            // Empty cells seen since the last filled one. For "a", three empty cells, "b" and
            // 16000 empty ones the row gets five cells: the three are written once "b" arrives,
            // the rest never.
            std::size_t pending_cells = 0;
            for (const xmlNode* cell = row->children; cell != nullptr; cell = cell->next) {
                if (cell->type != XML_ELEMENT_NODE ||
                    (name_of(cell) != "table-cell" && name_of(cell) != "covered-table-cell")) {
                    continue;
                }
                const std::size_t repeat = repeat_of(cell, "number-columns-repeated", kMaxSheetColumns);
                // The text shown in the cell, not the typed value that its attributes may hold.
                // Covered cells of a merged area count too, so that later cells keep their
                // columns.
                const std::string value = paragraphs_below(cell, "p", "h");
                if (value.empty()) {
                    // Held at the column limit, so that many repeated cells can't make the sum
                    // overflow.
                    pending_cells = std::min(pending_cells + repeat, kMaxSheetColumns);
                    continue;
                }
                // The columns still free. When the gap uses them up, the loop below adds nothing
                // and a filled cell past the last column is dropped.
                const std::size_t room = kMaxSheetColumns - std::min(kMaxSheetColumns, cells.size());
                cells.resize(cells.size() + std::min(pending_cells, room));
                pending_cells = 0;
                for (std::size_t i = 0; i < repeat && cells.size() < kMaxSheetColumns; ++i) cells.push_back(value);
            }
            if (cells.empty()) continue;
            const std::size_t repeat = repeat_of(row, "number-rows-repeated", kMaxSheetRows);
            for (std::size_t i = 0; i < repeat && writer.rows < kMaxSheetRows; ++i) {
                writer.row(cells);
                // Tested inside the repeat loop because a single row element can stand for up to
                // kMaxSheetRows rows.
                if (html.too_large) return std::unexpected(std::string(kPackageTooLarge));
            }
        }
        writer.end();
    }
    html.add("</body></html>\n");
    if (html.too_large) return std::unexpected(std::string(kPackageTooLarge));
    return std::move(html.text);
}

void write_slide(Html& html, std::size_t number, const std::string& title, const std::vector<std::string>& paragraphs) {
    // A blank title gives a numbered heading, such as "Slide 3", so that each slide still starts
    // with one.
    html.element("h1", trim(title).empty() ? fmt::format("Slide {}", number) : title);
    for (const std::string& paragraph : paragraphs) html.element("p", paragraph);
}

std::expected<std::string, std::string> pptx_html(const PackageMember& member) {
    auto presentation_bytes = required(member, "ppt/presentation.xml");
    if (!presentation_bytes) return std::unexpected(presentation_bytes.error());
    auto presentation = parse_part("ppt/presentation.xml", *presentation_bytes);
    if (!presentation) return std::unexpected(presentation.error());
    auto rels = relationships(member, "ppt/_rels/presentation.xml.rels", "ppt/");
    if (!rels) return std::unexpected(rels.error());

    Html html;
    html.add("<html><body>\n");
    // Counts the slides written, in the order of the presentation's own list and not by the names
    // of their members. A slide without a known relationship takes no number.
    std::size_t number = 0;
    for (const xmlNode* slide : descendants(xmlDocGetRootElement(presentation->get()), "sldId")) {
        const auto id = relationship_id(slide);
        const auto found = id ? rels->find(*id) : rels->end();
        if (found == rels->end()) continue;
        auto bytes = required(member, found->second);
        if (!bytes) return std::unexpected(bytes.error());
        auto doc = parse_part(found->second, *bytes);
        if (!doc) return std::unexpected(doc.error());
        ++number;
        std::string title;
        std::vector<std::string> paragraphs;
        // Every paragraph of the slide, in shapes, groups and tables alike; those of a
        // title placeholder make the heading.
        const xmlNode* root = xmlDocGetRootElement(doc->get());
        const xmlNode* title_shape = nullptr;
        const xmlNode* node = root->children;
        while (node != nullptr) {
            bool enter = true;
            // The walk meets a shape before the paragraphs inside it, so title_shape is set by the
            // time they are reached. Only the first title shape counts; the text of a second one
            // becomes ordinary paragraphs.
            if (node->type == XML_ELEMENT_NODE && name_of(node) == "sp" && title_shape == nullptr) {
                for (const xmlNode* placeholder : descendants(node, "ph")) {
                    const std::string_view type = attribute(placeholder, "type").value_or("");
                    if (type == "title" || type == "ctrTitle") title_shape = node;
                }
            } else if (node->type == XML_ELEMENT_NODE && name_of(node) == "p") {
                std::string text;
                // A paragraph may be split into runs at any point, even within a word, so their
                // texts are joined without a space.
                for (const xmlNode* t : descendants(node, "t")) text += text_below(t);
                enter = false;
                bool in_title = false;
                // Climbs from the paragraph to the root to see whether the title shape is around
                // it. While no title has been found title_shape is null, which no ancestor equals,
                // so the answer is no.
                for (const xmlNode* up = node->parent; up != nullptr && up != root; up = up->parent) {
                    in_title = in_title || up == title_shape;
                }
                if (!trim(text).empty() && in_title) {
                    if (!title.empty()) title += ' ';
                    title += text;
                } else if (!trim(text).empty()) {
                    paragraphs.push_back(std::move(text));
                }
            }
            node = next_in_walk(node, root, enter);
        }
        write_slide(html, number, title, paragraphs);
        if (html.too_large) return std::unexpected(std::string(kPackageTooLarge));
    }
    html.add("</body></html>\n");
    if (html.too_large) return std::unexpected(std::string(kPackageTooLarge));
    return std::move(html.text);
}

// Goes over each page twice: first for the title frames, which may stand anywhere on the page,
// then for the remaining paragraphs in document order.
std::expected<std::string, std::string> odp_html(const PackageMember& member) {
    auto opened = open_document_body(member, "presentation");
    if (!opened) return std::unexpected(opened.error());
    Html html;
    html.add("<html><body>\n");
    std::size_t number = 0;
    for (const xmlNode* page : children(opened->second, "page")) {
        ++number;
        std::string title;
        // "notes" is passed over because the notes of a page have frames and paragraphs of their
        // own, which are not part of the slide.
        for (const xmlNode* frame : descendants(page, "frame", "notes")) {
            if (attribute(frame, "class") == "title") title += paragraphs_below(frame, "p", "h");
        }
        std::vector<std::string> paragraphs;
        const xmlNode* node = page->children;
        while (node != nullptr) {
            bool enter = true;
            if (node->type == XML_ELEMENT_NODE) {
                const std::string_view name = name_of(node);
                if (name == "notes" || (name == "frame" && attribute(node, "class") == "title")) {
                    // The title has been collected above and would otherwise appear again as a
                    // paragraph.
                    enter = false;
                } else if (name == "p" || name == "h") {
                    std::string text = text_below(node);
                    if (!trim(text).empty()) paragraphs.push_back(std::move(text));
                    enter = false;
                }
            }
            node = next_in_walk(node, page, enter);
        }
        write_slide(html, number, title, paragraphs);
        if (html.too_large) return std::unexpected(std::string(kPackageTooLarge));
    }
    html.add("</body></html>\n");
    if (html.too_large) return std::unexpected(std::string(kPackageTooLarge));
    return std::move(html.text);
}

// Reads a member of `archive` whole, refusing one that unpacks past `limit`.
std::expected<std::optional<std::string>, std::string> read_member(archive::ZipArchive& zip, std::string_view name,
                                                                   std::size_t limit) {
    // Compares the whole name exactly and takes the first match. Reaching the end is no error: the
    // empty optional says that there is no such member, and `required` decides whether that
    // matters.
    for (std::size_t i = 0; i < zip.size(); ++i) {
        if (zip.member(i).name != name) continue;
        auto reader = zip.open_member(i, std::nullopt);
        if (!reader) return std::unexpected(reader.error().text());
        std::string bytes;
        char buffer[64 * 1024];
        for (;;) {
            auto n = (*reader)->read(buffer, sizeof buffer);
            if (!n) return std::unexpected(fmt::format("{} can't be read", name));
            if (*n == 0) break;
            // Counts the bytes as they are unpacked and tests before appending, so `bytes` never
            // grows past `limit`, however small the packed member was.
            if (bytes.size() + *n > limit) return std::unexpected(fmt::format("{} unpacks to more than 64 MB", name));
            bytes.append(buffer, *n);
        }
        return bytes;
    }
    return std::optional<std::string>();
}

}  // namespace

std::optional<std::string> markup_problem(std::string_view text, MarkupKind kind) {
    if (kind == MarkupKind::Html) {
        if (html_too_deep(text)) return fmt::format("html nests deeper than {} levels", kMaxHtmlDepth);
        return std::nullopt;
    }
    // The metadata is checked before the nesting, so its message wins when both fail. The
    // offending line is copied into the message, which can therefore outlive `text`.
    if (const auto line = metadata_problem(text)) {
        return fmt::format(
            "metadata block: {} is outside the YAML subset this reads (`key: value`, `key:` with `- item` lines, `#` "
            "comments)",
            *line);
    }
    if (markdown_too_deep(text)) {
        return fmt::format("document nests containers {} or more levels deep", kMaxContainerDepth);
    }
    return std::nullopt;
}

// Compares exactly, so `extension` has to come in lower case and without its dot, as
// text_of_extension gives it.
std::optional<InputKind> input_kind_of_extension(std::string_view extension) {
    static constexpr std::pair<std::string_view, InputKind> kKinds[] = {
        {"md", InputKind::Markdown}, {"markdown", InputKind::Markdown}, {"htm", InputKind::Html},
        {"html", InputKind::Html},   {"xhtml", InputKind::Html},        {"docx", InputKind::Docx},
        {"odt", InputKind::Odt},     {"rtf", InputKind::Rtf},           {"csv", InputKind::Csv},
        {"epub", InputKind::Epub},   {"xlsx", InputKind::Xlsx},         {"ods", InputKind::Ods},
        {"pptx", InputKind::Pptx},   {"odp", InputKind::Odp},
    };
    for (const auto& [name, kind] : kKinds) {
        if (name == extension) return kind;
    }
    return std::nullopt;
}

std::optional<InputKind> input_kind_of_content(const std::filesystem::path& path, std::string_view head) {
    if (head.starts_with("PK\x03\x04")) {
        // `head` only shows that this is a ZIP file. The archive is opened by its path because the
        // directory of a ZIP stands at its end, which the start may not include.
        auto zip = archive::ZipArchive::open(path);
        if (!zip) return std::nullopt;
        if (auto mimetype = read_member(*zip, "mimetype", 256); mimetype && *mimetype) {
            static constexpr std::pair<std::string_view, InputKind> kTypes[] = {
                {"application/vnd.oasis.opendocument.text", InputKind::Odt},
                {"application/vnd.oasis.opendocument.spreadsheet", InputKind::Ods},
                {"application/vnd.oasis.opendocument.presentation", InputKind::Odp},
                {"application/epub+zip", InputKind::Epub},
            };
            for (const auto& [type, kind] : kTypes) {
                // The whole type has to match, so a template, whose type only begins like that of
                // a text document, is not taken for one. An unreadable or overlong "mimetype" just
                // leads to the next test.
                if (trim(**mimetype) == type) return kind;
            }
        }
        if (auto types = read_member(*zip, "[Content_Types].xml", 1 << 20); types && *types) {
            static constexpr std::pair<std::string_view, InputKind> kTypes[] = {
                {"wordprocessingml.document.main+xml", InputKind::Docx},
                {"spreadsheetml.sheet.main+xml", InputKind::Xlsx},
                {"presentationml.presentation.main+xml", InputKind::Pptx},
            };
            for (const auto& [type, kind] : kTypes) {
                // A plain search for the type of the main part; the XML is not parsed for this.
                if ((*types)->find(type) != std::string::npos) return kind;
            }
        }
        // A ZIP of some other kind ends here and is never tried as text.
        return std::nullopt;
    }
    std::string_view text = head;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // The order matters: RTF and HTML are usually valid UTF-8 as well, so Markdown, which accepts
    // any such text, has to be tried last.
    if (text.starts_with("{\\rtf")) return InputKind::Rtf;
    // Skips blanks within the first 256 bytes, then compares without regard to case. Sixteen
    // characters are enough, as the longest opening below has 14.
    const std::string start = ascii_lower(trim(text.substr(0, 256)).substr(0, 16));
    for (const std::string_view opening : {"<!doctype html", "<html", "<head", "<body"}) {
        if (start.starts_with(opening)) return InputKind::Html;
    }
    // A start may end inside a character.
    for (std::size_t cut = 0; cut <= 3 && cut <= head.size(); ++cut) {
        // A UTF-8 character has at most four bytes, so a cut leaves at most three of one behind.
        // Dropping none to three bytes finds the whole characters; if all of these fail, the
        // content is not text.
        if (is_valid_utf8(head.substr(0, head.size() - cut))) return InputKind::Markdown;
    }
    return std::nullopt;
}

// The readers get their parts through `member` and know nothing of ZIP files. A kind without a
// reader is an error and not an empty page.
std::expected<std::string, std::string> package_html(InputKind kind, const PackageMember& member) {
    switch (kind) {
        case InputKind::Xlsx:
            return xlsx_html(member);
        case InputKind::Ods:
            return ods_html(member);
        case InputKind::Pptx:
            return pptx_html(member);
        case InputKind::Odp:
            return odp_html(member);
        default:
            return std::unexpected(std::string("not a spreadsheet or presentation"));
    }
}

std::expected<std::string, std::string> package_file_html(InputKind kind, const std::filesystem::path& path) {
    auto zip = archive::ZipArchive::open(path);
    if (!zip) return std::unexpected(zip.error().text());
    // The callback refers to `zip`, which lives until package_html has returned. The limit holds
    // for each member by itself; the page made from them has its own in Html.
    return package_html(kind, [&](std::string_view name) { return read_member(*zip, name, kReadFileLimit); });
}

}  // namespace quillon::tools
