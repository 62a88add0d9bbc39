/*
 * Checks how text is folded into the form used for indexing, with non-ASCII input and results
 * spelled as UTF-8 bytes. The first test covers text without a zero-width non-joiner, where both
 * folding functions must agree; the second covers words that contain one, where fold_index_text
 * puts a spaced and a joined form on separate lines.
 */
#include <gtest/gtest.h>

#include <string>

#include "lumenforge-core/lf-providers/index_folding.h"

namespace {

using namespace lumenforge::providers;

TEST(IndexFolding, FoldsLettersDigitsAndMarks) {
    struct Case {
        const char* name;
        std::string text;
        std::string folded;
    };
    // The ZWJ row splits its literals after \x8D because a hex escape takes in every hex digit
    // that follows, and the "b" would become part of it.
    const Case cases[] = {
        {"Arabic yeh and kaf become Farsi yeh and keheh", "\xD9\x8A\xD9\x83", "\xDB\x8C\xDA\xA9"},
        {"hamza forms and alef maksura", "\xD8\xA3\xD8\xA5\xD9\xB1\xD8\xA4\xD8\xA6\xD9\x89",
         "\xD8\xA7\xD8\xA7\xD8\xA7\xD9\x88\xDB\x8C\xDB\x8C"},
        {"teh marbuta and heh with yeh above become heh", "\xD8\xA9\xDB\x80", "\xD9\x87\xD9\x87"},
        {"Persian digits", "\xDB\xB1\xDB\xB4\xDB\xB0\xDB\xB3", "1403"},
        {"Arabic-Indic digits", "\xD9\xA1\xD9\xA4\xD9\xA0\xD9\xA3", "1403"},
        {"fatha, shadda, tatweel and superscript alef are dropped",
         "\xD8\xA8\xD9\x8E\xD8\xB1\xD9\x91\xD9\x80\xD8\xAF\xD9\xB0", "\xD8\xA8\xD8\xB1\xD8\xAF"},
        {"high hamza and heh goal stay", "\xD9\xB4\xDB\x81", "\xD9\xB4\xDB\x81"},
        {"Latin keeps its case, white space collapses", " \tHello\r\n\xC2\xA0World\xE3\x80\x80 ", "Hello World"},
        {"ZWJ and punctuation stay",
         "a\xE2\x80\x8D"
         "b, c!",
         "a\xE2\x80\x8D"
         "b, c!"},
        {"empty text", "", ""},
        {"white space only", " \n\xE2\x80\xA8\t", ""},
    };
    for (const Case& c : cases) {
        // The second argument replaces a zero-width non-joiner; no row has one, so " " cannot
        // affect these results.
        EXPECT_EQ(fold_index_words(c.text, " "), c.folded) << c.name;
        EXPECT_EQ(fold_index_text(c.text), c.folded) << c.name;
    }
}

TEST(IndexFolding, ZeroWidthNonJoinerIndexesBothForms) {
    const std::string mi = "\xD9\x85\xDB\x8C";             // the prefix
    const std::string ravam = "\xD8\xB1\xD9\x88\xD9\x85";  // the stem
    const std::string zwnj = "\xE2\x80\x8C";
    const std::string word = mi + zwnj + ravam;

    EXPECT_EQ(fold_index_words(word, " "), mi + " " + ravam);
    EXPECT_EQ(fold_index_words(word, ""), mi + ravam);
    // The spaced form comes first, then a newline and the joined form.
    EXPECT_EQ(fold_index_text(word), mi + " " + ravam + "\n" + mi + ravam);

    // Two in a row give one space; at the ends they vanish, yet the joined form is added.
    EXPECT_EQ(fold_index_text(mi + zwnj + zwnj + ravam), mi + " " + ravam + "\n" + mi + ravam);
    // Both forms are the same here, and the repeated line is kept.
    EXPECT_EQ(fold_index_text(zwnj + mi + zwnj), mi + "\n" + mi);
    // Arabic letter forms inside the word fold in both forms.
    EXPECT_EQ(fold_index_text("\xD9\x83" + zwnj + "\xD9\x8A"), "\xDA\xA9 \xDB\x8C\n\xDA\xA9\xDB\x8C");
}

}  // namespace
