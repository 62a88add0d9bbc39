#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "lumenforge-core/lf-providers/path_verdict.h"
#include "printers.h"

namespace {

using namespace lumenforge::providers;
namespace fs = std::filesystem;

PathVerdict no_rule() {
    return {VerdictReason{VerdictReason::NoRule{}}, FolderAccess::Allow};
}
PathVerdict secret() {
    return {VerdictReason{VerdictReason::Secret{}}, FolderAccess::Never};
}
PathVerdict withheld() {
    return {VerdictReason{VerdictReason::Withheld{}}, FolderAccess::Never};
}
PathVerdict rule(const fs::path& folder, FolderAccess access) {
    return {VerdictReason{VerdictReason::Rule{folder}}, access};
}

TEST(NormalizeLexically, FoldsDotsWithoutTheFileSystem) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    const Case cases[] = {
        {"/a/./b/../c", "/a/c"},
        {"/../a", "/a"},
        {"a/../../b", "b"},
        {"//a//b/", "/a/b"},
        {"/", "/"},
        {"", ""},
        {"./.", ""},
        {"/a/b/../..", "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(normalize_lexically(c.in).native(), c.out) << c.in;
}

TEST(PathIsUnder, ComparesWholeComponentsAsBytes) {
    EXPECT_TRUE(path_is_under("/a/b", "/a"));
    EXPECT_TRUE(path_is_under("/a", "/a/"));
    EXPECT_TRUE(path_is_under("/a/b", "/a/./c/.."));  // the folder is normalised
    EXPECT_FALSE(path_is_under("/ab", "/a"));
    EXPECT_FALSE(path_is_under("/A/b", "/a"));
    EXPECT_FALSE(path_is_under("/a", "/a/b"));
    EXPECT_FALSE(path_is_under("a/b", "/a"));
}

// A temporary tree with a home folder, resolved so that its own paths contain no links.
class PathVerdictTree : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lf-verdict-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = fs::canonical(pattern);
        home_ = root_ / "home/u";
        fs::create_directories(home_ / ".ssh");
        fs::create_directories(home_ / "notes");
        fs::create_directories(root_ / "data/private");
        touch(home_ / ".ssh/config");
        touch(home_ / ".ssh/id_ed25519");
        touch(root_ / "data/private/a.txt");
        fs::create_directory_symlink(home_ / ".ssh", home_ / "notes/keys");
        fs::create_directory_symlink("../../data/private", home_ / "private");
    }
    void TearDown() override { fs::remove_all(root_); }

    static void touch(const fs::path& file) { std::ofstream(file) << "x"; }

    PrivacyPolicy policy_with_home() const {
        PrivacyPolicy policy;
        policy.home = home_;
        return policy;
    }

    fs::path root_;
    fs::path home_;
};

TEST_F(PathVerdictTree, SecretNamesExtensionsAndHomeFolders) {
    const fs::path& h = home_;
    const fs::path& t = root_;
    struct Case {
        fs::path path;
        bool secret;
    };
    const Case cases[] = {
        {h / ".ssh", true},
        {h / ".ssh/config", true},
        {h / ".sshx/config", false},
        {h / ".SSH/config", false},           // folders compare with exact letter case
        {h / "x/../.aws/credentials", true},  // normalised first
        {h / ".config/gh/hosts.yml", true},
        {h / "Library/Application Support/1Password/data", true},
        {h / ".config", false},
        {t / ".ENV.production", true},
        {t / ".envrc", true},
        {t / ".env", true},
        {t / "env", false},
        {t / ".en", false},
        {t / "ID_RSA", true},
        {t / "id_rsa.pub", true},
        {t / ".pgpass.pub", true},
        {t / "id_rsa2", false},
        {t / ".NETRC", true},
        {t / "cert.PEM", true},
        {t / "backup.tar.gpg", true},
        {t / "vault.KDBX", true},
        {t / "login.keychain-db", true},
        {t / ("\xFF\xFE.pem"), true},  // a name that is not UTF-8 is still judged
        {t / ".pem", false},
        {t / "pem", false},
        {t / "notes.pem.txt", false},
        {"/srv/.env/app.conf", false},  // only the last component is tested by name
        {"/", false},
    };
    const PrivacyPolicy policy = policy_with_home();
    for (const Case& c : cases) EXPECT_EQ(path_verdict(policy, c.path), c.secret ? secret() : no_rule()) << c.path;

    // Without a home, the folder no longer counts; names and extensions still do.
    const PrivacyPolicy homeless;
    EXPECT_EQ(path_verdict(homeless, h / ".ssh/config"), no_rule());
    EXPECT_EQ(path_verdict(homeless, h / ".ssh/id_ed25519"), secret());

    // A home folder written with "." and a trailing "/" names the same secret folders.
    PrivacyPolicy loose = policy_with_home();
    loose.home = h / "." / "";
    EXPECT_EQ(path_verdict(loose, h / ".ssh/config"), secret());
    EXPECT_EQ(path_verdict(loose, h / "Library/Application Support/1Password/data"), secret());
    EXPECT_EQ(path_verdict(loose, h / "Library/Application Support"), no_rule());
    EXPECT_EQ(path_verdict(loose, h), no_rule());
}

TEST_F(PathVerdictTree, MostSpecificRuleWinsAndSecretsBeatRules) {
    const fs::path docs = root_ / "docs";
    const fs::path pub = root_ / "docs/public";
    PrivacyPolicy policy = policy_with_home();
    policy.folder_rules = {
        {docs, FolderAccess::Never},
        {pub, FolderAccess::Allow},
        {root_ / "same", FolderAccess::Never},
        {root_ / "same/", FolderAccess::LocalOnly},  // a tie: the later rule wins
        {root_, FolderAccess::Allow},
        {home_, FolderAccess::Allow},
    };
    policy.withheld_folders = {root_ / "own/config"};

    EXPECT_EQ(path_verdict(policy, pub / "a.txt"), rule(pub, FolderAccess::Allow));
    EXPECT_EQ(path_verdict(policy, docs / "b.txt"), rule(docs, FolderAccess::Never));
    EXPECT_EQ(path_verdict(policy, docs / "public/../b.txt"), rule(docs, FolderAccess::Never));
    EXPECT_EQ(path_verdict(policy, root_ / "same/x"), rule(root_ / "same/", FolderAccess::LocalOnly));
    EXPECT_EQ(path_verdict(policy, root_ / "other.txt"), rule(root_, FolderAccess::Allow));
    EXPECT_EQ(path_verdict(policy, pub / "server.pem"), secret());
    EXPECT_EQ(path_verdict(policy, home_ / ".ssh/config"), secret());
    EXPECT_EQ(path_verdict(policy, root_ / "own/config/settings.toml"), withheld());
    EXPECT_EQ(path_verdict(policy, "/elsewhere/file.txt"), no_rule());
}

TEST_F(PathVerdictTree, LinksAreJudgedInBothForms) {
    PrivacyPolicy policy = policy_with_home();
    // Reached through a link into .ssh: secret by name anyway, or through the resolved form.
    EXPECT_EQ(path_verdict(policy, home_ / "notes/keys/id_ed25519"), secret());
    EXPECT_EQ(path_verdict(policy, home_ / "notes/keys/config"), secret());
    EXPECT_EQ(evaluate_path(policy, home_ / "notes/keys/config"), no_rule());

    // A "never" rule on the real folder reaches the path through the link.
    const fs::path real = root_ / "data/private";
    policy.folder_rules = {{real, FolderAccess::Never}};
    EXPECT_EQ(path_verdict(policy, home_ / "private/a.txt"), rule(real, FolderAccess::Never));
    // A path that does not exist is judged as written only.
    EXPECT_EQ(path_verdict(policy, home_ / "private/missing.txt"), no_rule());

    // A rule written on the link reaches the real folder through the rule's resolved form.
    const std::vector<FolderRule> on_link = {{home_ / "private", FolderAccess::Never},
                                             {root_ / "data", FolderAccess::LocalOnly}};
    EXPECT_EQ(resolved_rule_forms(on_link), (std::vector<FolderRule>{{real, FolderAccess::Never}}));
    policy.folder_rules = on_link;
    EXPECT_EQ(path_verdict(policy, real / "a.txt"), rule(root_ / "data", FolderAccess::LocalOnly));
    for (const FolderRule& form : resolved_rule_forms(on_link)) policy.folder_rules.push_back(form);
    EXPECT_EQ(path_verdict(policy, real / "a.txt"), rule(real, FolderAccess::Never));

    // Two local-only verdicts: the direct one stays.
    const fs::path link = home_ / "private";
    policy.folder_rules = {{link, FolderAccess::LocalOnly}, {real, FolderAccess::LocalOnly}};
    EXPECT_EQ(path_verdict(policy, link / "a.txt"), rule(link, FolderAccess::LocalOnly));
}

TEST_F(PathVerdictTree, WithheldFoldersAndTheirResolvedForms) {
    const fs::path link = home_ / "private";
    const fs::path real = root_ / "data/private";
    const std::vector<fs::path> folders = {link, real, root_ / "missing", home_ / "notes/../private/"};
    EXPECT_EQ(resolved_folder_forms(folders), (std::vector<fs::path>{real, real}));

    PrivacyPolicy policy;
    policy.withheld_folders = {link};
    // The path through the link is withheld as written; the real path only by the resolved form.
    EXPECT_EQ(path_verdict(policy, link / "a.txt"), withheld());
    EXPECT_EQ(path_verdict(policy, real / "a.txt"), no_rule());
    policy.withheld_folders.push_back(real);
    EXPECT_EQ(path_verdict(policy, real / "a.txt"), withheld());
    // Withheld beats an allowing rule.
    policy.folder_rules = {{real, FolderAccess::Allow}};
    EXPECT_EQ(path_verdict(policy, real / "a.txt"), withheld());
}

TEST(FolderAccess, NamesRoundTrip) {
    for (FolderAccess access : {FolderAccess::Allow, FolderAccess::LocalOnly, FolderAccess::Never})
        EXPECT_EQ(folder_access_from_name(folder_access_name(access)), access);
    EXPECT_EQ(folder_access_name(FolderAccess::LocalOnly), "local-only");
    EXPECT_EQ(folder_access_from_name("Never"), std::nullopt);
    EXPECT_LT(FolderAccess::Allow, FolderAccess::LocalOnly);
    EXPECT_LT(FolderAccess::LocalOnly, FolderAccess::Never);
}

}  // namespace
