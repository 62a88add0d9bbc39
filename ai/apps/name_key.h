#pragma once

#include <string>
#include <string_view>

// The key under which one name is compared with others written differently: an
// application's catalogue name, its desktop entry's file name and its icon file all
// meet under one key, and the assistant's settings tool reads a typed value with it.
namespace quillon::ai {

// The name's letters and digits in order, lower-cased (a character may become up to
// three): ASCII letters and digits, and above U+00A9 whatever Unicode counts as
// alphabetic or numeric. Blanks, punctuation and symbols vanish: "Visual Studio Code"
// gives "visualstudiocode", "Notepad++" gives "notepad", "Ångström 2" gives "ångström2".
std::string app_name_key(std::string_view name);

// Whether a name key keeps the character `c`: an ASCII letter or digit, or above U+00A9
// a character Unicode counts as alphabetic or numeric.
bool kept_in_name_key(char32_t c);

// The host an application's website shows under its name: the text after "https://" up
// to the first "/", "?" or "#". Only that scheme is taken off and nothing is lower-cased,
// so "http://example.org/x" gives "http:".
std::string link_host(std::string_view url);

}  // namespace quillon::ai
