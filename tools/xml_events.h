#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

// A small XML pull reader that hands out a document as events carrying their own bytes,
// so that a writer can put back every event it does not change exactly as it was read.
// No document type is processed: an entity reference in text is an event of its own,
// known or not.
namespace quillon::tools {

enum class XmlEventKind : std::uint8_t {
    Declaration,   // <?xml ...?>
    Instruction,   // a processing instruction <?target ...?>
    Comment,       // <!-- ... -->
    DocumentType,  // <!DOCTYPE ...>, internal subset included
    CData,         // <![CDATA[ ... ]]>
    StartTag,      // <name ...>
    EmptyElement,  // <name .../>
    EndTag,        // </name>
    Text,          // character data between markup, without references
    Reference,     // &name; &#digits; &#xhex;
};

struct XmlEvent {
    XmlEventKind kind = XmlEventKind::Text;
    std::string_view raw;   // the event's bytes as they stand in the document
    std::string_view name;  // tags: the element name; Reference: what stands between "&" and ";"
};

// Reads a document one event at a time. The checks are those of well-formedness that the
// events need: every end tag matches its start tag, a "&" starts a reference, markup is
// closed, attributes are quoted, and there is exactly one root element.
class XmlReader {
public:
    explicit XmlReader(std::string_view document) : text_(document) {}

    // The next event, none at the end of a well-formed document, or the error's text.
    std::expected<bool, std::string> next(XmlEvent& event);

private:
    std::string error_at(std::size_t position, std::string_view what) const;
    std::expected<bool, std::string> markup(XmlEvent& event);
    std::expected<bool, std::string> tag(XmlEvent& event);
    std::expected<bool, std::string> reference(XmlEvent& event);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string open_;  // names of the open elements, each followed by a NUL
    bool root_seen_ = false;
};

// `text` with "&", "<", ">", "'" and the double quote written as their predefined
// entities, and nothing else changed.
std::string escape_xml(std::string_view text);

// The text a reference event stands for: the five predefined entities and character
// references resolved; any other reference, and a number that is no character, as written.
std::string resolve_xml_reference(std::string_view name);

}  // namespace quillon::tools
