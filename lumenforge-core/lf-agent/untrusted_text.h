#pragma once

#include <string>
#include <string_view>

// Text from the user's files goes to models wrapped in elements marked untrusted. Neither
// an attribute value nor a body may end the element early: attributes get their markup
// characters escaped, and a body's closing tag of the element is broken with a blank.
namespace lumenforge::agent {

// `&`, `<` and `"` written as `&amp;`, `&lt;` and `&quot;`; everything else unchanged.
std::string escape_attribute(std::string_view value);

// Every "</{tag}>" in `body` written as "</ {tag}>" (case-sensitive); the rest unchanged.
std::string defuse_closing_tag(std::string_view body, std::string_view tag);

}  // namespace lumenforge::agent
