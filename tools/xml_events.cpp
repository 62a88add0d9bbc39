/*
 * Splits an XML text into events, one for each call of next, and checks well-formedness as it
 * goes. next looks at the first character at pos_: plain text it handles itself, "&" goes to
 * reference and "<" to markup, which passes element tags on to tag. Each event's raw is a slice of
 * the text starting at pos_, and pos_ then moves just past it, so the slices in order give the
 * whole text back. open_ holds the names of the elements still open and root_seen_ whether a root
 * has begun. An error moves none of the three, so calling again meets the same error. escape_xml
 * and resolve_xml_reference work apart from the reader.
 */
#include "tools/xml_events.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "core/utf8.h"

namespace quillon::tools {

namespace {

// Just the four characters XML counts as white space; std::isspace would also take vertical tab
// and form feed.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The bytes of a multi-byte UTF-8 character are all 0x80 or above, so names beyond ASCII pass byte
// by byte without being decoded. The cast matters because char may be signed, which would make
// those bytes negative.
bool is_name_start(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

// Digits, "-" and "." may go on a name but not begin it: "a1" is a name, "1a" is none.
bool is_name_char(char c) {
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Also true for an empty text.
bool all_space(std::string_view text) {
    return std::all_of(text.begin(), text.end(), is_space);
}

// The length of the XML name at the start of `text`, 0 when none starts there.
std::size_t name_length(std::string_view text) {
    if (text.empty() || !is_name_start(text[0])) return 0;
    std::size_t n = 1;
    while (n < text.size() && is_name_char(text[n])) ++n;
    return n;
}

// The length of a reference's body (between "&" and ";") at the start of `text`, 0 when
// no well-formed reference starts there.
std::size_t reference_length(std::string_view text) {
    // "amp;" gives 3 and "#x41;" gives 4, the ";" not counted. Only the form is checked: whether
    // the number is an allowed character is left to resolve_xml_reference.
    std::size_t n = 0;
    if (!text.empty() && text[0] == '#') {
        n = 1;
        // Only a small "x" marks hexadecimal; with "#X41;" no decimal digit follows the "#" and
        // the result is 0.
        const bool hex = text.size() > 1 && text[1] == 'x';
        if (hex) ++n;
        const std::size_t digits_from = n;
        while (n < text.size() &&
               (hex ? std::isxdigit(static_cast<unsigned char>(text[n])) != 0 : (text[n] >= '0' && text[n] <= '9')))
            ++n;
        if (n == digits_from) return 0;
    } else {
        n = name_length(text);
        if (n == 0) return 0;
    }
    // The ";" must come right after the body, so "amp" followed by a space or by the end of the
    // text is no reference.
    return n < text.size() && text[n] == ';' ? n : 0;
}

// Whether `cp` is a character XML allows in a document.
bool is_xml_char(std::uint32_t cp) {
    // Left out are the control characters other than tab, line feed and carriage return, zero
    // among them, as well as the surrogates D800 to DFFF and the values FFFE and FFFF.
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

}  // namespace

// The line is one more than the newlines before the position, so the first line is 1. The position
// may be the text's very end, but not beyond it.
std::string XmlReader::error_at(std::size_t position, std::string_view what) const {
    const auto line = 1 + std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(position), '\n');
    return "XML error at line " + std::to_string(line) + ": " + std::string(what);
}

// True means the event was filled, false that the document ended properly with its root closed.
// After an error the event may already have been overwritten.
std::expected<bool, std::string> XmlReader::next(XmlEvent& event) {
    if (pos_ >= text_.size()) {
        if (!open_.empty()) {
            // Names lie in open_ one after another, each followed by a zero byte. The search
            // starts before the last zero byte and finds the one ahead of the innermost name: with
            // a and b open the four bytes are a, 0, b, 0, the search from index 2 finds index 1,
            // and the name starts at 2. No zero byte found means a single name, starting at 0.
            const std::size_t start = open_.rfind('\0', open_.size() - 2);
            const std::size_t from = start == std::string::npos ? 0 : start + 1;
            return std::unexpected(
                error_at(pos_, "the document ends inside <" + open_.substr(from, open_.size() - 1 - from) + ">"));
        }
        // An empty text ends here too.
        if (!root_seen_) return std::unexpected(error_at(pos_, "the document has no root element"));
        return false;
    }
    const char c = text_[pos_];
    if (c == '<') return markup(event);
    if (c == '&') {
        if (open_.empty()) return std::unexpected(error_at(pos_, "a reference outside the root element"));
        return reference(event);
    }
    // Without another "<" or "&" the search gives npos, which min turns into the text's end. Text
    // stops at a reference, so "a&amp;b" arrives as three events: text, reference, text.
    const std::size_t end = std::min(text_.find_first_of("<&", pos_), text_.size());
    event = {XmlEventKind::Text, text_.substr(pos_, end - pos_), {}};
    // Outside the root only white space may stand, and it is still handed out as a Text event.
    if (open_.empty() && !all_space(event.raw))
        return std::unexpected(
            error_at(pos_, root_seen_ ? "content after the root element" : "text before the root element"));
    pos_ = end;
    return true;
}

std::expected<bool, std::string> XmlReader::reference(XmlEvent& event) {
    const std::size_t length = reference_length(text_.substr(pos_ + 1));
    if (length == 0) return std::unexpected(error_at(pos_, "a \"&\" that starts no reference"));
    // The raw slice includes the "&" and the ";", hence the 2 added; the third member is the body
    // alone, in the form resolve_xml_reference takes.
    event = {XmlEventKind::Reference, text_.substr(pos_, length + 2), text_.substr(pos_ + 1, length)};
    pos_ += length + 2;
    return true;
}

std::expected<bool, std::string> XmlReader::markup(XmlEvent& event) {
    const std::string_view rest = text_.substr(pos_);
    const auto until = [&](std::string_view close, XmlEventKind kind,
                           std::string_view what) -> std::expected<bool, std::string> {
        // The search begins after the two opening characters, so the "?" of an opening "<?" can't
        // double as the closing one.
        const std::size_t end = rest.find(close, 2);
        if (end == std::string_view::npos) return std::unexpected(error_at(pos_, std::string(what) + " is not closed"));
        event = {kind, rest.substr(0, end + close.size()), {}};
        pos_ += end + close.size();
        return true;
    };
    if (rest.starts_with("<?")) {
        const std::size_t target = name_length(rest.substr(2));
        if (target == 0) return std::unexpected(error_at(pos_, "a processing instruction without a target"));
        // The whole target is compared, so "xml-stylesheet" is an ordinary instruction and not the
        // declaration.
        const bool declaration = rest.substr(2, target) == "xml";
        // Even a blank or a newline ahead of the declaration makes it an error.
        if (declaration && pos_ != 0) return std::unexpected(error_at(pos_, "an XML declaration after the start"));
        return until("?>", declaration ? XmlEventKind::Declaration : XmlEventKind::Instruction,
                     "a processing instruction");
    }
    if (rest.starts_with("<!--")) {
        // XML forbids "--" within a comment, so the first one found must be the start of the
        // closing "-->". Searching from 4 keeps the dashes of the opening from counting.
        const std::size_t end = rest.find("--", 4);
        if (end == std::string_view::npos) return std::unexpected(error_at(pos_, "a comment is not closed"));
        if (end + 2 >= rest.size() || rest[end + 2] != '>')
            return std::unexpected(error_at(pos_, "\"--\" inside a comment"));
        event = {XmlEventKind::Comment, rest.substr(0, end + 3), {}};
        pos_ += end + 3;
        return true;
    }
    if (rest.starts_with("<![CDATA[")) {
        if (open_.empty()) return std::unexpected(error_at(pos_, "a CDATA section outside the root element"));
        return until("]]>", XmlEventKind::CData, "a CDATA section");
    }
    if (rest.starts_with("<!DOCTYPE")) {
        // root_seen_ is set as soon as the root's tag is read, so this also refuses a document
        // type inside the root.
        if (root_seen_) return std::unexpected(error_at(pos_, "a document type after the root element"));
        // To the ">" that closes it, past an internal subset in brackets and quoted texts.
        int depth = 0;
        // The quote character now open, or 0. Until the same character returns, brackets and ">"
        // don't count, so an entity value holding "]>" doesn't end the document type early.
        char quote = 0;
        // 9 is the length of "<!DOCTYPE".
        for (std::size_t i = 9; i < rest.size(); ++i) {
            const char c = rest[i];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                --depth;
            } else if (c == '>' && depth <= 0) {
                // A ">" that closes a declaration inside the brackets is met at depth 1 and passed
                // over; only one outside them gets here.
                event = {XmlEventKind::DocumentType, rest.substr(0, i + 1), {}};
                pos_ += i + 1;
                return true;
            }
        }
        return std::unexpected(error_at(pos_, "a document type is not closed"));
    }
    // Must stay behind the comment, CDATA and document type checks, which begin with the same two
    // characters.
    if (rest.starts_with("<!")) return std::unexpected(error_at(pos_, "unknown markup \"<!\""));
    return tag(event);
}

// An end tag must match the innermost open name. A start tag is scanned attribute by attribute;
// the attributes are checked but not listed in the event, so a caller finds them in its raw slice.
std::expected<bool, std::string> XmlReader::tag(XmlEvent& event) {
    const std::string_view rest = text_.substr(pos_);
    const bool end_tag = rest.starts_with("</");
    const std::size_t name_from = end_tag ? 2 : 1;
    const std::size_t name_size = name_length(rest.substr(name_from));
    if (name_size == 0) return std::unexpected(error_at(pos_, "a \"<\" that starts no tag"));
    const std::string_view name = rest.substr(name_from, name_size);
    std::size_t i = name_from + name_size;
    // Moves i past white space and tells whether there was any, which the attribute loop needs to
    // know.
    const auto skip_space = [&] {
        const std::size_t from = i;
        while (i < rest.size() && is_space(rest[i])) ++i;
        return i > from;
    };

    if (end_tag) {
        skip_space();
        if (i >= rest.size() || rest[i] != '>')
            return std::unexpected(error_at(pos_, "the end tag </" + std::string(name) + "> is not closed"));
        // The test for empty comes first because size() - 2 would wrap around on an empty string.
        const std::size_t last = open_.empty() ? std::string::npos : open_.rfind('\0', open_.size() - 2);
        const std::size_t from = last == std::string::npos ? 0 : last + 1;
        const std::string_view open =
            open_.empty() ? std::string_view() : std::string_view(open_).substr(from, open_.size() - 1 - from);
        // A tag name is never empty, so an empty open can only mean that no element is open; the
        // message is chosen by that.
        if (open != name) {
            return std::unexpected(error_at(
                pos_, open.empty()
                          ? "the end tag </" + std::string(name) + "> closes nothing"
                          : "the end tag </" + std::string(name) + "> does not match <" + std::string(open) + ">"));
        }
        // Cuts off the innermost name with its zero byte and leaves the outer ones. From here on
        // open must not be used, as it looks into this string.
        open_.resize(from);
        event = {XmlEventKind::EndTag, rest.substr(0, i + 1), name};
        pos_ += i + 1;
        return true;
    }

    // An empty element counts as a root as well, since root_seen_ is set for it below.
    if (open_.empty() && root_seen_) return std::unexpected(error_at(pos_, "a second root element"));
    // Each break out of this loop leads to the "malformed" error at the end; a complete tag
    // returns from inside.
    while (true) {
        const bool spaced = skip_space();
        if (i >= rest.size()) break;
        if (rest[i] == '>' || rest.substr(i).starts_with("/>")) {
            const bool empty = rest[i] == '/';
            const std::size_t size = i + (empty ? 2 : 1);
            event = {empty ? XmlEventKind::EmptyElement : XmlEventKind::StartTag, rest.substr(0, size), name};
            pos_ += size;
            root_seen_ = true;
            // An empty element closes itself, so its name never goes onto open_.
            if (!empty) {
                open_ += name;
                // A zero byte can't be part of a name, as is_name_char refuses it, so it separates
                // the names without doubt.
                open_.push_back('\0');
            }
            return true;
        }
        const std::size_t attribute = name_length(rest.substr(i));
        // White space must stand before each attribute: a second one directly after a closing
        // quote is malformed.
        if (!spaced || attribute == 0) break;
        i += attribute;
        skip_space();
        if (i >= rest.size() || rest[i] != '=') break;
        ++i;
        skip_space();
        if (i >= rest.size() || (rest[i] != '"' && rest[i] != '\'')) break;
        // The value runs to the same kind of quote, so the other kind may stand inside it.
        const char quote = rest[i++];
        const std::size_t close = rest.find(quote, i);
        if (close == std::string_view::npos) break;
        const std::string_view value = rest.substr(i, close - i);
        // Within a value "<" is forbidden and "&" must begin a well-formed reference, while ">" is
        // allowed. That is why the tag's end can't be found by a plain search for ">".
        for (std::size_t k = 0; k < value.size(); ++k) {
            if (value[k] == '<')
                return std::unexpected(error_at(pos_, "a \"<\" in an attribute value of <" + std::string(name) + ">"));
            if (value[k] == '&' && reference_length(value.substr(k + 1)) == 0)
                return std::unexpected(error_at(pos_, "a \"&\" that starts no reference"));
        }
        i = close + 1;
    }
    return std::unexpected(error_at(pos_, "the tag <" + std::string(name) + "> is malformed"));
}

// With all five characters replaced, the result fits element text and attribute values in either
// kind of quotes. References in the input aren't recognised: the "&" of "&lt;" is escaped again,
// giving "&amp;lt;".
std::string escape_xml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// Takes the body without "&" and ";" and returns UTF-8. What it can't resolve comes back as it was
// written, so no input is an error.
std::string resolve_xml_reference(std::string_view name) {
    if (name == "lt") return "<";
    if (name == "gt") return ">";
    if (name == "amp") return "&";
    if (name == "apos") return "'";
    if (name == "quot") return "\"";
    if (name.starts_with('#')) {
        const bool hex = name.size() > 1 && name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        std::uint64_t value = 0;
        // Without a digit, as in "#" or "#x", the number doesn't count.
        bool fits = !digits.empty();
        for (const char c : digits) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            // The same digit table serves both bases, so the letters, worth 10 to 15, must be
            // refused here for decimal numbers: "#1a" isn't resolved.
            if (digit < 0 || digit >= (hex ? 16 : 10)) {
                fits = false;
                break;
            }
            // "#x41" goes 4, then 4 × 16 + 1 = 65, which is "A".
            value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
            // Checked after each digit, so however many digits follow, the value can't overflow
            // and still fits the 32 bits it is cast to below.
            if (value > 0x10FFFF) {
                fits = false;
                break;
            }
        }
        // Numbers in range may still be no XML character: "#0" and "#xD800" fall through and are
        // returned as written.
        if (fits && is_xml_char(static_cast<std::uint32_t>(value))) {
            std::string out;
            append_utf8(out, static_cast<char32_t>(value));
            return out;
        }
    }
    // Entities a document type may define end here too: "nbsp" gives "&nbsp;".
    return "&" + std::string(name) + ";";
}

}  // namespace quillon::tools
