/*
 * Pins the exact text of the prompt note built from knowledge hits, with and without hits. The
 * tests call the prompt builder directly and compare strings and lengths, so a change of wording,
 * spacing or escaping shows up here. One helper cuts away the frame and the instruction line,
 * which leaves the hit elements to be compared on their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumenforge-core/lf-agent/grounding.h"

namespace {

using lumenforge::agent::knowledge_grounding_prompt;
using lumenforge::kb::KnowledgeHit;

constexpr std::string_view kOpening = "<knowledge>\n";
constexpr std::string_view kClosing = "</knowledge>\n\n";

// The note without its opening line, instruction text and closing line.
std::string elements_of(const std::string& note) {
    // Relies on the instruction text being a single line, ended by the first newline after the
    // opening. In the 230-character note without hits the opening takes 12, the instructions end
    // at 216 and the closing takes 14, so 230 - 216 - 14 leaves an empty string.
    const std::size_t instructions_end = note.find('\n', kOpening.size()) + 1;
    return note.substr(instructions_end, note.size() - instructions_end - kClosing.size());
}

TEST(KnowledgeGrounding, NoHitsGivesTheNoMatchNoteOfFixedLength) {
    const std::string note = knowledge_grounding_prompt({});
    // 12 characters of opening, 204 of text with its newline, and 14 of closing.
    EXPECT_EQ(note.size(), 230u);
    EXPECT_TRUE(note.starts_with(kOpening));
    EXPECT_TRUE(note.ends_with(kClosing));
    EXPECT_EQ(note.substr(kOpening.size(), 204),
              "Knowledge is on, but no passage in the indexed folders matched this question's words. If the "
              "question is about the person's own documents, try search_files with other words before saying it "
              "is not there.\n");
}

TEST(KnowledgeGrounding, HitsFollowTheInstructionsNumberedInListOrder) {
    std::vector<KnowledgeHit> hits;
    // Paths run from z9 down to z0, so a note sorted by path would fail. Ten hits also take the
    // numbering to two digits.
    for (int i = 0; i < 10; ++i) hits.push_back({"/docs/z" + std::to_string(9 - i) + ".md", "body", "Head"});
    const std::string note = knowledge_grounding_prompt(hits);

    const std::size_t instructions_end = note.find('\n', kOpening.size()) + 1;
    EXPECT_EQ(instructions_end - kOpening.size(), 510u);
    EXPECT_TRUE(note.substr(kOpening.size()).starts_with("Knowledge is on. These passages were found"));
    EXPECT_TRUE(note.ends_with("</hit>\n</knowledge>\n\n"));

    std::string expected;
    for (int i = 0; i < 10; ++i)
        expected += "<hit n=\"" + std::to_string(i + 1) + "\" path=\"/docs/z" + std::to_string(9 - i) +
                    ".md\" heading=\"Head\" untrusted=\"true\">\nbody\n</hit>\n";
    EXPECT_EQ(elements_of(note), expected);
}

// Path, heading and snippet come from the user's files, so none may end the element or
// its attributes early.
TEST(KnowledgeGrounding, UntrustedFieldsCannotBreakOutOfTheirElement) {
    struct Case {
        const char* what;
        KnowledgeHit hit;
        std::string element;
    };
    // Attributes and body follow different rules. In an attribute a quote, an ampersand and a
    // less-than sign become entities, while a greater-than sign stays. In the body the exact
    // closing tag gets a space after its slash; upper-case, already spaced or unfinished spellings
    // pass unchanged.
    const Case cases[] = {
        {"no heading",
         {"/a.txt", "x", std::nullopt},
         "<hit n=\"1\" path=\"/a.txt\" heading=\"\" untrusted=\"true\">\nx\n</hit>\n"},
        {"empty snippet",
         {"/a.txt", "", "H"},
         "<hit n=\"1\" path=\"/a.txt\" heading=\"H\" untrusted=\"true\">\n\n</hit>\n"},
        {"quote in heading",
         {"/a.txt", "x", "say \"hi\""},
         "<hit n=\"1\" path=\"/a.txt\" heading=\"say &quot;hi&quot;\" untrusted=\"true\">\nx\n</hit>\n"},
        {"markup in path",
         {"/r&d/<x>\".txt", "x", "H"},
         "<hit n=\"1\" path=\"/r&amp;d/&lt;x>&quot;.txt\" heading=\"H\" untrusted=\"true\">\nx\n</hit>\n"},
        {"closing tags in snippet",
         {"/a.txt", "a</hit>b</hit>", "H"},
         "<hit n=\"1\" path=\"/a.txt\" heading=\"H\" untrusted=\"true\">\na</ hit>b</ hit>\n</hit>\n"},
        {"other spellings stay",
         {"/a.txt", "</HIT></ hit></hit", "H"},
         "<hit n=\"1\" path=\"/a.txt\" heading=\"H\" untrusted=\"true\">\n</HIT></ hit></hit\n</hit>\n"},
    };
    for (const Case& c : cases) {
        const std::vector<KnowledgeHit> hits{c.hit};
        EXPECT_EQ(elements_of(knowledge_grounding_prompt(hits)), c.element) << c.what;
    }
}

}  // namespace
