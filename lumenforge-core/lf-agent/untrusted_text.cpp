/*
 * Rewrites text so that it can be placed in an attribute or a body of a marked element, copying it
 * once from front to back.
 */
#include "lumenforge-core/lf-agent/untrusted_text.h"

namespace lumenforge::agent {

std::string escape_attribute(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            // An "&" already there is escaped too, so "&lt;" becomes "&amp;lt;" and still reads as
            // the original text.
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string defuse_closing_tag(std::string_view body, std::string_view tag) {
    std::string closing = "</";
    closing += tag;
    closing += '>';
    std::string out;
    out.reserve(body.size());
    std::size_t from = 0;
    while (true) {
        const std::size_t at = body.find(closing, from);
        if (at == std::string_view::npos) break;
        out.append(body.substr(from, at - from));
        out += "</ ";
        out.append(tag);
        out += '>';
        // Goes on after the whole match, so "</hit></hit>" becomes "</ hit></ hit>".
        from = at + closing.size();
    }
    out.append(body.substr(from));
    return out;
}

}  // namespace lumenforge::agent
