/*
 * Checks how user settings become a PrivacyPolicy and what that policy then says about single
 * paths. privacy_policy_from_settings takes the settings, an optional home and the program's own
 * folders, and adds the resolved location of folders reached through links. path_verdict then
 * judges a path against the result. The fixture builds a real folder tree with links before each
 * test, because resolving needs folders that exist.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "ai/config.h"
#include "ai/tests/test_support.h"
#include "lumenforge-core/lf-providers/path_verdict.h"

namespace quillon::ai {
namespace {

namespace fs = std::filesystem;
using lumenforge::providers::path_verdict;
using lumenforge::providers::PathVerdict;
using lumenforge::providers::VerdictReason;
using Rule = lumenforge::providers::FolderRule;

// The verdict carries the folder of the rule that decided, so comparing whole verdicts also checks
// which rule won, not just the access it gave.
PathVerdict by_rule(const fs::path& folder, FolderAccess access) {
    return {VerdictReason{VerdictReason::Rule{folder}}, access};
}
// A secret and an own folder both end in Never, so only the reason tells these two apart.
const PathVerdict kSecret{VerdictReason{VerdictReason::Secret{}}, FolderAccess::Never};
const PathVerdict kOwnFolder{VerdictReason{VerdictReason::Withheld{}}, FolderAccess::Never};
// A path that no rule covers is allowed.
const PathVerdict kNoRule{VerdictReason{VerdictReason::NoRule{}}, FolderAccess::Allow};

// home/ with a secret folder and notes, data/ holding the real folders that links in
// home/ point to, and the program's own folder behind a link.
class PrivacyPolicyTree : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"home/.ssh", "home/notes/deep", "home/.config/quillon", "data/shared/docs",
                                   "data/own", "home/reports", "home/reports-old"})
            fs::create_directories(root / folder);
        for (const char* file :
             {"home/.ssh/config", "home/notes/a.txt", "home/notes/deep/b.txt", "home/.config/quillon/ai.toml",
              "data/shared/docs/c.txt", "data/own/chat.json", "home/reports-old/d.txt"})
            testing::write_file(root / file, "x");
        // A relative target is read from the folder that holds the link, so "../data/shared"
        // inside home/ leads to data/shared under root.
        fs::create_directory_symlink("../data/shared", home / "shared");
        fs::create_directory_symlink("../data/own", home / "own-link");
    }

    // Everything but the rules stays at its default.
    AiSettings with_rules(std::vector<FolderRule> rules) {
        AiSettings settings;
        settings.folder_rules = std::move(rules);
        return settings;
    }

    // Members are initialised in the order they are declared, so dir must come before root and
    // root before home. The expected resolved folders are built from root, so dir.path() must not
    // itself lead through a link.
    testing::TempDir dir;
    const fs::path root = dir.path();
    const fs::path home = root / "home";
};

// A folder that does not exist has no other location to add, but its rule is kept as given and not
// dropped.
TEST_F(PrivacyPolicyTree, ARuleOnAMissingFolderStaysAlone) {
    const PrivacyPolicy policy =
        privacy_policy_from_settings(with_rules({{home / "gone", FolderAccess::Never}}), home, {});
    EXPECT_EQ(policy.folder_rules, (std::vector<Rule>{{home / "gone", FolderAccess::Never}}));
    EXPECT_EQ(policy.home, home);
    EXPECT_TRUE(policy.withheld_folders.empty());
}

// notes resolves to itself and gets no second rule. The copy for shared comes third, behind both
// given rules, and keeps the access of the rule it was made from.
TEST_F(PrivacyPolicyTree, ARuleOnALinkedFolderGetsItsResolvedCopyAfterAllGivenRules) {
    const PrivacyPolicy policy = privacy_policy_from_settings(
        with_rules({{home / "shared", FolderAccess::Never}, {home / "notes", FolderAccess::LocalOnly}}), home, {});
    EXPECT_EQ(policy.folder_rules, (std::vector<Rule>{{home / "shared", FolderAccess::Never},
                                                      {home / "notes", FolderAccess::LocalOnly},
                                                      {root / "data/shared", FolderAccess::Never}}));
    // Reached either way, the file gets the rule.
    EXPECT_EQ(path_verdict(policy, root / "data/shared/docs/c.txt").access, FolderAccess::Never);
    EXPECT_EQ(path_verdict(policy, home / "shared/docs/c.txt").access, FolderAccess::Never);
    EXPECT_EQ(path_verdict(policy, home / "notes/a.txt"), by_rule(home / "notes", FolderAccess::LocalOnly));
}

// Both spellings mean home/notes. The policy keeps them exactly as written, and what decides about
// a copy is the folder meant, not its spelling.
TEST_F(PrivacyPolicyTree, DotsThatLeadBackToTheSameFolderAddNoCopy) {
    const std::vector<FolderRule> rules = {{home / "./notes", FolderAccess::Never},
                                           {home / "notes/deep/..", FolderAccess::LocalOnly}};
    const PrivacyPolicy policy = privacy_policy_from_settings(with_rules(rules), home, {});
    EXPECT_EQ(policy.folder_rules, (std::vector<Rule>{{home / "./notes", FolderAccess::Never},
                                                      {home / "notes/deep/..", FolderAccess::LocalOnly}}));
}

// Depth comes before order: notes/deep is listed first and still beats notes. Between the two
// rules on reports the later LocalOnly wins, although it is less strict than Never.
TEST_F(PrivacyPolicyTree, TheDeeperRuleAndThenTheLaterRuleDecide) {
    const PrivacyPolicy policy = privacy_policy_from_settings(with_rules({{home / "notes/deep", FolderAccess::Never},
                                                                          {home / "notes", FolderAccess::Allow},
                                                                          {home / "reports", FolderAccess::Never},
                                                                          {home / "reports", FolderAccess::LocalOnly}}),
                                                              home, {});
    EXPECT_EQ(path_verdict(policy, home / "notes/deep/b.txt").access, FolderAccess::Never);
    EXPECT_EQ(path_verdict(policy, home / "notes/a.txt"), by_rule(home / "notes", FolderAccess::Allow));
    // x.txt was never created; the verdict comes from the path alone.
    EXPECT_EQ(path_verdict(policy, home / "reports/x.txt"), by_rule(home / "reports", FolderAccess::LocalOnly));
    // A folder whose name merely starts like a rule's is not covered by it.
    EXPECT_EQ(path_verdict(policy, home / "reports-old/d.txt"), kNoRule);
}

// The rule on home covers nearly the whole tree, yet secret and withheld folders are decided
// before it. The withheld list grows like the rules do: the given folders first, then the resolved
// target of own-link.
TEST_F(PrivacyPolicyTree, AllowOnHomeOpensNeitherSecretsNorTheOwnFolders) {
    const PrivacyPolicy policy = privacy_policy_from_settings(with_rules({{home, FolderAccess::Allow}}), home,
                                                              {home / ".config/quillon", home / "own-link"});
    EXPECT_EQ(policy.withheld_folders,
              (std::vector<fs::path>{home / ".config/quillon", home / "own-link", root / "data/own"}));
    EXPECT_EQ(path_verdict(policy, home / ".ssh/config"), kSecret);
    // No id_rsa exists in the tree, so the file name itself is what makes this secret.
    EXPECT_EQ(path_verdict(policy, home / "notes/id_rsa"), kSecret);
    EXPECT_EQ(path_verdict(policy, home / ".config/quillon/ai.toml"), kOwnFolder);
    // This path lies outside home, so only the resolved entry in withheld_folders can cover it.
    EXPECT_EQ(path_verdict(policy, root / "data/own/chat.json"), kOwnFolder);
    EXPECT_EQ(path_verdict(policy, home / "notes/a.txt"), by_rule(home, FolderAccess::Allow));
}

// With no home there is no place to look for .ssh, so its config falls through to NoRule. Names
// such as .env.local and server.pem are secret in whatever folder they lie.
TEST_F(PrivacyPolicyTree, WithoutAHomeSecretNamesAreStillJudged) {
    AiSettings settings;
    settings.privacy_mode = true;
    const PrivacyPolicy policy = privacy_policy_from_settings(settings, std::nullopt, {});
    EXPECT_FALSE(policy.home.has_value());
    EXPECT_TRUE(policy.privacy_mode);
    EXPECT_EQ(path_verdict(policy, home / ".ssh/config"), kNoRule);
    EXPECT_EQ(path_verdict(policy, home / "notes/.env.local"), kSecret);
    EXPECT_EQ(path_verdict(policy, home / "notes/server.pem"), kSecret);
}

}  // namespace
}  // namespace quillon::ai
