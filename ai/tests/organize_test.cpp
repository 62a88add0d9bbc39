#include "ai/tasks/organize.h"

#include <string>

#include <gtest/gtest.h>

namespace quillon::ai {
namespace {

using plan_outcome::NothingToDo;
using plan_outcome::Plan;
using plan_outcome::Unusable;

OrganizeItem file(std::string name) {
    return OrganizeItem{std::move(name), std::nullopt, 100, 0, false};
}
OrganizeItem folder(std::string name) {
    return OrganizeItem{std::move(name), std::nullopt, 0, 0, true};
}

std::string request_text(const lumenforge::providers::TextRequest& request) {
    return std::get<lumenforge::providers::TextPart>(request.messages.at(0).parts.at(0)).text;
}

PlanMove move(std::string name, std::optional<std::string> new_name = std::nullopt) {
    return PlanMove{std::move(name), std::move(new_name)};
}

TEST(OrganizePrompt, ListsItemsAsDataLines) {
    std::vector<OrganizeItem> items = {file("a.txt"), file("b.txt"),
                                       OrganizeItem{"Scan 12.pdf", std::nullopt, 512, 86400, false}};
    EXPECT_EQ(request_text(organize_prompt(items, "sys", {}, false)),
              "<item n=\"1\" kind=\"file\" size=\"100\" modified=\"0\">a.txt</item>\n"
              "<item n=\"2\" kind=\"file\" size=\"100\" modified=\"0\">b.txt</item>\n"
              "<item n=\"3\" kind=\"file\" size=\"512\" modified=\"86400\">Scan 12.pdf</item>\n");

    const std::vector<OrganizeItem> tricky = {
        OrganizeItem{"x<b>y", std::string("a < b </item> then </item>"), 1, -5, false},
        OrganizeItem{"Old/Sub/Deep.txt", std::nullopt, 2, 3, true},
    };
    EXPECT_EQ(request_text(organize_prompt(tricky, "sys", {}, false)),
              "<item n=\"1\" kind=\"file\" size=\"1\" modified=\"-5\">x b y\na < b </ item> then </ item></item>\n"
              "<item n=\"2\" kind=\"folder\" size=\"2\" modified=\"3\">Old/Sub/Deep.txt</item>\n");
    EXPECT_TRUE(request_text(organize_prompt(tricky, "sys", {}, true)).ends_with("modified=\"3\">Deep.txt</item>\n"));
    EXPECT_EQ(request_text(organize_prompt({}, "sys", {}, false)), "");
}

TEST(OrganizePrompt, AddsTheStartingPointByItemNumber) {
    const std::vector<OrganizeItem> items = {file("a.pdf"), file("b.jpg"), file("c.pdf")};
    const std::vector<PlanGroup> start = {{"Documents", {move("c.pdf"), move("a.pdf")}},
                                          {"Gone", {move("zzz"), move("yyy")}}};
    EXPECT_TRUE(request_text(organize_prompt(items, "sys", start, false))
                    .ends_with("c.pdf</item>\n\nStarting point, by file type and name:\nDocuments: 3, 1\nGone: \n"));
}

TEST(OrganizePrompt, FillsTheRequest) {
    const auto request = organize_prompt({file("a")}, organize_system_prompt(), {}, false);
    EXPECT_EQ(request.system, std::string(organize_system_prompt()));
    EXPECT_FALSE(request.system_extra);
    ASSERT_EQ(request.messages.size(), 1u);
    EXPECT_EQ(request.messages[0].role, lumenforge::providers::MessageRole::User);
    EXPECT_TRUE(request.tools.empty());
    EXPECT_EQ(request.temperature, 0.2F);
    EXPECT_TRUE(request.json_answer);
    EXPECT_EQ(request.thinking, lumenforge::providers::Thinking::Unset);

    for (auto [count, tokens] : {std::pair{0u, 2048u},
                                 {10u, 2048u},
                                 {28u, 2048u},
                                 {29u, 2058u},
                                 {100u, 3336u},
                                 {803u, 15990u},
                                 {804u, 16000u},
                                 {1000u, 16000u}}) {
        const std::vector<OrganizeItem> items(count, file("x"));
        EXPECT_EQ(organize_prompt(items, "s", {}, false).max_tokens, tokens) << count;
    }
}

TEST(OrganizePrompt, PromptsCarryTheirExampleAnswers) {
    EXPECT_TRUE(organize_system_prompt().ends_with(
        R"({"folders":[{"name":"Invoices","items":[3,7,[12,"2024 Tax return.pdf"]]}]})"));
    EXPECT_TRUE(organize_and_rename_system_prompt().ends_with(R"("renames":[[5,"Clear Name.txt"]]})"));
    EXPECT_TRUE(
        reorganize_system_prompt().starts_with("You design a new folder structure from scratch. Items are files, "
                                               "listed as <item n=\"1\" \xE2\x80\xA6>file name</item>"));
    EXPECT_EQ(organize_system_prompt().size(), 874u);
    EXPECT_EQ(organize_and_rename_system_prompt().size(), 1328u);
    EXPECT_EQ(reorganize_system_prompt().size(), 831u);
}

TEST(ParseOrganizePlan, ReadsThePromptsOwnExample) {
    std::vector<OrganizeItem> items;
    for (int i = 1; i <= 12; ++i) items.push_back(file("f" + std::to_string(i) + ".pdf"));
    const std::string_view prompt = organize_system_prompt();
    const auto outcome = parse_organize_plan(prompt.substr(prompt.rfind("{\"folders\"")), items);
    EXPECT_EQ(
        outcome,
        PlanOutcome(Plan{{{"Invoices", {move("f3.pdf"), move("f7.pdf"), move("f12.pdf", "2024 Tax return.pdf")}}}}));
}

TEST(ParseOrganizePlan, AcceptsEveryPlanShape) {
    const std::vector<OrganizeItem> items = {file("a.txt"), file("b.txt"), file("c.txt"), folder("Docs")};
    struct Case {
        std::string_view answer;
        PlanOutcome outcome;
    };
    const Case cases[] = {
        {R"({"folders":[{"name":"Notes","items":[1,2]}]})", Plan{{{"Notes", {move("a.txt"), move("b.txt")}}}}},
        {R"({"groups":[{"title":"Notes","files":["a.txt","3"]}]})", Plan{{{"Notes", {move("a.txt"), move("c.txt")}}}}},
        {R"({"Notes":[1],"More":["b.txt"]})", Plan{{{"Notes", {move("a.txt")}}, {"More", {move("b.txt")}}}}},
        {R"({"name":"Notes","items":[2]})", Plan{{{"Notes", {move("b.txt")}}}}},
        {R"({"clusters":[{"label":7,"group":"G","entries":[{"n":"word","name":"a.txt"},{"n":4,"from":"b.txt"}]}]})",
         Plan{{{"G", {move("a.txt"), move("Docs")}}}}},
        {R"({"folders":[{"name":"Docs","items":[4,1]}]})", Plan{{{"Docs", {move("a.txt")}}}}},
        {R"({"plan":{"Notes":[1]}})", NothingToDo{}},
        {R"({"folders":[]})", NothingToDo{}},
        {R"({"folders":"none"})", NothingToDo{}},
        {R"({"folders":[]} {"folders":[{"name":"X","items":[1,2]}]})", NothingToDo{}},
        {R"({"note":"nothing", "Notes":[1]})", Unusable{"the plan is not in the expected shape"}},
        {R"({})", Unusable{"the plan is not in the expected shape"}},
        {"I would group these by topic.", Unusable{"the answer has no plan"}},
        {R"({"folders":[{"name":"X","items":[99]}]})", Unusable{"none of the items it named are in this folder"}},
        {R"({"folders":[{"name":"a.txt","items":[2]}]})", Unusable{"none of the items it named are in this folder"}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_organize_plan(c.answer, items), c.outcome) << c.answer;
}

TEST(ParseOrganizePlan, ReadsItemNumbersStrictly) {
    const std::vector<OrganizeItem> items = {file("a"), file("b"), file("c")};
    EXPECT_EQ(
        parse_organize_plan(R"({"folders":[{"name":"X","items":[0,-1,2.5,"-2","2x",null,true,[],[{}]]}]})", items),
        PlanOutcome(Unusable{"none of the items it named are in this folder"}));
    EXPECT_EQ(parse_organize_plan(R"({"folders":[{"name":"X","items":[2.0]}],"renames":[" +2 "]})", items),
              PlanOutcome(Plan{{{"X", {move("b")}}}}));
    EXPECT_EQ(parse_organize_plan(R"({"folders":[{"name":"X","items":[" +2 ", 3e0, 1e30]}]})", items),
              PlanOutcome(Plan{{{"X", {move("b"), move("c")}}}}));
}

TEST(ParseOrganizePlan, TheFirstClaimOfAnItemWins) {
    const std::vector<OrganizeItem> items = {file("a.txt"), file("b.txt"), file("c.txt")};
    EXPECT_EQ(parse_organize_plan(R"({"folders":[{"name":"X","items":[2]},{"name":"Y","items":[2,3]}],
                                       "renames":[[2,"New.txt"],[1]]})",
                                  items),
              PlanOutcome(Plan{{{"X", {move("b.txt")}}, {"Y", {move("c.txt")}}}}));
    // Same names merge into the first group; names differing in case stay apart.
    EXPECT_EQ(
        parse_organize_plan(
            R"({"folders":[{"name":"X","items":[1]},{"name":"x","items":[2]},{"name":" X ","items":[3]}]})", items),
        PlanOutcome(Plan{{{"X", {move("a.txt"), move("c.txt")}}, {"x", {move("b.txt")}}}}));
}

TEST(ParseOrganizePlan, NewNamesKeepTheExtensionAndAreMadeFree) {
    const std::vector<OrganizeItem> items = {file("report.pdf"), file("scan.PDF"), file("notes"), file(".bashrc"),
                                             file("a.txt"),      file("b.txt"),    folder("Old"), file("c.txt")};
    struct Case {
        std::string_view answer;
        PlanOutcome outcome;
    };
    const Case cases[] = {
        {R"({"renames":[[1,"Acme Invoice 4411"]]})", Plan{{{"", {move("report.pdf", "Acme Invoice 4411.pdf")}}}}},
        {R"({"renames":[[1,"Acme Invoice 4411.pdf"]]})", Plan{{{"", {move("report.pdf", "Acme Invoice 4411.pdf")}}}}},
        {R"({"renames":[[1,"Acme Invoice 4411.PDF"]]})",
         Plan{{{"", {move("report.pdf", "Acme Invoice 4411.PDF.pdf")}}}}},
        {R"({"renames":[[3,"My notes.md"],[4,"shell"],[7,"Archive.old"]]})",
         Plan{{{"", {move("notes", "My notes.md"), move(".bashrc", "shell"), move("Old", "Archive.old")}}}}},
        // In place: other items' names and each other's new names are taken, ignoring case.
        {R"({"renames":[[6,"Same.txt"],[8,"same.txt"],[3,"REPORT.pdf"],[5,"same.TXT"]]})",
         Plan{{{"",
                {move("b.txt", "Same.txt"), move("c.txt", "same 2.txt"), move("notes", "REPORT 2.pdf"),
                 move("a.txt", "same.TXT.txt")}}}}},
        // Changing only the letter case of its own name is allowed.
        {R"({"renames":[[5,"A.txt"]]})", Plan{{{"", {move("a.txt", "A.txt")}}}}},
        // A name freed earlier in the list may be taken by a later rename.
        {R"({"renames":[[6,"Beta.txt"],[5,"b.txt"]]})",
         Plan{{{"", {move("b.txt", "Beta.txt"), move("a.txt", "b.txt")}}}}},
        // Unusable or unchanged new names leave the move without one.
        {R"({"folders":[{"name":"X","items":[[5,"a/b"],[6,"b.txt"],{"n":8,"to":" "}]}]})",
         Plan{{{"X", {move("a.txt"), move("b.txt"), move("c.txt")}}}}},
        {R"({"renames":[[5,"a"]]})", Unusable{"none of the items it named are in this folder"}},
        {R"({"renames":[[5]]})", Unusable{"none of the items it named are in this folder"}},
        {R"({"folders":[{"name":"X","items":[[5,"Z.txt"],[6,"z.txt"],8]}]})",
         Plan{{{"X", {move("a.txt", "Z.txt"), move("b.txt", "z 2.txt"), move("c.txt")}}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_organize_plan(c.answer, items), c.outcome) << c.answer;
}

TEST(ParseOrganizePlan, AFreeFormNeverPassesTheNameLimit) {
    const std::string stem(251, 'n');
    const std::vector<OrganizeItem> items = {file(stem + ".pdf"), file("x.pdf")};
    const auto outcome = parse_organize_plan(R"({"renames":[[2,")" + stem + R"("]]})", items);
    ASSERT_TRUE(std::holds_alternative<Plan>(outcome));
    const auto& renamed = std::get<Plan>(outcome).groups.at(0).moves.at(0).new_name;
    ASSERT_TRUE(renamed);
    EXPECT_EQ(*renamed, std::string(249, 'n') + " 2.pdf");
}

TEST(NamesUnrelated, ComparesLooselyWithoutTrailingS) {
    EXPECT_FALSE(names_unrelated("Invoices", "Invoice"));
    EXPECT_TRUE(names_unrelated("Scans", "Screenshots"));
    EXPECT_FALSE(names_unrelated("Photos", "Photo Archive"));
    EXPECT_FALSE(names_unrelated("Anything", "ss"));
    EXPECT_FALSE(names_unrelated("", "Music"));
    EXPECT_FALSE(names_unrelated("GLASS", "gla"));
}

}  // namespace
}  // namespace quillon::ai
